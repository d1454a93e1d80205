// The child as signal handlers see it: known by pid while it runs, ended on
// request, tied to us when we die, and left the terminal's signals.
#include "host/running_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/process_runner.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunningChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "fdk-child-XXXXXX").string();
    dir_ = fs::canonical(mkdtemp(templ.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A script child that first writes its pid to `pid` (after `prelude`, so
  // that whoever reads the pid finds the prelude done).
  dos::ExecRequest Script(const std::string& name, const std::string& body,
                          const std::string& prelude = "") {
    fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\n"
                     << prelude << "echo $$ > '" << (dir_ / "pid").string() << "'\n"
                     << body;
    fs::permissions(p, fs::perms::owner_all);
    dos::ExecRequest r;
    r.kind = dos::ProgramKind::kNative;
    r.hostProgram = p.string();
    r.dosProgram = "C:\\" + name;
    r.hostCurrentDir = dir_.string();
    return r;
  }
  // Waits until the child has written its pid.
  pid_t ChildPid() {
    for (int i = 0; i < 500; ++i) {
      std::string s = ReadAll(dir_ / "pid");
      if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  fs::path dir_;
};

// Gone, or a zombie that nobody has reaped yet: either way it runs no more.
bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.substr(paren + 2, 1) == "Z";
}

TEST_F(RunningChildTest, KnownWhileItRunsAndEndedOnRequest) {
  struct Case {
    const char* name;
    const char* prelude;
    int status;  // how it ended
  } cases[] = {
      {"polite", "", 128 + SIGTERM},
      {"deaf", "trap '' TERM\n", 128 + SIGKILL},  // SIGTERM ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "pid");
    ProcessRunner runner;
    pid_t seen = 0;
    runner.SetWhileRunning([&] {
      seen = RunningChild();
      ChildPid();
      EndRunningChild(300);
    });
    EXPECT_EQ(runner.Run(Script(c.name, "exec sleep 30\n", c.prelude)), dos::kOk);
    EXPECT_EQ(runner.LastExitStatus(), c.status);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(seen, std::atoi(ReadAll(dir_ / "pid").c_str()));
    EXPECT_EQ(RunningChild(), 0) << "forgotten once reaped";
  }
  EndRunningChild();  // with no child: nothing to do, at once
}

TEST_F(RunningChildTest, ChildGetsTheTerminalsSignalsWhileWeKeepOurs) {
  // The child reports what it ignores and blocks, then sends its parent the
  // keys a terminal would send: Ctrl-C and Ctrl-\ are the child's alone.
  static volatile sig_atomic_t interrupts = 0;
  // Read by the shell itself, before it runs anything that could change them.
  const std::string body =
      "while read -r k v; do case $k in SigBlk:|SigIgn:) printf '%s\\t%s\\n' $k $v;; esac; "
      "done < /proc/$$/status > '" +
      (dir_ / "masks").string() + "'\nkill -INT $PPID\nkill -QUIT $PPID\nsleep 0.1\n";
  for (bool withHandler : {false, true}) {
    SCOPED_TRACE(withHandler ? "SIGINT to a handler" : "SIGINT ignored");
    interrupts = 0;
    ProcessRunner runner;
    if (withHandler) runner.SetInterruptHandler([](int) { interrupts = interrupts + 1; });
    EXPECT_EQ(runner.Run(Script("keys", body)), dos::kOk);  // and this process lives on
    EXPECT_EQ(runner.LastExitStatus(), 0);
    EXPECT_EQ(interrupts, withHandler ? 1 : 0);
    std::string masks = ReadAll(dir_ / "masks");
    EXPECT_NE(masks.find("SigBlk:\t0000000000000000"), std::string::npos) << masks;
    size_t ign = masks.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << masks;
    unsigned long long ignored = std::strtoull(masks.c_str() + ign + 8, nullptr, 16);
    EXPECT_EQ(ignored & ((1ULL << (SIGINT - 1)) | (1ULL << (SIGQUIT - 1))), 0ULL) << masks;
  }
  // Afterwards SIGINT is ours again as it was.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(RunningChildTest, ChildDoesNotOutliveAKilledParent) {
  dos::ExecRequest r = Script("orphan", "exec sleep 30\n");
  pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ProcessRunner runner;
    runner.Run(r);
    _exit(0);
  }
  pid_t child = ChildPid();
  ASSERT_GT(child, 0);
  kill(helper, SIGKILL);  // no handler can run: only the tie made at the start
  waitpid(helper, nullptr, 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Gone(child) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(Gone(child));
  if (!Gone(child)) kill(child, SIGKILL);
}

}  // namespace
}  // namespace host
