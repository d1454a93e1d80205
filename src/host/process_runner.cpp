#include "host/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "dos/leftovers.h"
#include "host/clone_vfork.h"
#include "host/dos_loader.h"
#include "host/dosbox_filter.h"
#include "host/dosbox_session.h"
#include "host/running_child.h"
#include "host/write_fully.h"

extern char** environ;

namespace host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A regular file with an execute bit. The mode bits decide, not access():
// for root access(X_OK) is true for almost anything.
bool IsRunnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The child runs after a chdir, so a relative program path must be made
// absolute against our own working directory first.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  return std::string(buf) + "/" + path;
}

// Finds a program by name as execvp would: each PATH entry in turn, an empty
// entry meaning the current folder; an unset PATH means the system default.
std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsRunnable(name) ? Absolute(name) : "";
  const char* env = getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/bin:/usr/bin";
  if (path.empty()) return "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsRunnable(candidate)) return Absolute(candidate);
    start = end + 1;
  }
  return "";
}

dos::Error ErrnoToDos(int err) {
  switch (err) {
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return dos::kPathNotFound;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
      return dos::kAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return dos::kNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
      return dos::kBadFormat;
    default:
      return dos::kGeneralFailure;
  }
}

bool WriteRunBatch(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// A tail that starts with what ends a program's name on a command line (a
// batch line's tail) is the program's as it stands; any other (a path handed
// to EXEC) gets the blank that COMMAND.COM puts behind the name.
bool StartsWithDelimiter(std::string_view tail) {
  return !tail.empty() && std::string_view(" \t,;=/").find(tail[0]) != std::string_view::npos;
}

// The interpreter a "#!" script names on its first line, or "".
std::string Interpreter(const std::string& script) {
  int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char head[256];
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  if (n < 3 || head[0] != '#' || head[1] != '!') return "";
  std::string_view line(head + 2, static_cast<size_t>(n) - 2);
  line = line.substr(0, line.find('\n'));
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  return std::string(line.substr(0, line.find_first_of(" \t\r")));
}

// The -c lines run as DOSBox's AUTOEXEC.BAT, where "%" starts a variable.
std::string EscapePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The drive letter of a DOS path ("C:\X" -> 'C'), or 0.
char DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return Upper(path[0]);
  return 0;
}

// A private folder for one DOSBox run, removed with it: our configuration
// file and the run drive, a folder of links.
class RunFolder {
  static constexpr const char* kPrefix = "fdk-dosbox-";

 public:
  RunFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    // What runs killed before their end left behind goes first.
    dos::RemoveLeftovers(base, kPrefix, true);
    std::string templ = base + "/" + dos::OwnedTempPrefix(kPrefix) + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return;
    dir_ = buf.data();
    std::string file = dir_ + "/flikdeck.conf";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char kText[] =
        "# Written by FlikDeck for one DOSBox run and removed after it.\n"
        "# Its presence keeps DOSBox from writing a configuration of its own.\n"
        "[sdl]\n"
        "fullscreen=false\n";
    bool ok = write(fd, kText, sizeof kText - 1) == static_cast<ssize_t>(sizeof kText - 1);
    ok = close(fd) == 0 && ok;
    if (ok) file_ = file;
  }
  ~RunFolder() {
    // Only our own entries go: remove_all takes the links, never what they name.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& file() const { return file_; }  // "" when it could not be written
  const std::string& dir() const { return dir_; }

  // The folder of the run drive with its links; "" (errno set) when one could not be made.
  std::string MakeDrive(const std::vector<dos::RunLink>& links) {
    if (file_.empty()) return "";
    std::string drive = dir_ + "/drive";
    if (mkdir(drive.c_str(), 0700) != 0) return "";
    for (const dos::RunLink& l : links) {
      std::string path = drive + "/" + l.name;
      size_t slash = l.name.find('\\');
      if (slash != std::string::npos) {
        std::string folder = drive + "/" + l.name.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
        path = folder + "/" + l.name.substr(slash + 1);
      }
      if (symlink(l.host.c_str(), path.c_str()) != 0) return "";
    }
    return drive;
  }

 private:
  std::string dir_;
  std::string file_;
};

