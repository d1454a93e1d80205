#include "host/running_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace host {
namespace {

// sig_atomic_t is an int here, as pid_t is.
volatile sig_atomic_t g_child = 0;
static_assert(sizeof(sig_atomic_t) >= sizeof(pid_t));
// Written before g_child is set, read by handlers only while it is.
int g_tty = -1;
termios g_modes;
bool g_haveModes = false;

// Whether the child has ended (or is not ours to wait for); leaves it unreaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  if (r != 0) return errno != EINTR;
  return info.si_pid == pid;
}

}  // namespace

pid_t RunningChild() { return static_cast<pid_t>(g_child); }

int SharedTerminal() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (isatty(fd)) return fd;
  }
  return -1;
}

bool InForeground(int tty) { return tty >= 0 && tcgetpgrp(tty) == getpgrp(); }

void GiveTerminal(int tty, pid_t group) {
  if (tty < 0 || group <= 0) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void SignalChildGroup(pid_t child, int sig) {
  if (child <= 0) return;
  if (kill(-child, sig) != 0) kill(child, sig);
}

void EndRunningChild(int graceMs) {
  const pid_t pid = RunningChild();
  if (pid <= 0) return;
  const int saved = errno;
  SignalChildGroup(pid, SIGTERM);
  SignalChildGroup(pid, SIGCONT);  // a stopped program takes its SIGTERM once continued
  // The child may need a moment to put the terminal back itself.
  bool ended = false;
  for (int waited = 0; waited < graceMs && !ended; waited += 10) {
    ended = Ended(pid);
    if (ended) break;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (!ended && !Ended(pid)) SignalChildGroup(pid, SIGKILL);
  detail::TakeTerminalFromChild();
  errno = saved;
}

namespace detail {

void SetRunningChild(pid_t pid, int tty, const termios* modes) {
  if (pid > 0) {
    g_tty = tty;
    g_haveModes = modes != nullptr;
    if (modes) g_modes = *modes;
  }
  g_child = pid;
}

void TakeTerminalFromChild() {
  const pid_t pid = RunningChild();
  if (pid <= 0 || g_tty < 0 || tcgetpgrp(g_tty) != pid) return;
  GiveTerminal(g_tty, getpgrp());
  if (g_haveModes) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetattr(g_tty, TCSANOW, &g_modes);
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
}

}  // namespace detail

}  // namespace host
