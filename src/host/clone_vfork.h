// Two ways of starting a child in our memory, each with our signal handlers
// already gone in the child: a vfork, and a child on a stack of its own.
#pragma once

#include <cstdint>

namespace host::detail {

// The first words of the kernel's clone3 arguments, as its ABI lays them out.
struct CloneArgs {
  uint64_t flags = 0;
  uint64_t pidfd = 0;
  uint64_t childTid = 0;
  uint64_t parentTid = 0;
  uint64_t exitSignal = 0;
  uint64_t stack = 0;
  uint64_t stackSize = 0;
  uint64_t tls = 0;
};

// Whether this build has CloneVfork (x86-64 Linux); elsewhere the caller
// uses vfork.
#if defined(__linux__) && defined(__x86_64__)
inline constexpr bool kHaveCloneVfork = true;
#else
inline constexpr bool kHaveCloneVfork = false;
#endif

// The flags for a vfork (memory shared, caller held until the child's
// execve or _exit) whose child has every handler set back to the default by
// the kernel, what was ignored still ignored: the child need not reset each
// signal itself before it may unblock them.
inline constexpr uint64_t kCloneVforkFlags = 0x100ULL /* CLONE_VM */ | 0x4000ULL /* CLONE_VFORK */ |
                                             0x100000000ULL /* CLONE_CLEAR_SIGHAND */;

// clone3 on the caller's own stack, as vfork works: the child's pid, 0 in
// the child, or -errno (-ENOSYS where the kernel, or a seccomp filter, has no
// clone3; -EINVAL before Linux 5.5, which has no CLONE_CLEAR_SIGHAND). The
// child lives in the caller's frame: it may only make async-signal-safe
// calls and must end in execve or _exit, never by returning from the
// function that called this. Only where kHaveCloneVfork.
extern "C" [[gnu::returns_twice]] long fdk_clone_vfork(CloneArgs* args, unsigned long size);

// The flags for a child that shares our memory, on a stack of its own,
// while we go on: no second wake-up of ours at its execve, which on a
// machine whose processors sleep when idle costs more than the rest of the
// start. Its handlers are reset as with kCloneVforkFlags.
inline constexpr uint64_t kCloneBesideFlags =
    0x100ULL /* CLONE_VM */ | 0x100000000ULL /* CLONE_CLEAR_SIGHAND */;

// clone3 with `args->stack` and `args->stackSize` set: the child's pid, or
// -errno; the child calls fn(arg) on that stack, which must end in execve
// or exit_group. The child runs beside the caller in the caller's memory,
// with the caller's thread pointer: it must not touch errno or anything
// else of libc's, and may read only what the caller leaves alone until the
// child has ended. Only where kHaveCloneVfork.
extern "C" long fdk_clone_beside(CloneArgs* args, unsigned long size, void (*fn)(void*), void* arg);

// Whether programs are started through fdk_clone_vfork where the kernel
// allows it (the default), or by plain vfork, which tests also check.
bool CloneVforkAllowed();
void AllowCloneVforkForTests(bool allowed);
// The kernel refused it: plain vfork from now on.
void CloneVforkRefused();

}  // namespace host::detail
