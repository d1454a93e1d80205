// The one child program this process runs at a time, as signal handlers see
// it. ProcessRunner records the child's pid here for as long as it runs, so
// that a process ended by a signal can end its child first: no program we
// started keeps running beside the user's prompt after we are gone.
//
// The child leads a process group of its own, as a job-control shell runs
// each job: whatever it starts belongs to that group and is ended with it,
// and while it runs that group is the terminal's foreground group, so that
// the terminal's keys (Ctrl-C, Ctrl-Z) reach the program and not us.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace host {

// How long EndRunningChild lets a child take to end after SIGTERM.
constexpr int kChildGraceMs = 1000;

// The pid of the child that is running now, or 0 between children.
// Async-signal-safe.
pid_t RunningChild();

// For handlers of signals that end this process; async-signal-safe. Passes
// SIGTERM to the running child's process group (with SIGCONT, for a group
// that is stopped), waits up to `graceMs` for the child to end, then sends
// the group SIGKILL; then the terminal is ours again, in the modes it had
// before the child. The child is not reaped. Returns at once when no child
// runs.
void EndRunningChild(int graceMs = kChildGraceMs);

// The terminal shared with our children: the first of standard input,
// output and error that is one; -1 when none is. Async-signal-safe.
int SharedTerminal();
// Whether our process group is the terminal's foreground group.
bool InForeground(int tty);
// Makes `group` the terminal's foreground group, from the background too
// (SIGTTOU is held meanwhile). Async-signal-safe.
void GiveTerminal(int tty, pid_t group);
// Sends `sig` to the child's process group, or to the child alone where it
// has none of its own. Async-signal-safe.
void SignalChildGroup(pid_t child, int sig);

namespace detail {
// Set by the runner once the child exists, cleared before it is reaped (so a
// handler never signals a pid that may already belong to someone else).
// `tty` is the terminal the child may hold (-1: none), `modes` its modes
// from before the child (nullptr: none known).
void SetRunningChild(pid_t pid, int tty = -1, const termios* modes = nullptr);
// When the child's group holds the terminal: ours again, in the modes from
// before the child. Async-signal-safe.
void TakeTerminalFromChild();
}  // namespace detail

}  // namespace host