// While a child runs, SIGINT and SIGQUIT from the terminal are the child's,
// as with system(): the runner ignores them, or hands SIGINT to a handler of
// the caller's (fdk remembers a Ctrl-C for its own question).
class InteractiveSignalsWhileRunning {
 public:
  explicit InteractiveSignalsWhileRunning(void (*onInterrupt)(int)) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    struct sigaction intr = ign;
    if (onInterrupt) intr.sa_handler = onInterrupt;
    sigaction(SIGINT, &intr, &oldInt_);
    sigaction(SIGQUIT, &ign, &oldQuit_);
  }
  ~InteractiveSignalsWhileRunning() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InteractiveSignalsWhileRunning(const InteractiveSignalsWhileRunning&) = delete;
  InteractiveSignalsWhileRunning& operator=(const InteractiveSignalsWhileRunning&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// Why a child that shares our memory (a vfork's) did not become the
// program: its errno, written before its _exit, while we are held.
volatile int g_childFailed = 0;

// A child's report that it cannot become the program: through `report`
// from a forked child, into our memory from a vfork's (report -1).
[[noreturn]] void ChildFailed(int report, int err) {
  if (report < 0) {
    g_childFailed = err;
  } else {
    ssize_t ignored = write(report, &err, sizeof err);
    (void)ignored;
  }
  _exit(127);
}

void ToOurOutput(void*, const char* bytes, size_t n) { WriteFully(STDOUT_FILENO, bytes, n); }
void ToOurErrors(void*, const char* bytes, size_t n) { WriteFully(STDERR_FILENO, bytes, n); }

// What the child of a filtered run does: it starts the program with its
// standard output on a pipe and passes what comes through DosBoxLogFilter
// to its own, the lines taken out to its standard error (the DOSBox log);
// once the program has ended, `after`, and it ends as the
// program did. It stays in the program's process group, so stops, continues
// and ending signals reach both; Ctrl-C is the program's to take. Between
// fork and exit: no allocation.
[[noreturn]] void RunFiltered(char* const* args, int report, const char* after, size_t afterLen) {
  struct sigaction ign {
  }, def{};
  ign.sa_handler = SIG_IGN;
  def.sa_handler = SIG_DFL;
  sigemptyset(&ign.sa_mask);
  sigemptyset(&def.sa_mask);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) ChildFailed(report, errno);
  const pid_t self = getpid();
  const pid_t program = fork();
  if (program < 0) ChildFailed(report, errno);
  if (program == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != self) _exit(127);
    if (dup2(pipeFds[1], STDOUT_FILENO) < 0) ChildFailed(report, errno);
    execve(args[0], args, environ);
    ChildFailed(report, errno);
  }
  sigaction(SIGINT, &ign, nullptr);
  sigaction(SIGQUIT, &ign, nullptr);
  close(report);  // the program's copy tells whether it started
  close(pipeFds[1]);
  DosBoxLogFilter filter(ToOurOutput, nullptr, ToOurErrors);  // the log lines to the log
  char buf[4096];
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r == 0) {
      filter.Flush();  // nothing more for now: what is held is no log line
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filter.Feed(buf, static_cast<size_t>(n));
  }
  filter.Flush();
  WriteFully(STDOUT_FILENO, after, afterLen);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    sigaction(WTERMSIG(status), &def, nullptr);
    kill(self, WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The forked child up to its execve: only async-signal-safe calls. A failure
// is reported as its errno through `report`, which the execve closes, or,
// where `report` is -1, in g_childFailed.
// `out` and `err`, when not -1, become its standard output and error. With
// `filtered`, the program's standard output passes DosBoxLogFilter on its
// way to ours, and `after` follows once the program has ended.
[[noreturn]] void StartChild(char* const* args, const char* cwd, int report, pid_t parent,
                             int maxFd, int in, int out, int err, int foregroundTty, bool filtered,
                             const char* after, size_t afterLen, bool handlersCleared) {
  // A process group of its own, in front on the terminal when we are: every
  // signal blocked, so the change from the background raises no SIGTTOU.
  setpgid(0, 0);
  if (foregroundTty >= 0) tcsetpgrp(foregroundTty, getpid());
  // Default dispositions for what a waiting shell ignores, and for every
  // handler of ours: a signal that arrives before the execve must not run
  // the parent's terminal code in this process. What whoever started us
  // ignored stays ignored. Every signal is blocked meanwhile, so none
  // arrives in between.
  struct sigaction def {};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  if (handlersCleared) {
    // The kernel has reset the handlers: only what we ignore ourselves.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaction(sig, &def, nullptr);
  } else {
    // One call a signal: each is set to its default, and the few that were
    // ignored are ignored again.
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig == SIGKILL || sig == SIGSTOP) continue;
      struct sigaction was {};
      if (sigaction(sig, &def, &was) != 0) continue;
      if (was.sa_handler == SIG_IGN && sig != SIGINT && sig != SIGQUIT && sig != SIGPIPE)
        sigaction(sig, &was, nullptr);
    }
  }
  // Tied to us: if we die without ending it (SIGKILL), it gets SIGTERM.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // we were gone before the tie was made
  if (cwd != nullptr && chdir(cwd) != 0) ChildFailed(report, errno);
  if (in >= 0 && dup2(in, STDIN_FILENO) < 0) ChildFailed(report, errno);
  if (out >= 0 && dup2(out, STDOUT_FILENO) < 0) ChildFailed(report, errno);
  if (err >= 0 && dup2(err, STDERR_FILENO) < 0) ChildFailed(report, errno);
  // Our own files (a settings rewrite in progress, the terminal's extra
  // descriptors) are none of the child's business; it gets the three standard ones.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < maxFd; ++fd) {
      if (fd != report) close(fd);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (filtered) RunFiltered(args, report, after, afterLen);
  execve(args[0], args, environ);
  ChildFailed(report, errno);
}

