#include "host/child_start.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/clone_vfork.h"
#include "host/dosbox_filter.h"
#include "host/write_fully.h"

namespace host::detail {
namespace {

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

bool g_besideAllowed = true;

// A vfork's or a fork's report that it cannot become the program: into our
// memory from a vfork's child, while we are held, or through the pipe from
// a forked one.
[[noreturn]] void ChildFailed(ChildPlan& plan, int err) {
  if (plan.report < 0) {
    plan.failed = err;
  } else {
    ssize_t ignored = write(plan.report, &err, sizeof err);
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
[[noreturn]] void RunFiltered(ChildPlan& plan) {
  char* const* args = plan.args;
  const int report = plan.report;
  struct sigaction ign {
  }, def{};
  ign.sa_handler = SIG_IGN;
  def.sa_handler = SIG_DFL;
  sigemptyset(&ign.sa_mask);
  sigemptyset(&def.sa_mask);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) ChildFailed(plan, errno);
  const pid_t self = getpid();
  const pid_t program = fork();
  if (program < 0) ChildFailed(plan, errno);
  if (program == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != self) _exit(127);
    if (dup2(pipeFds[1], STDOUT_FILENO) < 0) ChildFailed(plan, errno);
    execve(args[0], args, plan.env);
    ChildFailed(plan, errno);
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
  WriteFully(STDOUT_FILENO, plan.after, plan.afterLen);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    sigaction(WTERMSIG(status), &def, nullptr);
    kill(self, WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// A plain vfork's or a fork's child up to its execve: only
// async-signal-safe calls. A failure is reported as its errno (ChildFailed).
[[noreturn]] void BecomeProgram(ChildPlan& plan) {
  const int foregroundTty = plan.foregroundTty;
  // A process group of its own, in front on the terminal when we are: every
  // signal blocked, so the change from the background raises no SIGTTOU.
  setpgid(0, 0);
  if (foregroundTty >= 0) tcsetpgrp(foregroundTty, getpid());
  // Default dispositions for what a waiting shell ignores, and for every
  // handler of ours: a signal that arrives before the execve must not run
  // the parent's terminal code in this process. What whoever started us
  // ignored stays ignored. Every signal is blocked meanwhile, so none
  // arrives in between. One call a signal: each is set to its default, and
  // the few that were ignored are ignored again.
  struct sigaction def {};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction was {};
    if (sigaction(sig, &def, &was) != 0) continue;
    if (was.sa_handler == SIG_IGN && sig != SIGINT && sig != SIGQUIT && sig != SIGPIPE)
      sigaction(sig, &was, nullptr);
  }
  // Tied to us: if we die without ending it (SIGKILL), it gets SIGTERM.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != plan.parent) _exit(127);  // we were gone before the tie was made
  if (plan.cwd != nullptr && chdir(plan.cwd) != 0) ChildFailed(plan, errno);
  if (plan.in >= 0 && dup2(plan.in, STDIN_FILENO) < 0) ChildFailed(plan, errno);
  if (plan.out >= 0 && dup2(plan.out, STDOUT_FILENO) < 0) ChildFailed(plan, errno);
  if (plan.err >= 0 && dup2(plan.err, STDERR_FILENO) < 0) ChildFailed(plan, errno);
  // Our own files (a settings rewrite in progress, the terminal's extra
  // descriptors) are none of the child's business; it gets the three standard ones.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.maxFd; ++fd) {
      if (fd != plan.report) close(fd);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan.filtered) RunFiltered(plan);
  execve(plan.args[0], plan.args, plan.env);
  ChildFailed(plan, errno);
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

// kcmp(KCMP_VM): whether two processes share their memory; 0 means they do.
constexpr int kCompareMemory = 1;
long CompareMemory(pid_t a, pid_t b) { return syscall(SYS_kcmp, a, b, kCompareMemory, 0, 0); }

#if defined(__linux__) && defined(__x86_64__)
// --- a child in our memory whose handlers the kernel has reset ---
//
// Beside us, it runs in our memory while we go on, with our thread
// pointer: errno is ours, and so is all of libc's state. So it makes its
// calls straight to the kernel, reads only the plan, and writes only the
// plan's `failed`. No sanitizer's code runs in it: their runtimes know no
// such process. A vfork through clone3 runs the same child while we are
// held.
#define FDK_NO_SANITIZER __attribute__((no_sanitize("address", "undefined")))
#define FDK_BESIDE [[gnu::always_inline]] FDK_NO_SANITIZER inline

FDK_BESIDE long Sys(long n, long a = 0, long b = 0, long c = 0, long d = 0) {
  long r;
  register long r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(r)
               : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return r;
}

template <typename T>
FDK_BESIDE long Arg(T* p) {
  return reinterpret_cast<long>(p);
}

// The kernel's own sigaction, as rt_sigaction takes it.
struct KernelSigaction {
  unsigned long handler = 0;  // SIG_DFL
  unsigned long flags = 0;
  unsigned long restorer = 0;
  uint64_t mask = 0;
};

[[noreturn]] FDK_BESIDE void ExitNow(ChildPlan& plan, long err) {
  if (err != 0) plan.failed = static_cast<int>(err);
  for (;;) Sys(SYS_exit_group, 127);
}

// What BecomeProgram does, call for call, but for the handlers: the
// kernel has reset them, the runner's for SIGINT and SIGQUIT among them, and
// only SIGPIPE may be ignored still.
[[noreturn, gnu::noinline]] FDK_NO_SANITIZER void ClearedChild(void* p) {
  ChildPlan& plan = *static_cast<ChildPlan*>(p);
  Sys(SYS_setpgid, 0, 0);
  if (plan.foregroundTty >= 0) {
    pid_t self = static_cast<pid_t>(Sys(SYS_getpid));
    Sys(SYS_ioctl, plan.foregroundTty, TIOCSPGRP, Arg(&self));
  }
  KernelSigaction def;
  Sys(SYS_rt_sigaction, SIGPIPE, Arg(&def), 0, sizeof def.mask);
  Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM);
  if (Sys(SYS_getppid) != plan.parent) ExitNow(plan, 0);
  long r = 0;
  if (plan.cwd != nullptr && (r = Sys(SYS_chdir, Arg(plan.cwd))) < 0) ExitNow(plan, -r);
  if (plan.in >= 0 && (r = Sys(SYS_dup2, plan.in, STDIN_FILENO)) < 0) ExitNow(plan, -r);
  if (plan.out >= 0 && (r = Sys(SYS_dup2, plan.out, STDOUT_FILENO)) < 0) ExitNow(plan, -r);
  if (plan.err >= 0 && (r = Sys(SYS_dup2, plan.err, STDERR_FILENO)) < 0) ExitNow(plan, -r);
  if (Sys(SYS_close_range, 3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.maxFd; ++fd) Sys(SYS_close, fd);
  }
  uint64_t none = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, Arg(&none), 0, sizeof none);
  r = Sys(SYS_execve, Arg(plan.args[0]), Arg(plan.args), Arg(plan.env));
  ExitNow(plan, -r);
}

// The thread's stack for its children beside it, made at its first such
// start. A child is done with it once it has become its program or ended,
// and the runner waits for that before it starts the next.
constexpr size_t kBesideStack = 64 * 1024;
constexpr size_t kGuard = 4096;
thread_local void* t_besideStack = nullptr;

void* BesideStack() {
  if (t_besideStack == nullptr) {
    void* m = mmap(nullptr, kBesideStack + kGuard, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    mprotect(m, kGuard, PROT_NONE);  // an overflow faults rather than writes over our heap
    t_besideStack = m;
  }
  return t_besideStack;
}

// Starting beside us needs the kernel to tell whether a child is still in
// our memory (a seccomp filter may forbid kcmp), and clone3.
bool BesideAllowed() {
  static const bool canTell = CompareMemory(getpid(), getpid()) == 0;
  return g_besideAllowed && canTell && CloneVforkAllowed();
}
#else
bool BesideAllowed() { return false; }
#endif

}  // namespace

pid_t OwnPid() {
  static pid_t pid = 0;
  static const bool reset = [] { return pthread_atfork(nullptr, nullptr, [] { pid = 0; }) == 0; }();
  if (pid == 0 || !reset) pid = getpid();
  return pid;
}

bool StillInOurMemory(pid_t pid) { return CompareMemory(OwnPid(), pid) == 0; }

void AllowStartsForTests(StartWay from) {
  g_besideAllowed = from == StartWay::kBeside;
  AllowCloneVforkForTests(from != StartWay::kVfork);
}

// Beside us where the kernel can: we go on at once and wait only for the
// child's end. Else a vfork, as a shell starts its commands: no copy of our
// page tables for a process that only goes on to execve, and we go on once
// it has (or has failed to); where the kernel can, the vfork also sets the
// child's handlers back to their defaults, which saves the child a call for
// each signal. A vfork's child touches nothing of ours but its stack below
// this frame and errno. A filtered run's child lives on beside the program,
// so it gets a fork. A function of its own, so that no variable of the
// caller lives across the vfork.
[[gnu::noinline]] pid_t StartChild(ChildPlan& plan, Started& how) {
#if defined(__linux__) && defined(__x86_64__)
  if (!plan.filtered && BesideAllowed()) {
    if (void* stack = BesideStack()) {
      CloneArgs clone;
      clone.flags = kCloneBesideFlags;
      clone.exitSignal = SIGCHLD;
      clone.stack = reinterpret_cast<uint64_t>(stack) + kGuard;
      clone.stackSize = kBesideStack;
      long r = fdk_clone_beside(&clone, sizeof clone, ClearedChild, &plan);
      if (r > 0) {
        how = Started::kBeside;
        return static_cast<pid_t>(r);
      }
      if (r != -ENOSYS && r != -EINVAL && r != -EPERM) {
        errno = static_cast<int>(-r);
        return -1;
      }
      g_besideAllowed = false;  // refused: the kernel or a filter forbids it
    }
  }
  if (!plan.filtered && CloneVforkAllowed()) {
    CloneArgs clone;
    clone.flags = kCloneVforkFlags;
    clone.exitSignal = SIGCHLD;
    long r = fdk_clone_vfork(&clone, sizeof clone);
    if (r == 0) ClearedChild(&plan);
    if (r > 0) {
      ForgetChildStack();
      how = Started::kHeld;
      return static_cast<pid_t>(r);
    }
    if (r != -ENOSYS && r != -EINVAL && r != -EPERM) {
      errno = static_cast<int>(-r);
      return -1;
    }
    CloneVforkRefused();  // no clone3, or a filter that forbids it
  }
#endif
  how = plan.filtered ? Started::kForked : Started::kHeld;
  pid_t pid = plan.filtered ? fork() : vfork();
  if (pid == 0) BecomeProgram(plan);
  return pid;
}

}  // namespace host::detail
