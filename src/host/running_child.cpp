#include "host/running_child.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <ctime>

namespace host {
namespace {

// sig_atomic_t is an int here, as pid_t is.
volatile sig_atomic_t g_child = 0;
static_assert(sizeof(sig_atomic_t) >= sizeof(pid_t));

// Whether the child has ended (or is not ours to wait for); leaves it unreaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  if (r != 0) return errno != EINTR;
  return info.si_pid == pid;
}

}  // namespace

pid_t RunningChild() { return static_cast<pid_t>(g_child); }

void EndRunningChild(int graceMs) {
  const pid_t pid = RunningChild();
  if (pid <= 0) return;
  const int saved = errno;
  kill(pid, SIGTERM);
  // The child may need a moment to put the terminal back itself.
  for (int waited = 0; waited < graceMs; waited += 10) {
    if (Ended(pid)) {
      errno = saved;
      return;
    }
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (!Ended(pid)) kill(pid, SIGKILL);
  errno = saved;
}

namespace detail {
void SetRunningChild(pid_t pid) { g_child = pid; }
}  // namespace detail

}  // namespace host
