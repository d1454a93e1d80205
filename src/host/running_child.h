// The one child program this process runs at a time, as signal handlers see
// it. ProcessRunner records the child's pid here for as long as it runs, so
// that a process ended by a signal can end its child first: no program we
// started keeps running beside the user's prompt after we are gone.
#pragma once

#include <sys/types.h>

namespace host {

// How long EndRunningChild lets a child take to end after SIGTERM.
constexpr int kChildGraceMs = 1000;

// The pid of the child that is running now, or 0 between children.
// Async-signal-safe.
pid_t RunningChild();

// For handlers of signals that end this process; async-signal-safe. Passes
// SIGTERM to the running child, waits up to `graceMs` for it to end, then
// sends SIGKILL. The child is not reaped. Returns at once when no child runs.
void EndRunningChild(int graceMs = kChildGraceMs);

namespace detail {
// Set by the runner once the child exists, cleared before it is reaped (so a
// handler never signals a pid that may already belong to someone else).
void SetRunningChild(pid_t pid);
}  // namespace detail

}  // namespace host
