#include "host/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "host/child_start.h"
#include "host/process_runner_parts.h"
#include "host/running_child.h"

extern char** environ;

namespace host {
namespace runner {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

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

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A regular file with an execute bit. The mode bits decide, not access():
// for root access(X_OK) is true for almost anything.
bool IsRunnable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The child runs after a chdir, so a relative program path must be made
// absolute against our own working directory first.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  return std::string(buf) + "/" + path;
}

}  // namespace runner

using runner::Absolute;
using runner::IsFolder;
using runner::IsRunnable;
using runner::SplitAtBlanks;

namespace {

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

// While a child runs, SIGINT and SIGQUIT from the terminal are the child's,
// as with system(): the runner lets them pass, or hands SIGINT to a handler
// of the caller's (fdk remembers a Ctrl-C for its own question). Passed by
// a handler that does nothing rather than ignored: a child started with our
// handlers gone has them at their defaults already, and need not set them.
void LetPass(int) {}
class InteractiveSignalsWhileRunning {
 public:
  explicit InteractiveSignalsWhileRunning(void (*onInterrupt)(int)) {
    struct sigaction pass {};
    pass.sa_handler = LetPass;
    pass.sa_flags = SA_RESTART;
    sigemptyset(&pass.sa_mask);
    struct sigaction intr = pass;
    if (onInterrupt) {
      intr.sa_handler = onInterrupt;
      intr.sa_flags = 0;
    }
    sigaction(SIGINT, &intr, &oldInt_);
    sigaction(SIGQUIT, &pass, &oldQuit_);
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
    siginfo_t info{};
    int sig = sigtimedwait(&child, &info, &wait);
    // The signal says how the child changed; an end is for good.
    if (sig == SIGCHLD && info.si_pid == pid &&
        (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED))
      return true;
    if (sig == SIGCHLD) {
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

dos::Error ProcessRunner::SpawnAndWait(const std::vector<std::string>& argv, const std::string& cwd,
                                       int& spawnErrno, bool there) {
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

  // A forked child tells us through a pipe why it could not start; the
  // others in the plan, in our memory.
  int report[2] = {-1, -1};
  if (filtered_ && pipe2(report, O_CLOEXEC) != 0) {
    spawnErrno = errno;
    return spawnErrno == EMFILE || spawnErrno == ENFILE ? dos::kTooManyOpenFiles
                                                        : ErrnoToDos(spawnErrno);
  }
  // Which of our standard descriptors is the terminal does not change while
  // we run: looked at once.
  if (sharedTerminal_ == kNotLooked) sharedTerminal_ = SharedTerminal();
  const int tty = sharedTerminal_;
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
  // Read by the child until it has ended; nothing in it changes before then.
  detail::ChildPlan plan;
  plan.args = args.data();
  plan.env = environ;
  plan.cwd = cwd.empty() || there ? nullptr : cwd.c_str();
  plan.parent = detail::OwnPid();
  plan.maxFd = maxFd;
  plan.in = childIn_;
  plan.out = childOut_;
  plan.err = childErr_;
  plan.foregroundTty = InForeground(tty) ? tty : -1;
  plan.filtered = filtered_;
  plan.after = filteredAfter_.data();
  plan.afterLen = filteredAfter_.size();
  plan.report = report[1];
  detail::Started how = detail::Started::kHeld;
  pid_t pid = detail::StartChild(plan, how);
  int forkErrno = errno;
  if (pid > 0) {
    // Both sides make the group, whichever runs first; a vfork's child has
    // run up to its execve by now.
    if (how != detail::Started::kHeld) {
      setpgid(pid, pid);
      if (plan.foregroundTty >= 0) GiveTerminal(plan.foregroundTty, pid);
    }
    detail::SetRunningChild(pid, tty, haveBefore ? &before : nullptr);
  }
  const sigset_t jobs = JobSignals();
  sigset_t waiting = old;
  for (int sig : {SIGCHLD, SIGTSTP, SIGCONT}) sigaddset(&waiting, sig);
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  if (report[1] >= 0) close(report[1]);
  if (pid < 0) {
    if (report[0] >= 0) close(report[0]);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    spawnErrno = forkErrno;
    return ErrnoToDos(forkErrno);
  }
  Job job(pid, tty, haveBefore ? &before : nullptr);
  // It never became the program: what it said, and it is gone.
  auto failedStart = [&](int childErrno) {
    job.Ended();
    Reap(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    spawnErrno = childErrno;
    return ErrnoToDos(childErrno);
  };
  if (how == detail::Started::kHeld && plan.failed != 0) return failedStart(plan.failed);
  if (how == detail::Started::kForked) {
    int childErrno = 0;
    ssize_t got;
    while ((got = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno)) return failedStart(childErrno);
  }
  // A child beside us may still be on its way to the program: only once it
  // has ended do we know whether it got there. Until then it is in our
  // memory, and is not handed over.
  const bool beside = how == detail::Started::kBeside;

  const bool endedSoon = handOver_ && EndsWithin(pid, kHandOverAfterMs);
  if (handOver_ && !endedSoon && !(beside && (detail::StillInOurMemory(pid) || plan.failed))) {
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
  if (beside && plan.failed != 0) return failedStart(plan.failed);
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
  // A machine that works in the folder already has just found it there.
  if (!request.hostCurrentDir.empty() && !request.inCurrentDir &&
      !IsFolder(request.hostCurrentDir)) {
    return dos::kPathNotFound;
  }
  std::vector<std::string> argv{Absolute(request.hostProgram)};
  for (std::string& word : SplitAtBlanks(request.tail)) argv.push_back(std::move(word));
  int err = 0;
  dos::Error e = SpawnAndWait(argv, request.hostCurrentDir, err, request.inCurrentDir);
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

}  // namespace host
