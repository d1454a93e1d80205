// The programs of a batch file: finding them, starting them, handing them
// over to the resident part.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "batch/interpreter.h"
#include "batch/words.h"
#include "host/dosbox_session.h"

namespace batch {
namespace {

constexpr const char* kBadCommand = "Bad command or file name";

bool IsRegular(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why EXEC failed, in the words of the line that reports it.
std::string Reason(dos::Error e) {
  switch (e) {
    case dos::kFileNotFound:
      return "file not found";
    case dos::kPathNotFound:
      return "path not found";
    case dos::kAccessDenied:
      return "access denied";
    case dos::kNotEnoughMemory:
      return "insufficient memory";
    case dos::kBadFormat:
      return "not a program this machine can run";
    case dos::kInvalidDrive:
      return "invalid drive";
    default:
      return "DOS error " + std::to_string(static_cast<int>(e));
  }
}

}  // namespace

// Whether a host path lies in a drive's folder, by its text (no program
// outside the machine's drives is run by name; a link inside a drive is
// followed wherever it points, as every other name of the machine is).
bool Interpreter::InsideADrive(const std::string& host) const {
  for (char letter : machine_.Drives()) {
    std::string folder = machine_.HostFolder(letter);
    if (folder == "/" ||
        (host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0 &&
         host[folder.size()] == '/'))
      return true;
  }
  return false;
}

// NAME.COM, NAME.EXE and NAME.BAT are looked up by name in the folder's
// table of names (one lookup each, however large the folder); then the host
// PATH is asked for `name` with one stat per entry.
bool Interpreter::FindProgram(std::string_view name, Found& found) {
  if (FindDos(name, found)) return true;
  // A PATH SET in the batch is a DOS path list, searched for DOS names only.
  std::string upper = Upper(name);
  if (dosPathSet_ && upper.find_first_of("\\:") == std::string::npos) {
    std::string_view list = dosPath_;
    while (!list.empty()) {
      size_t semi = list.find(';');
      std::string dir(list.substr(0, semi));
      while (!dir.empty() && (dir.back() == ' ' || dir.back() == '\t')) dir.pop_back();
      dir.erase(0, dir.find_first_not_of(" \t") == std::string::npos
                       ? dir.size()
                       : dir.find_first_not_of(" \t"));
      list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
      if (dir.empty()) continue;
      if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
      if (FindDos(dir + upper, found)) return true;
    }
  }
  return FindNative(name, found);
}

// NAME.COM, NAME.EXE, NAME.BAT where the name points (the current directory
// for a bare name).
bool Interpreter::FindDos(std::string_view name, Found& found) {
  std::string upper = Upper(name);
  size_t slash = upper.find_last_of("\\:");
  size_t dot = upper.find('.', slash == std::string::npos ? 0 : slash + 1);
  auto tryPath = [&](const std::string& candidate) {
    dos::Resolved r;
    if (machine_.Resolve(candidate, r) != dos::kOk || !r.exists) return false;
    // What the listing says is a file is one; a link or an unlisted name is looked at.
    if (r.type != DT_REG && !IsRegular(r.host)) return false;
    found.dos = DosPath(r);
    found.host = r.host;
    found.asFound = candidate;
    return true;
  };
  if (dot != std::string::npos) {
    std::string ext = upper.substr(dot);
    if (ext != ".COM" && ext != ".EXE" && ext != ".BAT") return false;
    if (!tryPath(upper)) return false;
    found.batch = ext == ".BAT";
    return true;
  }
  for (const char* ext : {".COM", ".EXE", ".BAT"}) {
    if (tryPath(upper + ext)) {
      found.batch = std::string_view(ext) == ".BAT";
      return true;
    }
  }
  return false;
}

// A native program of the host, by its lower-case name on the host's PATH.
bool Interpreter::FindNative(std::string_view name, Found& found) {
  std::string upper = Upper(name);
  if (upper.find_first_of("\\:/.") != std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  const char* path = std::getenv("PATH");  // SET PATH leaves it alone
  if (!path) return false;
  std::string host = Lower(name);
  std::string_view p(path);
  while (!p.empty()) {
    size_t colon = p.find(':');
    std::string dir(p.substr(0, colon));
    p = colon == std::string_view::npos ? std::string_view() : p.substr(colon + 1);
    if (dir.empty() || dir[0] != '/') continue;  // the current folder was searched above
    std::string candidate = dir + "/" + host;
    struct stat st;
    if (InsideADrive(candidate) && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 0111)) {
      found.dos = found.host = candidate;
      found.native = true;
      return true;
    }
  }
  return false;
}

void Interpreter::RunProgram(std::string_view name, std::string_view tail, bool call) {
  // The lookups of the line, EXEC's own included, look at each folder once.
  struct Looks {
    dos::Machine& m;
    explicit Looks(dos::Machine& machine) : m(machine) { m.HoldLooks(); }
    ~Looks() { m.ReleaseLooks(); }
  } looks(machine_);
  Found found;
  if (!FindProgram(name, found)) {
    echo_out_.Line(kBadCommand);
    WaitAfterFailure();
    return;
  }
  if (found.batch) {
    // A batch started from a batch takes over at its start and never
    // returns, unless it was CALLed.
    StartBatch(found.dos, found.host, name, tail, call);
    return;
  }
  int nul = -1;
  if (toNul_) nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  machine_.SetChildStreams(inFd_, toNul_ ? nul : outFd_, toNul_, inFd_ >= 0 ? inHost_ : "",
                           outFd_ >= 0 ? outHost_ : "");
  if (!found.native) machine_.SetDosEnvironment(DosEnvironment());
  echo_out_.Flush();
  std::fflush(nullptr);
  running_ = found;
  size_t said = consoleLines_;
  // EXEC looks the name up again the way it was found: a name in the current
  // directory costs one lookup there, not a walk from the root.
  dos::Error e =
      found.native ? machine_.ExecHost(found.host, tail) : machine_.Exec(found.asFound, tail);
  running_ = Found{};
  machine_.SetChildStreams(-1, -1, false);
  if (nul >= 0) ::close(nul);
  // The program may have rewritten the batch file within the same tick, and
  // it wrote to the terminal.
  source_.Forget();
  echo_out_.Forget();
  if (e == dos::kOk) {
    level_ = machine_.LastReturnCode();
    return;
  }
  // A runner that said why (no DOSBox, say) has given the one message.
  if (consoleLines_ == said) echo_out_.Line("Cannot start " + found.dos + ": " + Reason(e));
  WaitAfterFailure();
}

// What a DOS program is to see of the names SET in the run: each with its
// value, or with none when it was removed.
std::vector<std::pair<std::string, std::string>> Interpreter::DosEnvironment() const {
  std::vector<std::pair<std::string, std::string>> env;
  for (const std::string& name : setNames_) env.emplace_back(name, Variable(name).value_or(""));
  return env;
}

void Interpreter::SetResident(std::string resident, std::string self) {
  resident_ = std::move(resident);
  self_ = std::move(self);
}

void Interpreter::HandOver(const Child& child) {
  if (resident_.empty() || self_.empty() || child.argv.empty() || running_.host.empty()) return;
  BlockedSignals blocked;
  ResumeState s = Snapshot(child.argv[0]);
  // fdk started again need not list the folders this one has read.
  s.namesFd = HoldNames(machine_.SaveNames());
  echo_out_.Flush();
  std::fflush(nullptr);
  batch::HandOver(resident_, self_, s, child);
  if (s.namesFd >= 0) ::close(s.namesFd);
}

ResumeState Interpreter::Snapshot(const std::string& argv0) const {
  ResumeState s;
  s.batchHost = source_.Host();
  s.batchDos = batchDos_;
  s.offset = offset_;
  s.echo = echo_;
  s.drive = machine_.CurrentDrive();
  s.dirs = machine_.CurrentDirs();
  s.program = argv0 == running_.host ? running_.dos : argv0 + " (to run " + running_.dos + ")";
  s.interrupted = keys_.Interrupted();
  s.dosboxNotice = host::DosBoxStreams::NoticeGiven();
  s.args = args_;
  s.forLoop = for_;
  if (forNext_ > 0)
    s.forLoop.items.erase(s.forLoop.items.begin(),
                          s.forLoop.items.begin() + static_cast<long>(forNext_));
  if (s.forLoop.items.empty()) s.forLoop = ForLoop{};
  s.callers = callers_;
  s.level = level_;
  s.setNames = setNames_;
  s.dosPathSet = dosPathSet_;
  s.dosPath = dosPath_;
  return s;
}

}  // namespace batch