#if defined(__SANITIZE_ADDRESS__)
#define FDK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FDK_ASAN 1
#endif
#endif
#ifdef FDK_ASAN
// The address sanitizer's own vfork does this for its callers: what the
// child marked on the stack below us is not ours.
extern "C" void __asan_handle_vfork(void* sp);
[[gnu::always_inline]] inline void ForgetChildStack() {
  __asan_handle_vfork(__builtin_frame_address(0));
}
#else
inline void ForgetChildStack() {}
#endif

// Starts the child that becomes the program; its pid, or -1 with errno. A
// vfork, as a shell starts its commands: no copy of our page tables for a
// process that only goes on to execve, and we go on once it has (or has
// failed to). Where the kernel can, the vfork also sets the child's handlers
// back to their defaults, which saves the child a call for each signal. The
// child touches nothing of ours but its stack below this frame and errno;
// its signal dispositions are its own. A filtered run's child lives on
// beside the program, so it gets a fork. A function of its own, so that no
// variable of the caller lives across the vfork.
[[gnu::noinline]] pid_t Start(char* const* args, const char* cwd, int report, pid_t parent,
                              int maxFd, int in, int out, int err, int foregroundTty, bool filtered,
                              const char* after, size_t afterLen) {
  if (!filtered && detail::CloneVforkAllowed()) {
    detail::CloneArgs clone;
    clone.flags = detail::kCloneVforkFlags;
    clone.exitSignal = SIGCHLD;
    long r = detail::fdk_clone_vfork(&clone, sizeof clone);
    if (r == 0)
      StartChild(args, cwd, report, parent, maxFd, in, out, err, foregroundTty, false, after,
                 afterLen, true);
    if (r > 0) {
      ForgetChildStack();
      return static_cast<pid_t>(r);
    }
    if (r != -ENOSYS && r != -EINVAL && r != -EPERM) {
      errno = static_cast<int>(-r);
      return -1;
    }
    detail::CloneVforkRefused();  // no clone3, or a filter that forbids it
  }
  pid_t pid = filtered ? fork() : vfork();
  if (pid == 0)
    StartChild(args, cwd, report, parent, maxFd, in, out, err, foregroundTty, filtered, after,
               afterLen, false);
  return pid;
}

// Whether the child ends within `ms`; it is not reaped. SIGCHLD is blocked:
// it is taken here as it comes, for the child's end or a stop, and the
// child looked at then.
bool EndsWithin(pid_t pid, int ms) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t left = ms * 1000000LL -
                   ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec));
    timespec wait{static_cast<time_t>(left > 0 ? left / 1000000000 : 0),
                  static_cast<long>(left > 0 ? left % 1000000000 : 0)};
    int sig = sigtimedwait(&child, nullptr, &wait);
    if (sig == SIGCHLD) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        return true;
    } else if (errno != EINTR) {  // EINTR: a Ctrl-C, noted by its handler
      return false;
    }
  }
}

// The terminal's modes as the kernel keeps them, in hex, for whoever is to
// put them back; "" when there is no terminal.
std::string TerminalModes(int tty) {
  unsigned char modes[64] = {};  // the kernel's termios, 36 bytes or so
  if (tty < 0 || ioctl(tty, TCGETS, modes) != 0) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : modes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// How often a waiting runner looks for a half-stopped program.
constexpr int64_t kHalfStopCheckMs = 250;

// The signals a waiting runner takes itself: the child's end and stops,
// and the stops and continues that come to us.
sigset_t JobSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGTSTP, SIGCONT}) sigaddset(&set, sig);
  return set;
}

// The child as a job-control shell keeps a job: its stop stops us too, so
// that the shell that started us sees us stopped, and our continue continues
// it, in front on the terminal again with the modes it had.
class Job {
 public:
  Job(pid_t pid, int tty, const termios* before) : pid_(pid), tty_(tty), before_(before) {}

