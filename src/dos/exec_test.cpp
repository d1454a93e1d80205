#include <gtest/gtest.h>

#include <stdexcept>

#include "dos/temp_drive.h"

namespace dos {
namespace {

class FakeRunner : public Runner {
 public:
  Error Run(const ExecRequest& request) override {
    log->push_back("run");
    requests.push_back(request);
    if (fail) throw std::runtime_error("runner broke");
    return answer;
  }
  std::vector<std::string>* log = nullptr;
  std::vector<ExecRequest> requests;
  Error answer = kOk;
  bool fail = false;
};

class Exec : public testing::TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    MakeFile("fdk/GRASPRT.EXE", "MZ\x90\x00", 0644);
    MakeFile("fdk/tool",
             std::string("\x7f"
                         "ELF\x02\x01",
                         6),
             0755);
    MakeFile("fdk/script.sh", "#!/bin/sh\necho hi\n", 0755);
    MakeFile("fdk/noexec.sh", "#!/bin/sh\necho hi\n", 0644);
    MakeFile("fdk/empty.com", "", 0644);
    runner_.log = &log_;
    machine_.SetRunner(&runner_);
    machine_.SetExecHooks([this] { log_.push_back("before"); },
                          [this] { log_.push_back("after"); });
    ASSERT_EQ(machine_.ChDir("C:\\FDK"), kOk);
  }

  FakeRunner runner_;
  std::vector<std::string> log_;
};

TEST_F(Exec, ResolvesTheProgramAndItsKind) {
  // A name of exactly 79 characters that names GRASPRT.EXE; what follows is cut off.
  std::string exact = "C:\\FDK\\";
  while (exact.size() + 2 + 11 <= 79) exact += ".\\";
  exact += std::string(79 - exact.size() - 11, '\\') + "GRASPRT.EXE";
  ASSERT_EQ(exact.size(), 79u);

  struct Case {
    std::string program;
    Error err;
    ProgramKind kind;
    const char* dosProgram;
  } cases[] = {
      {"GRASPRT.EXE ", kOk, ProgramKind::kDos, "C:\\FDK\\GRASPRT.EXE"},
      {"grasprt.exe" + std::string(100, ' '), kOk, ProgramKind::kDos, "C:\\FDK\\GRASPRT.EXE"},
      {exact + "\\X", kOk, ProgramKind::kDos, "C:\\FDK\\GRASPRT.EXE"},
      {"C:\\FDK\\TOOL", kOk, ProgramKind::kNative, "C:\\FDK\\TOOL"},
      {"SCRIPT.SH", kOk, ProgramKind::kNative, "C:\\FDK\\SCRIPT.SH"},
      {"NOEXEC.SH", kOk, ProgramKind::kDos, "C:\\FDK\\NOEXEC.SH"},  // "#!" without an execute bit
      {"EMPTY.COM", kOk, ProgramKind::kDos, "C:\\FDK\\EMPTY.COM"},
      {"MISSING.EXE", kFileNotFound, {}, nullptr},
      {"GRASPRT", kFileNotFound, {}, nullptr},  // EXEC adds no extension
      {"C:\\NODIR\\X.EXE", kPathNotFound, {}, nullptr},
      {"C:\\FDK", kFileNotFound, {}, nullptr},
      {"", kFileNotFound, {}, nullptr},
      {"   ", kFileNotFound, {}, nullptr},
      {" GRASPRT.EXE", kFileNotFound, {}, nullptr},  // only trailing blanks go
  };
  for (const Case& c : cases) {
    log_.clear();
    runner_.requests.clear();
    EXPECT_EQ(machine_.Exec(c.program, "C:\\ANIMS\\SPIN.GL"), c.err) << c.program;
    EXPECT_EQ(machine_.LastExecError(), c.err) << c.program;
    if (c.err != kOk) {
      EXPECT_TRUE(log_.empty()) << c.program;  // nothing ran, the terminal stayed ours
      continue;
    }
    ASSERT_EQ(runner_.requests.size(), 1u) << c.program;
    const ExecRequest& r = runner_.requests[0];
    EXPECT_EQ(log_, (std::vector<std::string>{"before", "run", "after"}));
    EXPECT_EQ(r.kind, c.kind) << c.program;
    EXPECT_EQ(r.dosProgram, c.dosProgram) << c.program;
    EXPECT_EQ(r.hostProgram.substr(0, root_.size() + 5), root_ + "/fdk/") << c.program;
    EXPECT_EQ(r.tail, "C:\\ANIMS\\SPIN.GL");
  }
}

TEST_F(Exec, RequestCarriesTheMachine) {
  std::string other = MakeTempFolder();
  ASSERT_EQ(machine_.Mount('E', other), kOk);
  std::string tail(200, 'T');
  tail[0] = ' ';
  ASSERT_EQ(machine_.Exec("GRASPRT.EXE", tail), kOk);
  const ExecRequest& r = runner_.requests.at(0);
  EXPECT_EQ(r.tail, tail.substr(0, 126));  // cut, and taken as it is: no blank added or removed
  EXPECT_EQ(r.hostProgram, Host("fdk/GRASPRT.EXE"));
  EXPECT_EQ(r.drive, 'C');
  EXPECT_EQ(r.dosCurrentDir, "C:\\FDK");
  EXPECT_EQ(r.hostCurrentDir, Host("fdk"));
  EXPECT_EQ(r.mounts, (std::vector<std::pair<char, std::string>>{{'C', root_}, {'E', other}}));
  EXPECT_EQ(HostCwd(), Host("fdk"));  // the child inherits the current directory
}

TEST_F(Exec, RunnerOutcomes) {
  runner_.answer = kNotEnoughMemory;
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", ""), kNotEnoughMemory);
  EXPECT_EQ(machine_.LastExecError(), kNotEnoughMemory);

  runner_.fail = true;  // a throwing runner still gives the terminal back and a DOS error
  log_.clear();
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", ""), kGeneralFailure);
  EXPECT_EQ(log_, (std::vector<std::string>{"before", "run", "after"}));

  machine_.SetRunner(nullptr);
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", ""), kFileNotFound);
  EXPECT_EQ(machine_.LastExecError(), kFileNotFound);
}

}  // namespace
}  // namespace dos
