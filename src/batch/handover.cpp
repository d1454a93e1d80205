/*
 * Carries the interpreter's state across process replacements as command-line words.
 * ResumeArguments writes nine fixed words and then optional flagged ones, and ParseResume reads
 * the same layout back, so a change to one needs the matching change in the other. Lists travel as
 * length-prefixed text that can nest, while the folder names travel in a memory file whose
 * descriptor number is one of the words. HandOver puts these words between the resident program's
 * own and the child's, then calls execve, which returns only on failure.
 */
#include "batch/handover.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

extern char** environ;

namespace batch {
namespace {

constexpr std::string_view kExecError = "--exec-error";
constexpr std::string_view kInterrupted = "--interrupted";
constexpr std::string_view kNames = "--names";
// In the resident part's command line, in place of the program: a child
// already running, its pid and the terminal's modes before it.
constexpr std::string_view kRunning = "--running";
// ParseResume indexes this many words after a single size check, so the number must match the list
// that opens ResumeArguments.
constexpr size_t kFixed = 9;  // the flag and the fields before the directories
// The batch language's state, each a packed list (Pack) but the level.
constexpr std::string_view kArgs = "--args";
constexpr std::string_view kFor = "--for";
constexpr std::string_view kCall = "--calls";
constexpr std::string_view kLevel = "--level";
constexpr std::string_view kSet = "--set";
constexpr std::string_view kDosPath = "--dos-path";

// A list of texts of any bytes as one word: each as its length, ':' and its bytes.
std::string Pack(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    // The length says where an item ends, so items may hold ':' or digits without escaping:
    // {"a:b", ""} becomes "3:a:b0:".
    out += std::to_string(s.size());
    out += ':';
    out += s;
  }
  return out;
}

// Reverses Pack; an empty text is an empty list. On false, items may already hold the entries read
// before the bad one.
bool Unpack(std::string_view s, std::vector<std::string>& items) {
  items.clear();
  while (!s.empty()) {
    size_t colon = s.find(':');
    size_t n = 0;
    // At most nine digits are taken, so n stays below 1,000,000,000 and cannot overflow.
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    for (size_t i = 0; i < colon; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      n = n * 10 + static_cast<size_t>(s[i] - '0');
    }
    // The bytes behind the colon must suffice: "9:short" has only 5 of its 9 and is refused.
    if (s.size() - colon - 1 < n) return false;
    items.emplace_back(s.substr(colon + 1, n));
    s.remove_prefix(colon + 1 + n);
  }
  return true;
}

// Variable, quiet mark and command come first, then the items: F, quiet, "ECHO %F" with the one
// item A gives "1:F1:17:ECHO %F1:A".
std::string PackFor(const ForLoop& f) {
  std::vector<std::string> v = {std::string(1, f.var), f.quiet ? "1" : "0", f.command};
  v.insert(v.end(), f.items.begin(), f.items.end());
  return Pack(v);
}

// Three fields are the minimum, since a FOR may have no items left. f is written only after all
// the checks have passed.
bool UnpackFor(std::string_view s, ForLoop& f) {
  std::vector<std::string> v;
  if (!Unpack(s, v) || v.size() < 3 || v[0].size() != 1 || (v[1] != "0" && v[1] != "1"))
    return false;
  f.var = v[0][0];
  f.quiet = v[1] == "1";
  f.command = v[2];
  f.items.assign(v.begin() + 3, v.end());
  return true;
}

// Two of the six fields can be packed lists themselves; the length prefixes keep inner and outer
// lists apart. A loop without a variable goes over as an empty text.
std::string PackFrame(const BatchFrame& b) {
  return Pack({b.host, b.dos, std::to_string(b.offset), b.echo ? "1" : "0", Pack(b.args),
               b.forLoop.var ? PackFor(b.forLoop) : ""});
}

// Declared ahead because UnpackFrame needs it before the definition below.
template <typename T>
bool Number(std::string_view s, T& out);

bool UnpackFrame(std::string_view s, BatchFrame& b) {
  std::vector<std::string> v;
  if (!Unpack(s, v) || v.size() != 6 || v[0].empty() || !Number(v[2], b.offset) ||
      (v[3] != "0" && v[3] != "1") || !Unpack(v[4], b.args))
    return false;
  b.host = v[0];
  b.dos = v[1];
  b.echo = v[3] == "1";
  // An empty field leaves b.forLoop as it was, so b has to be a fresh frame, as ParseResume passes
  // it.
  return v[5].empty() || UnpackFor(v[5], b.forLoop);
}

// "C:\ANIMS\OLD/anims/old": the DOS names, then behind the first '/' (which
// no DOS name holds) the host names.
std::string EncodeDir(const dos::Machine::DirState& d) {
  std::string s(1, d.drive);
  s += ":\\";
  for (size_t i = 0; i < d.dos.size(); ++i) {
    if (i) s += '\\';
    s += d.dos[i];
  }
  // Only the first '/' divides the halves, so a host name may itself hold a backslash or a colon.
  s += '/';
  for (size_t i = 0; i < d.host.size(); ++i) {
    if (i) s += '/';
    s += d.host[i];
  }
  return s;
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  // Empty text means no parts, not one empty part, so "C:\/" decodes to a root with both lists
  // empty.
  if (s.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool DecodeDir(std::string_view s, dos::Machine::DirState& d) {
  size_t slash = s.find('/');
  // Once the first three characters are right, the first '/' is at index 3 or later, so slash - 3
  // below cannot wrap around.
  if (s.size() < 4 || s[1] != ':' || s[2] != '\\' || slash == std::string_view::npos ||
      s[0] < 'A' || s[0] > 'Z')
    return false;
  d.drive = s[0];
  d.dos = Split(s.substr(3, slash - 3), '\\');
  d.host = Split(s.substr(slash + 1), '/');
  // Each DOS name pairs with the host name at the same depth, so "C:\A\B/a", two names against
  // one, is refused.
  return d.dos.size() == d.host.size();
}

// Accepts only a text that is a number to its last character: "12x" fails because parsing stops
// early, "-1" fails for an unsigned type.
template <typename T>
bool Number(std::string_view s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// access() alone would also accept a directory, where the X bit means search, hence the test for a
// regular file.
bool Runnable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> ResumeArguments(const ResumeState& s) {
  std::vector<std::string> a = {std::string(kResumeFlag),
                                s.batchHost,
                                s.batchDos,
                                std::to_string(s.offset),
                                s.echo ? "ON" : "OFF",
                                std::string(1, s.drive),
                                s.program,
                                s.interrupted ? "1" : "0",
                                s.dosboxNotice ? "1" : "0"};
  for (const auto& d : s.dirs)
    if (!d.dos.empty()) a.push_back(EncodeDir(d));
  if (s.namesFd >= 0) {
    a.emplace_back(kNames);
    a.push_back(std::to_string(s.namesFd));
  }
  // From here on a part goes over only when it differs from the ResumeState defaults, which
  // ParseResume starts from.
  if (!s.args.empty()) a.insert(a.end(), {std::string(kArgs), Pack(s.args)});
  if (s.forLoop.var) a.insert(a.end(), {std::string(kFor), PackFor(s.forLoop)});
  // The whole chain in one word: the resident part takes few.
  if (!s.callers.empty()) {
    std::vector<std::string> frames;
    for (const BatchFrame& b : s.callers) frames.push_back(PackFrame(b));
    a.insert(a.end(), {std::string(kCall), Pack(frames)});
  }
  if (s.level != 0) a.insert(a.end(), {std::string(kLevel), std::to_string(s.level)});
  if (!s.setNames.empty()) a.insert(a.end(), {std::string(kSet), Pack(s.setNames)});
  // Sent even when the path is empty, because a PATH SET to nothing is not the same as one never
  // SET.
  if (s.dosPathSet) a.insert(a.end(), {std::string(kDosPath), s.dosPath});
  return a;
}

// Words that are absent leave the defaults in place. On false, s may be partly filled and is not
// to be used.
bool ParseResume(const std::vector<std::string_view>& args, ResumeState& s) {
  if (args.size() < kFixed || args[0] != kResumeFlag) return false;
  s = ResumeState{};
  s.batchHost = args[1];
  s.batchDos = args[2];
  if (s.batchHost.empty() || !Number(args[3], s.offset)) return false;
  if (args[4] != "ON" && args[4] != "OFF") return false;
  s.echo = args[4] == "ON";
  if (args[5].size() != 1 || args[5][0] < 'A' || args[5][0] > 'Z') return false;
  s.drive = args[5][0];
  s.program = args[6];
  if (args[7] != "0" && args[7] != "1") return false;
  s.interrupted = args[7] == "1";
  if (args[8] != "0" && args[8] != "1") return false;
  s.dosboxNotice = args[8] == "1";
  // The optional words may come in any order, and a later --level replaces an earlier one, so the
  // program's own level can simply be appended. A word that is no flag has to be a directory;
  // those begin with a drive letter and so cannot be taken for a flag.
  for (size_t i = kFixed; i < args.size(); ++i) {
    if (args[i] == kExecError) {
      // Zero is refused because Resume reads it as "nothing failed".
      if (i + 1 >= args.size() || !Number(args[i + 1], s.execError) || s.execError <= 0)
        return false;
      ++i;
    } else if (args[i] == kNames) {
      if (i + 1 >= args.size() || !Number(args[i + 1], s.namesFd) || s.namesFd < 0) return false;
      ++i;
    } else if (args[i] == kInterrupted) {
      s.interrupted = true;
    } else if (args[i] == kArgs || args[i] == kFor || args[i] == kCall || args[i] == kLevel ||
               args[i] == kSet || args[i] == kDosPath) {
      if (i + 1 >= args.size()) return false;
      std::string_view flag = args[i], value = args[i + 1];
      ++i;
      bool ok = true;
      if (flag == kArgs) {
        ok = Unpack(value, s.args);
      } else if (flag == kFor) {
        ok = UnpackFor(value, s.forLoop);
      } else if (flag == kCall) {
        std::vector<std::string> frames;
        ok = Unpack(value, frames);
        for (size_t f = 0; ok && f < frames.size(); ++f) {
          s.callers.emplace_back();
          ok = UnpackFrame(frames[f], s.callers.back());
        }
      } else if (flag == kLevel) {
        ok = Number(value, s.level) && s.level >= 0 && s.level <= 255;
      } else if (flag == kSet) {
        ok = Unpack(value, s.setNames);
      } else {
        s.dosPathSet = true;
        s.dosPath = value;
      }
      if (!ok) return false;
    } else {
      dos::Machine::DirState d;
      if (!DecodeDir(args[i], d)) return false;
      s.dirs.push_back(std::move(d));
    }
  }
  return true;
}

// A memory file: its pages belong to no mapping, so they count for neither
// the resident part nor the program while it runs; they go with the last
// descriptor.
int HoldNames(const std::string& bytes) {
  // Made without MFD_CLOEXEC, since the descriptor has to stay open through exec.
  int fd = ::memfd_create("fdk-names", 0);
  if (fd < 0) return -1;
  // write() may take less than it was offered, so the loop goes on from what was taken. Empty
  // bytes skip it and still give a valid descriptor.
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    at += static_cast<size_t>(n);
  }
  return fd;
}

std::string TakeNames(int fd) {
  std::string out;
  struct stat st;
  // An empty file, or one of 64 MiB or more, gives an empty text; the descriptor is closed either
  // way.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (64 << 20)) {
    out.resize(static_cast<size_t>(st.st_size));
    // Reads from offset 0 explicitly, because HoldNames left the file position at the end and exec
    // does not move it.
    ssize_t n = ::pread(fd, out.data(), out.size(), 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  return out;
}

std::string SelfPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path without reporting an error, so a result that fills the buffer may be
  // incomplete and is rejected.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string FindResident(const std::string& self) {
  size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  std::string dir = self.substr(0, slash);
  // For /opt/bin/fdk this tries /opt/bin/fdk-resident, then
  // /opt/bin/../libexec/flikdeck/fdk-resident.
  for (std::string candidate : {dir + "/fdk-resident", dir + "/../libexec/flikdeck/fdk-resident"}) {
    if (Runnable(candidate)) return candidate;
  }
  return "";
}

// The signal mask survives execve, so the program that takes over starts with the signals still
// blocked and has to unblock them itself.
BlockedSignals::BlockedSignals() {
  static_assert(sizeof(sigset_t) <= sizeof old_);
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(old_));
}

// A successful execve runs no destructors, so the old mask comes back here only when this process
// goes on; signals held meanwhile then arrive.
BlockedSignals::~BlockedSignals() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(old_), nullptr);
}