  // The child has stopped (Ctrl-Z, or a stop we passed on).
  void Stopped() {
    if (tty_ >= 0 && tcgetpgrp(tty_) == pid_) {
      haveModes_ = tcgetattr(tty_, &modes_) == 0;
      GiveTerminal(tty_, getpgrp());
      if (before_) tcsetattr(tty_, TCSADRAIN, before_);
    }
    // Stopped as the default action stops: with SIGTSTP, never through a
    // handler of ours (the shell's screen is not up while a child runs).
    struct sigaction def {
    }, old{};
    def.sa_handler = SIG_DFL;
    sigemptyset(&def.sa_mask);
    sigaction(SIGTSTP, &def, &old);
    kill(getpid(), SIGTSTP);
    sigset_t stop, mask;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, &mask);  // stops here until continued
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTSTP, &old, nullptr);
    // Continued, or never stopped (a group with no shell to continue it
    // drops the stop): the child goes on either way.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    timespec now{0, 0};
    while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) {
    }
    Continue();
  }

  // We were continued: the child too, in front when we are.
  void Continue() {
    if (InForeground(tty_)) {
      if (haveModes_) tcsetattr(tty_, TCSADRAIN, &modes_);
      GiveTerminal(tty_, pid_);
    }
    haveModes_ = false;
    SignalChildGroup(pid_, SIGCONT);
  }

  // The child has ended: the terminal is ours again.
  void Ended() {
    if (tty_ >= 0 && tcgetpgrp(tty_) == pid_) GiveTerminal(tty_, getpgrp());
  }

 private:
  pid_t pid_;
  int tty_;
  const termios* before_;
  termios modes_{};
  bool haveModes_ = false;
};

// A process's state letter as /proc shows it ('S', 'T', 'D'...), 0 when gone.
char ProcessState(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' ? close[2] : 0;
}

