#include "host/child_start.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using host::detail::StillInOurMemory;

// A process in our memory with files of its own, as a child started beside
// us is until its execve: it waits, and touches nothing of ours.
__attribute__((no_sanitize("address", "undefined"))) int WaitInOurMemory(void*) {
  for (;;) syscall(SYS_pause);
}

// What the runner asks before it hands a child over: a process that shares
// our memory, or a thread of ours, runs in it; a copy of us made by fork
// does not, nor does a process that has ended.
TEST(ChildStart, OnlyWhatSharesOurMemoryIsSaidToRunInIt) {
  const size_t size = 64 * 1024;
  void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(stack, MAP_FAILED);
  pid_t beside =
      clone(WaitInOurMemory, static_cast<char*>(stack) + size, CLONE_VM | SIGCHLD, nullptr);
  ASSERT_GT(beside, 0);
  EXPECT_TRUE(StillInOurMemory(beside));
  kill(beside, SIGKILL);
  waitpid(beside, nullptr, 0);
  EXPECT_FALSE(StillInOurMemory(beside));
  munmap(stack, size);

  std::promise<void> done;
  std::atomic<pid_t> thread{0};
  std::thread t([&] {
    thread = gettid();
    done.get_future().wait();
  });
  while (thread == 0) std::this_thread::yield();
  EXPECT_TRUE(StillInOurMemory(thread));
  done.set_value();
  t.join();

  pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    pause();
    _exit(0);
  }
  EXPECT_FALSE(StillInOurMemory(copy));
  kill(copy, SIGKILL);
  waitpid(copy, nullptr, 0);
  EXPECT_FALSE(StillInOurMemory(copy));
}

}  // namespace