void HandOver(const std::string& resident, const std::string& self, const ResumeState& state,
              const Child& child) {
  if (child.argv.empty()) return;
  std::vector<std::string> fdk = ResumeArguments(state);
  // ResumeArguments begins at argv[1], so the program name goes in front and is part of the count
  // sent below.
  fdk.insert(fdk.begin(), "fdk");
  auto fd = [](int n) { return n >= 0 ? std::to_string(n) : std::string("-"); };
  // A running child's streams are its own already.
  bool running = child.running > 0;
  // These words are told apart by position alone. The count at the end marks where fdk's words
  // stop and the child's begin; "-" stands for a stream that is not replaced.
  std::vector<std::string> words = {resident,
                                    running ? "" : child.cwd,
                                    child.cleanup,
                                    running ? "-" : fd(child.out),
                                    running ? "-" : fd(child.err),
                                    child.after,
                                    self,
                                    std::to_string(fdk.size())};
  words.insert(words.end(), fdk.begin(), fdk.end());
  if (running) {
    words.insert(words.end(), {std::string(kRunning), std::to_string(child.running),
                               child.modes.empty() ? "-" : child.modes});
  } else {
    words.insert(words.end(), child.argv.begin(), child.argv.end());
  }
  // The pointers lead into words, which must not grow or change between here and execve.
  std::vector<char*> args;
  args.reserve(words.size() + 1);
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  // The streams of a child still to start must outlive the replacement.
  for (int n : {child.out, child.err})
    if (n > 2 && !running) ::fcntl(n, F_SETFD, 0);
  ::execve(resident.c_str(), args.data(), environ);
  // Reached only when execve failed: close-on-exec goes back on, so that later children do not
  // inherit these descriptors. The standard streams 0 to 2 are left alone both times.
  for (int n : {child.out, child.err})
    if (n > 2 && !running) ::fcntl(n, F_SETFD, FD_CLOEXEC);
}

}  // namespace batch