// A shell that starts its commands with vfork waits, and cannot stop, until
// the new command is under way; a stop (Ctrl-Z) that catches the command
// before that stops it and leaves the shell waiting, the job half stopped
// for good. Continuing the group lets the command go on (and drops the
// stop the shell had waiting), and once the shell is free the stop is sent
// again.
void UnstickHalfStop(pid_t pid) {
  if (ProcessState(pid) != 'D') return;
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid),
                static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return;
  buf[n] = '\0';
  for (char* p = buf; *p;) {
    char* end = nullptr;
    long child = std::strtol(p, &end, 10);
    if (end == p) break;
    if (ProcessState(static_cast<pid_t>(child)) == 'T') {
      SignalChildGroup(pid, SIGCONT);
      for (int i = 0; i < 100 && ProcessState(pid) == 'D'; ++i) {
        timespec pause{0, 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      SignalChildGroup(pid, SIGTSTP);
      return;
    }
    p = end;
  }
}

// How the child changed: 0 still running, 'e' ended (left unreaped: until
// it is reaped its pid cannot be given to another process), 's' stopped (the
// stop taken), -1 not ours to wait for.
int ChildChange(pid_t pid, siginfo_t& info) {
  for (;;) {
    info = siginfo_t{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (info.si_pid != pid) return 0;
    if (info.si_code != CLD_STOPPED) return 'e';
    siginfo_t taken{};
    waitid(P_PID, static_cast<id_t>(pid), &taken, WSTOPPED | WNOHANG);
    return 's';
  }
}

// Reaps an ended child; signal handlers no longer see it from here on.
int Reap(pid_t pid) {
  detail::SetRunningChild(0);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return wstatus;
}

int ShellStatus(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

ProcessRunner::ProcessRunner(Sink console) : console_(std::move(console)) {}

void ProcessRunner::Say(const std::string& line) const {
  if (console_) {
    console_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::vector<std::string> ProcessRunner::SplitTail(const std::string& tail) {
  return SplitAtBlanks(tail);
}

dos::Error ProcessRunner::Run(const dos::ExecRequest& request) {
  lastExitStatus_ = -1;
  returnCode_ = 0;
  if (request.kind == dos::ProgramKind::kDos) return RunDos(request);
  childIn_ = request.in;
  childOut_ = request.out;
  dos::Error e = RunNative(request);
  childIn_ = childOut_ = -1;
  if (lastExitStatus_ >= 0) returnCode_ = lastExitStatus_ & 0xFF;
  return e;
}

std::string ProcessRunner::LoaderData(const dos::ExecRequest& request, char ownDrive) {
  std::string tail = request.tail;
  if (!tail.empty() && !StartsWithDelimiter(tail)) tail.insert(0, 1, ' ');
  tail = tail.substr(0, 126);
  std::string own = std::string(1, ownDrive) + ":\\";
  std::string data = request.dosProgram;
  data += '\0';
  data += static_cast<char>(tail.size());
  data += tail;
  data += '\r';
  if (!request.inHost.empty()) data += own + kLoaderIn;
  data += '\0';
  if (request.outToNul)
    data += "NUL";
  else if (!request.outHost.empty())
    data += own + kLoaderOut;
  data += '\0';
  return data;
}

int ProcessRunner::ReadLevel(const std::string& runFolder) {
  DIR* d = opendir(runFolder.c_str());
  if (!d) return 0;
  int level = 0;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] != 'L' || name[1] == 0) continue;
    int n = 0;
    size_t i = 1;
    for (; name[i] >= '0' && name[i] <= '9' && i < 4; ++i) n = n * 10 + (name[i] - '0');
    if (name[i] == 0 && n >= 1 && n <= 255) level = n;
  }
  closedir(d);
  return level;
}

dos::Error ProcessRunner::SpawnAndWait(const std::vector<std::string>& argv, const std::string& cwd,
                                       int& spawnErrno) {
  spawnErrno = 0;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Only for kernels without close_range: the highest descriptor to close,
  // as the limit stood at the first run.
  static const int maxFd = [] {
    long openMax = sysconf(_SC_OPEN_MAX);
    return openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
  }();

  // A vfork's child tells us in our own memory why it could not start; a
  // forked one through a pipe.
  const bool shared = !filtered_;
  int report[2] = {-1, -1};
  g_childFailed = 0;
  if (!shared && pipe2(report, O_CLOEXEC) != 0) {
    spawnErrno = errno;
    return spawnErrno == EMFILE || spawnErrno == ENFILE ? dos::kTooManyOpenFiles
                                                        : ErrnoToDos(spawnErrno);
  }
  const int tty = SharedTerminal();
  termios before{};
  const bool haveBefore = tty >= 0 && tcgetattr(tty, &before) == 0;
  std::string modes = handOver_ ? TerminalModes(tty) : "";
  std::optional<InteractiveSignalsWhileRunning> quiet(std::in_place, onInterrupt_);
  // Blocked across the fork: the child's pid is known to the signal handlers
  // before any of them can run again. Stops, continues and the child's end
  // stay blocked while we wait: they are taken below, never by a handler.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  const pid_t parent = getpid();
  const int front = InForeground(tty) ? tty : -1;
  pid_t pid =
      Start(args.data(), cwd.empty() ? nullptr : cwd.c_str(), report[1], parent, maxFd, childIn_,
            childOut_, childErr_, front, filtered_, filteredAfter_.data(), filteredAfter_.size());
  int forkErrno = errno;
  if (pid > 0) {
    // Both sides make the group, whichever runs first; a vfork's child has
    // run up to its execve by now.
    if (!shared) {
      setpgid(pid, pid);
      if (front >= 0) GiveTerminal(front, pid);
    }
    detail::SetRunningChild(pid, tty, haveBefore ? &before : nullptr);
  }
  const sigset_t jobs = JobSignals();
  sigset_t waiting = old;
  for (int sig : {SIGCHLD, SIGTSTP, SIGCONT}) sigaddset(&waiting, sig);
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  if (!shared) close(report[1]);
  if (pid < 0) {
    if (!shared) close(report[0]);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    spawnErrno = forkErrno;
    return ErrnoToDos(forkErrno);
  }
  Job job(pid, tty, haveBefore ? &before : nullptr);
  int childErrno = 0;
  bool failed;
  if (shared) {
    childErrno = g_childFailed;
    failed = childErrno != 0;
  } else {
    ssize_t got;
    while ((got = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    failed = got == static_cast<ssize_t>(sizeof childErrno);
  }
  if (failed) {  // it never became the program
    job.Ended();
    Reap(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    spawnErrno = childErrno;
    return ErrnoToDos(childErrno);
  }

  const bool endedSoon = handOver_ && EndsWithin(pid, kHandOverAfterMs);
  if (handOver_ && !endedSoon) {
    // Over the replacement no signal may be lost or run our handlers; what
    // comes meanwhile waits for the resident part, which takes the
    // dispositions as they were before the child.
    sigset_t kept;
    sigprocmask(SIG_SETMASK, &all, &kept);
    quiet.reset();
    handOver_(Launch{argv, cwd, childOut_, childErr_, runCleanup_, runAfter_, pid, modes});
    quiet.emplace(onInterrupt_);
    sigprocmask(SIG_SETMASK, &kept, nullptr);
  }
  if (whileRunning_) whileRunning_();

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  siginfo_t info{};
  int change = 'e';
  bool overTime = false;
  while (!endedSoon && (change = ChildChange(pid, info)) != 'e' && change != -1) {
    if (change == 's') {
      job.Stopped();
      continue;
    }
    int64_t waitMs = kHalfStopCheckMs;
    if (timeLimitSeconds_ > 0) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      int64_t left = timeLimitSeconds_ * 1000LL - ((now.tv_sec - start.tv_sec) * 1000LL +
                                                   (now.tv_nsec - start.tv_nsec) / 1000000);
      if (left <= 0) {
        overTime = true;
        break;
      }
      waitMs = std::min<int64_t>(waitMs, left);
    }
    timespec wait{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000L};
    int sig = sigtimedwait(&jobs, nullptr, &wait);
    if (sig < 0 && errno == EAGAIN) {
      UnstickHalfStop(pid);
    } else if (sig == SIGTSTP) {
      SignalChildGroup(pid, SIGTSTP);  // a stop meant for us is the program's first
    } else if (sig == SIGCONT) {
      job.Continue();
    }
  }
  if (overTime) {
    SignalChildGroup(pid, SIGKILL);
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    job.Ended();
    lastExitStatus_ = ShellStatus(Reap(pid));
    sigprocmask(SIG_SETMASK, &old, nullptr);
    Say(argv[0] + " did not end within " + std::to_string(timeLimitSeconds_) +
        " s and was stopped");
    return dos::kGeneralFailure;
  }
  job.Ended();
  if (change == -1) {
    detail::SetRunningChild(0);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return dos::kGeneralFailure;
  }
  const int wstatus = Reap(pid);
  // A continue that came as the child ended is spent: the handlers of ours
  // that take the terminal back must not run for it.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sigaddset(&cont, SIGCHLD);
  timespec now{0, 0};
  while (sigtimedwait(&cont, nullptr, &now) > 0) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  lastExitStatus_ = ShellStatus(wstatus);
  // Ctrl-C reached the program, in front on the terminal, and ended it: the
  // caller learns of it as if it had come to us.
  if (WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGINT && onInterrupt_) onInterrupt_(SIGINT);
  return dos::kOk;
}

dos::Error ProcessRunner::RunNative(const dos::ExecRequest& request) {
  if (request.hostProgram.empty()) return dos::kFileNotFound;
  if (!request.hostCurrentDir.empty() && !IsFolder(request.hostCurrentDir)) {
    return dos::kPathNotFound;
  }
  std::vector<std::string> argv{Absolute(request.hostProgram)};
  for (std::string& word : SplitAtBlanks(request.tail)) argv.push_back(std::move(word));
  int err = 0;
  dos::Error e = SpawnAndWait(argv, request.hostCurrentDir, err);
  // The kernel answers "no such file" for a script whose interpreter is
  // missing, though the script is there: the user must learn which file.
  if (err == ENOENT && IsRunnable(argv[0])) {
    std::string interpreter = Interpreter(argv[0]);
    if (!interpreter.empty()) {
      const std::string& name =
          request.dosProgram.empty() ? request.hostProgram : request.dosProgram;
      Say("Cannot start " + name + ": its interpreter " + interpreter + " is not there");
    }
  }
  return e;
}

// The words of FDK_DOSBOX; empty when it is unset or blank.
static std::vector<std::string> DosBoxSetting() {
  const char* env = getenv("FDK_DOSBOX");
  return env ? SplitAtBlanks(env) : std::vector<std::string>{};
}

std::vector<std::string> ProcessRunner::DosBoxCommand() {
  std::vector<std::string> words = DosBoxSetting();
  if (words.empty()) words = {"dosbox"};
  std::string program = FindOnPath(words[0]);
  if (program.empty()) return {};
  words[0] = program;
  return words;
}

std::string ProcessRunner::UserDosBoxConfig() {
  const char* home = getenv("HOME");
  std::string dir;
  // HOME alone, never the password database: fdk is linked statically,
  // and glibc's user lookups (NSS) would need the very glibc it was linked
  // with at run time, and fail for LDAP or sssd users. Without HOME there is
  // no folder of the user's to read.
  if (!home || !*home) return "";
  dir = home;
  dir += "/.dosbox";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  // DOSBox 0.74 names its file after its version (dosbox-0.74-3.conf); when
  // several versions left one, the newest is the user's current one.
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() <= 12 || name.substr(0, 7) != "dosbox-" ||
        name.substr(name.size() - 5) != ".conf") {
      continue;
    }
    struct stat st;
    std::string full = dir + "/" + std::string(name);
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (best.empty() || strverscmp(e->d_name, best.c_str()) > 0) best = name;
  }
  closedir(d);
  return best.empty() ? "" : dir + "/" + best;
}

dos::Error ProcessRunner::DosBoxLines(const dos::ExecRequest& request, bool unmountFirst,
                                      const std::string& runFolder, std::vector<std::string>& lines,
                                      std::string& why, char ownDrive) {
  lines.clear();
  why.clear();
  char drive = Upper(request.drive);
  char programDrive = DriveOf(request.dosProgram);
  if (drive == 'Z' || programDrive == 'Z') {
    why = "DOSBox keeps drive Z: for itself and cannot run " + request.dosProgram + " there";
    return dos::kInvalidDrive;
  }
  std::vector<std::pair<char, std::string>> mounts = request.mounts;
  if (request.runDrive != 0) mounts.emplace_back(request.runDrive, runFolder);
  for (const auto& [letterRaw, folder] : mounts) {
    char letter = Upper(letterRaw);
    if (letter < 'A' || letter > 'Y') continue;  // Z: is DOSBox's own
    if (folder.find('"') != std::string::npos) {
      why = std::string("DOSBox cannot mount ") + letter + ": on " + folder +
            " because the path holds a double quote";
      return dos::kPathNotFound;
    }
    if (unmountFirst) lines.push_back(std::string("@MOUNT -U ") + letter + " >NUL");
    lines.push_back(std::string("@MOUNT ") + letter + " \"" + EscapePercent(folder) + "\"");
  }
  lines.push_back(std::string("@") + drive + ":");

  std::string_view dir = request.dosCurrentDir;
  if (DriveOf(dir) != 0) dir.remove_prefix(2);
  if (dir.empty()) dir = "\\";
  lines.push_back("@CD " + EscapePercent(dir));
  for (const auto& [name, value] : request.environment) {
    std::string set = name + "=" + value;
    if (set.find_first_of("<>|") != std::string::npos) {
      why = "DOSBox would take <, > or | as a redirection: not passing SET " + set;
      return dos::kInvalidData;
    }
    lines.push_back("@SET " + EscapePercent(set));
  }

  // DOSBox hands the program every character behind its name, the blank
  // included; a tail that starts with a blank is passed as it stands.
  std::string command = request.dosProgram;
  // A batch file started from a batch file without CALL never returns, and
  // DOSBox would stay open after it.
  std::string_view program = request.dosProgram;
  if (program.size() >= 4 && program[program.size() - 4] == '.' &&
      Upper(program[program.size() - 3]) == 'B' && Upper(program[program.size() - 2]) == 'A' &&
      Upper(program[program.size() - 1]) == 'T') {
    command = "CALL " + command;
  }
  bool batch = command != request.dosProgram;
  if (ownDrive != 0 && !batch) {
    // The loader hands the program its tail as DOS would (LoaderData).
    std::string own(1, ownDrive);
    command = own + ":\\" + kLoader + " " + own + ":\\" + kLoaderData;
  } else {
    if (!request.inHost.empty() || !request.outHost.empty()) {
      why = "DOSBox's shell would name the files by its own names: not redirecting " + command;
      return dos::kInvalidData;
    }
    if (!request.tail.empty()) {
      if (!StartsWithDelimiter(request.tail)) command += ' ';
      command += request.tail;
    }
    if (command.find_first_of("<>|") != std::string::npos) {
      why = "DOSBox would take <, > or | as a redirection: not running " + command;
      return dos::kInvalidData;
    }
  }
  if (request.outToNul && (ownDrive == 0 || batch)) command += " >NUL";
  lines.push_back("@" + EscapePercent(command));
  if (ownDrive != 0) {
    // DOSBox ends with 0 whatever the program returned: its return code is
    // written down from inside, as the name of a folder (L3). A redirection
    // would be taken before the IF, on every line, and logged by DOSBox.
    for (int n = 1; n <= 255; ++n) {
      std::string line = "@IF ERRORLEVEL " + std::to_string(n);
      if (n < 255) line += " IF NOT ERRORLEVEL " + std::to_string(n + 1);
      lines.push_back(line + " MD " + ownDrive + ":\\L" + std::to_string(n));
    }
  }
  lines.push_back("@EXIT");
  return dos::kOk;
}

dos::Error ProcessRunner::RunDos(const dos::ExecRequest& request) {
  std::vector<std::string> command = DosBoxCommand();
  if (command.empty()) {
    std::string line = "DOSBox is needed to run " + request.dosProgram + ": ";
    if (!DosBoxSetting().empty()) {
      line += "FDK_DOSBOX (" + std::string(getenv("FDK_DOSBOX")) +
              ") names no program that can be run; install the dosbox package or fix FDK_DOSBOX";
    } else {
      line += "install the dosbox package or set FDK_DOSBOX";
    }
    Say(line);
    return dos::kFileNotFound;
  }

  RunFolder ours;
  if (ours.file().empty()) {
    // Without our file DOSBox would write one into ~/.dosbox.
    Say("Cannot write a DOSBox configuration in the temporary folder: " +
        std::string(std::strerror(errno)));
    return dos::kWriteFault;
  }
  std::string runFolder;
  if (request.runDrive != 0) {
    runFolder = ours.MakeDrive(request.runLinks);
    if (runFolder.empty()) {
      Say("Cannot make the run drive for " + request.dosProgram +
          " in the temporary folder: " + std::strerror(errno));
      return dos::kWriteFault;
    }
  }
  std::string userConfig = UserDosBoxConfig();
  // DOSBox takes no more than 11 -c lines: what is to run goes into a batch
  // file in our folder, on a drive of its own.
  char own = 0;
  for (char letter = 'Y'; letter > 'B' && own == 0; --letter) {
    bool taken = letter == Upper(request.runDrive);
    for (const auto& m : request.mounts) taken = taken || Upper(m.first) == letter;
    if (!taken) own = letter;
  }
  if (own == 0 || ours.dir().find('"') != std::string::npos) {
    Say("No drive letter is left in DOSBox for the run of " + request.dosProgram);
    return dos::kNoFreeDrive;
  }
  std::vector<std::string> lines;
  std::string why;
  dos::Error e = DosBoxLines(request, !userConfig.empty(), runFolder, lines, why, own);
  if (e != dos::kOk) {
    Say(why);
    return e;
  }
  std::string batch;
  for (const std::string& line : lines) batch += line + "\r\n";
  std::string loader(reinterpret_cast<const char*>(kDosLoader), sizeof kDosLoader);
  loader.resize(kDosLoaderSize, '\0');
  if (!WriteRunBatch(ours.dir() + "/" + kRunBatch, batch) ||
      !WriteRunBatch(ours.dir() + "/" + kLoader, loader) ||
      !WriteRunBatch(ours.dir() + "/" + kLoaderData, LoaderData(request, own)) ||
      (!request.inHost.empty() &&
       symlink(request.inHost.c_str(), (ours.dir() + "/" + kLoaderIn).c_str()) != 0) ||
      (!request.outHost.empty() &&
       symlink(request.outHost.c_str(), (ours.dir() + "/" + kLoaderOut).c_str()) != 0)) {
    Say("Cannot write the DOSBox run in the temporary folder: " +
        std::string(std::strerror(errno)));
    return dos::kWriteFault;
  }
  std::vector<std::string> argv = command;
  argv.insert(argv.end(), {"-conf", ours.file()});
  if (!userConfig.empty()) argv.insert(argv.end(), {"-conf", userConfig});
  std::string ownLetter(1, own);
  if (!userConfig.empty()) argv.insert(argv.end(), {"-c", "@MOUNT -U " + ownLetter + " >NUL"});
  argv.insert(argv.end(), {"-c", "@MOUNT " + ownLetter + " \"" + EscapePercent(ours.dir()) + "\""});
  argv.insert(argv.end(), {"-c", "@CALL " + ownLetter + ":\\" + kRunBatch});
  argv.insert(argv.end(), {"-c", "@EXIT"});

  std::string cwd = IsFolder(request.hostCurrentDir) ? request.hostCurrentDir : "";
  int err = 0;
  DosBoxStreams streams(request.dosProgram);
  childOut_ = streams.Out();
  childErr_ = streams.Err();
  runCleanup_ = ours.dir();
  // On a terminal without a display the picture and DOSBox's log share its
  // standard output: the log lines are taken out on the way, and the clear
  // screen comes once the last of the picture has passed.
  filtered_ = streams.Filtered();
  (filtered_ ? filteredAfter_ : runAfter_) = streams.AfterText();
  streams.Before();
  e = SpawnAndWait(argv, cwd, err);
  if (e == dos::kOk && err == 0) returnCode_ = ReadLevel(ours.dir());
  childOut_ = childErr_ = -1;
  runCleanup_.clear();
  runAfter_.clear();
  filteredAfter_.clear();
  if (!filtered_) streams.After();
  filtered_ = false;
  if (err != 0) {
    Say("DOSBox (" + command[0] + ") could not be started to run " + request.dosProgram + ": " +
        std::strerror(err) + "; install the dosbox package or set FDK_DOSBOX");
  }
  return e;
}

}  // namespace host
