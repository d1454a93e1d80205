#include "host/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "dos/leftovers.h"
#include "host/dosbox_session.h"
#include "host/running_child.h"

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

[[noreturn]] void ChildFailed(int report, int err) {
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// The forked child up to its execve: only async-signal-safe calls. A failure
// is reported as its errno through `report`, which the execve closes.
// `out` and `err`, when not -1, become its standard output and error.
[[noreturn]] void StartChild(char* const* args, const char* cwd, int report, pid_t parent,
                             int maxFd, int out, int err) {
  // Default dispositions for what a waiting shell ignores, and for every
  // handler of ours: a signal that arrives before the execve must not run
  // the parent's terminal code in this process.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa {};
    if (sigaction(sig, nullptr, &sa) != 0) continue;
    bool caught = sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
    if (caught || sig == SIGINT || sig == SIGQUIT || sig == SIGPIPE) {
      struct sigaction def {};
      def.sa_handler = SIG_DFL;
      sigemptyset(&def.sa_mask);
      sigaction(sig, &def, nullptr);
    }
  }
  // Tied to us: if we die without ending it (SIGKILL), it gets SIGTERM.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // we were gone before the tie was made
  if (cwd != nullptr && chdir(cwd) != 0) ChildFailed(report, errno);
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
  execve(args[0], args, environ);
  ChildFailed(report, errno);
}

// Waits (or, with `block` false, looks) until the child has ended, without
// reaping it: until it is reaped its pid cannot be given to another process.
// False when it still runs; `error` is set when it cannot be waited for.
// Whether the child ends within `ms`; it is not reaped. A kernel without
// process descriptors gives no wait with a limit: false at once.
bool EndsWithin(pid_t pid, int ms) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int r;
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t left =
        ms - ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000);
    pollfd p{fd, POLLIN, 0};
    r = poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
    if (r >= 0 || errno != EINTR) break;  // a Ctrl-C, noted by its handler
  }
  close(fd);
  return r > 0;
#else
  (void)pid;
  (void)ms;
  return false;
#endif
}

// The terminal's modes as the kernel keeps them, in hex, for whoever is to
// put them back; "" when standard input is no terminal.
std::string TerminalModes() {
  unsigned char modes[64] = {};  // the kernel's termios, 36 bytes or so
  if (ioctl(STDIN_FILENO, TCGETS, modes) != 0) return "";
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : modes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

bool HasEnded(pid_t pid, bool block, bool& error) {
  for (;;) {
    siginfo_t info{};
    int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) return info.si_pid == pid;
    if (errno == EINTR) continue;
    error = true;
    return true;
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
  if (request.kind == dos::ProgramKind::kDos) return RunDos(request);
  return RunNative(request);
}

dos::Error ProcessRunner::SpawnAndWait(const std::vector<std::string>& argv, const std::string& cwd,
                                       int& spawnErrno) {
  spawnErrno = 0;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Only for kernels without close_range: the highest descriptor to close.
  long openMax = sysconf(_SC_OPEN_MAX);
  int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    spawnErrno = errno;
    return spawnErrno == EMFILE || spawnErrno == ENFILE ? dos::kTooManyOpenFiles
                                                        : ErrnoToDos(spawnErrno);
  }
  std::string modes = handOver_ ? TerminalModes() : "";
  std::optional<InteractiveSignalsWhileRunning> quiet(std::in_place, onInterrupt_);
  // Blocked across the fork: the child's pid is known to the signal handlers
  // before any of them can run again.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0)
    StartChild(args.data(), cwd.empty() ? nullptr : cwd.c_str(), report[1], parent, maxFd,
               childOut_, childErr_);
  int forkErrno = errno;
  if (pid > 0) detail::SetRunningChild(pid);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    spawnErrno = forkErrno;
    return ErrnoToDos(forkErrno);
  }
  int childErrno = 0;
  ssize_t got;
  while ((got = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childErrno)) {  // it never became the program
    Reap(pid);
    spawnErrno = childErrno;
    return ErrnoToDos(childErrno);
  }

  if (handOver_ && !EndsWithin(pid, kHandOverAfterMs)) {
    // Over the replacement no signal may be lost or run our handlers; what
    // comes meanwhile waits for the resident part, which takes the
    // dispositions as they were before the child.
    sigset_t all, kept;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &kept);
    quiet.reset();
    handOver_(Launch{argv, cwd, childOut_, childErr_, runCleanup_, runAfter_, pid, modes});
    quiet.emplace(onInterrupt_);
    sigprocmask(SIG_SETMASK, &kept, nullptr);
  }
  if (whileRunning_) whileRunning_();
  bool error = false;
  if (timeLimitSeconds_ <= 0) {
    HasEnded(pid, true, error);
  } else {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!HasEnded(pid, false, error)) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      int64_t elapsedMs =
          (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsedMs >= timeLimitSeconds_ * 1000LL) {
        kill(pid, SIGKILL);
        lastExitStatus_ = ShellStatus(Reap(pid));
        Say(argv[0] + " did not end within " + std::to_string(timeLimitSeconds_) +
            " s and was stopped");
        return dos::kGeneralFailure;
      }
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  if (error) {
    detail::SetRunningChild(0);
    return dos::kGeneralFailure;
  }
  lastExitStatus_ = ShellStatus(Reap(pid));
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
  if (home && *home) {
    dir = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    dir = pw->pw_dir;
  } else {
    return "";
  }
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
                                      std::string& why) {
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
  if (!request.tail.empty()) {
    if (!IsBlank(request.tail[0])) command += ' ';
    command += request.tail;
  }
  if (command.find_first_of("<>|") != std::string::npos) {
    why = "DOSBox would take <, > or | as a redirection: not running " + command;
    return dos::kInvalidData;
  }
  lines.push_back("@" + EscapePercent(command));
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
  std::vector<std::string> lines;
  std::string why;
  dos::Error e = DosBoxLines(request, !userConfig.empty(), runFolder, lines, why);
  if (e != dos::kOk) {
    Say(why);
    return e;
  }
  std::vector<std::string> argv = command;
  argv.insert(argv.end(), {"-conf", ours.file()});
  if (!userConfig.empty()) argv.insert(argv.end(), {"-conf", userConfig});
  for (const std::string& line : lines) argv.insert(argv.end(), {"-c", line});

  std::string cwd = IsFolder(request.hostCurrentDir) ? request.hostCurrentDir : "";
  int err = 0;
  DosBoxStreams streams(request.dosProgram);
  childOut_ = streams.Out();
  childErr_ = streams.Err();
  runCleanup_ = ours.dir();
  runAfter_ = streams.AfterText();
  streams.Before();
  e = SpawnAndWait(argv, cwd, err);
  childOut_ = childErr_ = -1;
  runCleanup_.clear();
  runAfter_.clear();
  streams.After();
  if (err != 0) {
    Say("DOSBox (" + command[0] + ") could not be started to run " + request.dosProgram + ": " +
        std::strerror(err) + "; install the dosbox package or set FDK_DOSBOX");
  }
  return e;
}

}  // namespace host
