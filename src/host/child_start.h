// Starting the child that becomes a program: a process group of its own,
// default signals, its streams and folder, our descriptors closed, then its
// execve. ProcessRunner waits for it; this is only the start.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host::detail {

// What a child reads on its way to the program. It is filled in before the
// start and left alone until the child has ended: a child that shares our
// memory reads it there.
struct ChildPlan {
  char* const* args = nullptr;      // argv; args[0] is the program's path
  char* const* env = nullptr;       // its environment
  const char* cwd = nullptr;        // where it starts; nullptr: where we work
  pid_t parent = 0;                 // we, for its look that we are still there
  int maxFd = 0;                    // without close_range: our descriptors lie below this
  int in = -1, out = -1, err = -1;  // its standard streams; -1: ours
  int foregroundTty = -1;           // the terminal it takes the front of; -1: none
  bool filtered = false;            // its standard output passes DosBoxLogFilter
  const char* after = nullptr;      // for our output once a filtered program has ended
  size_t afterLen = 0;
  int report = -1;  // a forked child's pipe for its errno, which the execve closes
  // The errno of a child in our memory that did not become the program,
  // written before it ends.
  volatile int failed = 0;
};

// How the child was started, which says when we learn whether it became the
// program.
enum class Started {
  kHeld,    // vfork: we were held until its execve; `failed` tells now
  kBeside,  // in our memory beside us: `failed` tells once it has ended
  kForked,  // a copy of us: it tells through `report`
};

// Starts the child with every signal blocked in us, and SIGINT and SIGQUIT
// taken by handlers (ProcessRunner's while it waits): its pid, or -1 with
// errno. The child starts with SIGINT, SIGQUIT and SIGPIPE at their
// defaults, every other handler of ours reset and what we ignore ignored. A filtered run's child
// lives on beside the program, so it is forked; every other child shares our memory. One child at a
// time per thread: the stack of a child started beside us is the thread's, used again by the next
// start.
pid_t StartChild(ChildPlan& plan, Started& how);

// Whether a child started beside us still runs in our memory: it has
// neither become its program nor ended.
bool StillInOurMemory(pid_t pid);

// Our pid, asked once, and asked again in a child that fork() makes of us.
pid_t OwnPid();

// Tests: the starts to use where the kernel has them (all, the default),
// from the first of kBeside, kCloneVfork and kVfork.
enum class StartWay { kBeside, kCloneVfork, kVfork };
void AllowStartsForTests(StartWay from);

}  // namespace host::detail
