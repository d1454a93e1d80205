#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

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
  // A name of exactly 79 characters that names GRASPRT.EXE; nothing after it is cut off.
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
      {exact, kOk, ProgramKind::kDos, "C:\\FDK\\GRASPRT.EXE"},
      {exact + "\\X", kPathNotFound, {}, nullptr},  // taken whole: below a file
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
  std::string tail(300, 'T');
  tail[0] = ' ';
  ASSERT_EQ(machine_.Exec("TOOL", tail), kOk);
  const ExecRequest& r = runner_.requests.at(0);
  EXPECT_EQ(r.tail, tail);  // a native program's tail is whole, taken as it is
  EXPECT_EQ(r.hostProgram, Host("fdk/tool"));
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

TEST_F(Exec, AProgramRewrittenInPlaceIsTakenForWhatItHoldsNow) {
  // A program EXEC looked at before, older than the clock's tick, and then
  // rewritten at the same size: first a script, then a DOS program.
  auto kindNow = [&] {
    runner_.requests.clear();
    EXPECT_EQ(machine_.Exec("RUN.COM", ""), kOk);
    return runner_.requests.empty() ? ProgramKind::kNative : runner_.requests[0].kind;
  };
  MakeFile("fdk/RUN.COM", "#!/bin/sh\nexit 0\n", 0755);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(kindNow(), ProgramKind::kNative);
  EXPECT_EQ(kindNow(), ProgramKind::kNative);
  {
    std::fstream f(Host("fdk/RUN.COM"), std::ios::in | std::ios::out | std::ios::binary);
    f << "MZ\x90\x00";
  }
  EXPECT_EQ(kindNow(), ProgramKind::kDos);
  // Made unreadable: refused, however it was read before.
  if (::geteuid() != 0) {
    ::chmod(Host("fdk/RUN.COM").c_str(), 0);
    EXPECT_EQ(machine_.Exec("RUN.COM", ""), kAccessDenied);
  }
}

TEST_F(Exec, TheRequestSaysTheMachineWorksInTheCurrentDirectory) {
  ASSERT_EQ(machine_.Exec("TOOL", ""), kOk);
  EXPECT_TRUE(runner_.requests.at(0).inCurrentDir);
  EXPECT_EQ(HostCwd(), runner_.requests.at(0).hostCurrentDir);
}

TEST_F(Exec, HeldLooksSeeTheFoldersAsTheyStoodUntilTheNextExec) {
  auto exists = [&](const char* path) {
    Resolved r;
    return machine_.Resolve(path, r) == kOk && r.exists;
  };
  machine_.HoldLooks();
  EXPECT_FALSE(exists("NEW.EXE"));
  MakeFile("fdk/NEW.EXE", "MZ");
  EXPECT_FALSE(exists("NEW.EXE")) << "one look a folder while held";
  machine_.HoldLooks();  // the next command's lookups look again
  EXPECT_TRUE(exists("NEW.EXE"));
  MakeFile("fdk/OTHER.EXE", "MZ");
  machine_.ReleaseLooks();
  EXPECT_TRUE(exists("OTHER.EXE"));
  // EXEC ends the hold: what the program makes is seen.
  machine_.HoldLooks();
  EXPECT_FALSE(exists("MADE.EXE"));
  ASSERT_EQ(machine_.Exec("NEW.EXE", ""), kOk);
  MakeFile("fdk/MADE.EXE", "MZ");
  EXPECT_TRUE(exists("MADE.EXE"));
}

// --- DOS programs: the paths another DOS would read otherwise go onto a run drive ---

class DosRun : public Exec {
 protected:
  void SetUp() override {
    Exec::SetUp();
    // Host order differs from byte order, and from case order.
    MakeFile("anims/longname1b.gl", "B");
    MakeFile("anims/longname1a.gl", "A");
    MakeFile("anims/a.gl", "lower");
    MakeFile("anims/A.GL", "upper");
    MakeFile("anims/SPIN.GL", "spin");
    MakeFile("long folder/X.GL", "x1");
    MakeFile("other long/X.GL", "x2");
    MakeFile("long folder/PEEK.EXE", "MZ");
    deep_ = "DEEP";
    deepDos_ = "C:\\DEEP";
    for (int i = 1; i <= 9; ++i) {
      deep_ += "/LEVEL" + std::to_string(100 + i);
      deepDos_ += "\\LEVEL" + std::to_string(100 + i);
    }
    MakeFile(deep_ + "/A.GL", "deep");
    MakeFile(deep_ + "/B.GL", "deep b");
    MakeFile(deep_ + "/GRASPRT.EXE", "MZ");
  }
  std::string deep_, deepDos_;
};

TEST_F(DosRun, TailWordsNamingOurFilesMeanThemInDosBox) {
  struct Case {
    std::string tail;
    std::string want;
    std::vector<RunLink> links;
  } cases[] = {
      {"C:\\ANIMS\\SPIN.GL", "C:\\ANIMS\\SPIN.GL", {}},
      {"c:\\anims\\spin.gl /S", "c:\\anims\\spin.gl /S", {}},
      {"C:\\ANIMS\\NEW.GL x C:", "C:\\ANIMS\\NEW.GL x C:", {}},  // names nothing yet
      {"C:\\ANIMS\\LONGNA~1.GL", "D:\\LONGNA~1.GL", {{"LONGNA~1.GL", Host("anims/longname1a.gl")}}},
      {"C:\\ANIMS\\LONGNA~2.GL", "D:\\LONGNA~2.GL", {{"LONGNA~2.GL", Host("anims/longname1b.gl")}}},
      {"C:\\ANIMS\\A.GL", "D:\\A.GL", {{"A.GL", Host("anims/A.GL")}}},
      {"C:\\ANIMS\\A~1.GL", "D:\\A~1.GL", {{"A~1.GL", Host("anims/a.gl")}}},
      {"C:\\LONGFO~1\\X.GL", "D:\\X.GL", {{"X.GL", Host("long folder/X.GL")}}},
      {"  C:\\LONGFO~1  ", "  D:\\LONGFO~1  ", {{"LONGFO~1", Host("long folder")}}},
      {"C:\\LONGFO~1\\X.GL C:\\OTHERL~1\\X.GL C:\\LONGFO~1\\X.GL",
       "D:\\X.GL D:\\2\\X.GL D:\\X.GL",
       {{"X.GL", Host("long folder/X.GL")}, {"2\\X.GL", Host("other long/X.GL")}}},
      {"..\\ANIMS\\SPIN.GL", "D:\\SPIN.GL", {{"SPIN.GL", Host("anims/SPIN.GL")}}},
      {"GRASPRT.EXE", "GRASPRT.EXE", {}},  // relative to the current directory
      {deepDos_ + "\\A.GL", "D:\\A.GL", {{"A.GL", Host(deep_ + "/A.GL")}}},  // over 79
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    runner_.requests.clear();
    ASSERT_EQ(machine_.Exec("GRASPRT.EXE", c.tail), kOk);
    const ExecRequest& r = runner_.requests.at(0);
    EXPECT_EQ(r.tail, c.want);
    EXPECT_EQ(r.runLinks, c.links);
    EXPECT_EQ(r.runDrive, c.links.empty() ? 0 : 'D');
    EXPECT_EQ(r.dosProgram, "C:\\FDK\\GRASPRT.EXE");
    EXPECT_EQ(r.dosCurrentDir, "C:\\FDK");
    EXPECT_EQ(r.drive, 'C');
  }
}

TEST_F(DosRun, ProgramAndCurrentDirectoryMeanThemInDosBox) {
  struct Case {
    std::string cwd;
    std::string program;
    char drive;
    std::string dosCurrentDir;
    std::string dosProgram;
    std::vector<RunLink> links;
  } cases[] = {
      {"C:\\FDK", "GRASPRT.EXE", 'C', "C:\\FDK", "C:\\FDK\\GRASPRT.EXE", {}},
      // An .EXE animation started in its aliased folder, as FDK.BAT does.
      {"C:\\LONGFO~1",
       "PEEK.EXE",
       'D',
       "D:\\LONGFO~1",
       "D:\\PEEK.EXE",
       {{"LONGFO~1", Host("long folder")}, {"PEEK.EXE", Host("long folder/PEEK.EXE")}}},
      // Nine levels: 85 characters, past DOS's 79 for a program and 66 for a directory.
      // A relative word follows its directory onto the run drive.
      {deepDos_,
       "GRASPRT.EXE",
       'D',
       "D:\\LEVEL109",
       "D:\\GRASPRT.EXE",
       {{"LEVEL109", Host(deep_)},
        {"GRASPRT.EXE", Host(deep_ + "/GRASPRT.EXE")},
        {"A.GL", Host(deep_ + "/A.GL")}}},
      {"C:\\FDK",
       deepDos_ + "\\GRASPRT.EXE",
       'C',
       "C:\\FDK",
       "D:\\GRASPRT.EXE",
       {{"GRASPRT.EXE", Host(deep_ + "/GRASPRT.EXE")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + c.program);
    runner_.requests.clear();
    ASSERT_EQ(machine_.ChDir(c.cwd), kOk);
    ASSERT_EQ(machine_.Exec(c.program, "A.GL"), kOk);
    const ExecRequest& r = runner_.requests.at(0);
    EXPECT_EQ(r.drive, c.drive);
    EXPECT_EQ(r.dosCurrentDir, c.dosCurrentDir);
    EXPECT_EQ(r.dosProgram, c.dosProgram);
    EXPECT_EQ(r.runLinks, c.links);
    EXPECT_EQ(r.hostCurrentDir, HostCwd());  // DOSBox starts in the real folder
  }
}

TEST_F(DosRun, TooLongForDosIsShortenedOrRefusedNeverCut) {
  std::vector<std::string> console;
  machine_.SetConsoleSink([&](const std::string& line) { console.push_back(line); });
  // Three paths of 91 characters each: the longest go onto the run drive
  // until the tail fits, the first of equals first.
  std::string a = deepDos_ + "\\A.GL", b = deepDos_ + "\\B.GL";
  ASSERT_EQ(machine_.Exec("GRASPRT.EXE", "C:\\ANIMS\\SPIN.GL " + a + " " + b), kOk);
  EXPECT_EQ(runner_.requests.at(0).tail, "C:\\ANIMS\\SPIN.GL D:\\A.GL D:\\B.GL");
  runner_.requests.clear();
  // Only as many as needed: seven of eight saving six characters each.
  std::string fill(30, 'x'), spins, moved;
  for (int i = 0; i < 8; ++i) spins += " C:\\ANIMS\\SPIN.GL";
  for (int i = 0; i < 7; ++i) moved += " D:\\SPIN.GL";
  ASSERT_EQ(machine_.Exec("GRASPRT.EXE", fill + spins), kOk);
  EXPECT_EQ(runner_.requests.at(0).tail, fill + moved + " C:\\ANIMS\\SPIN.GL");
  EXPECT_TRUE(console.empty());

  // What no drive can shorten: words that name nothing, 126 with the blank in front.
  runner_.requests.clear();
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", std::string(125, 'x')), kOk);
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", std::string(126, 'x')), kInvalidData);
  EXPECT_EQ(machine_.Exec("GRASPRT.EXE", " " + std::string(125, 'x')), kOk);
  EXPECT_EQ(runner_.requests.size(), 2u);
  ASSERT_EQ(console.size(), 1u);
  EXPECT_NE(console[0].find("more than the 126 that DOS holds"), std::string::npos) << console[0];
}

// A path past the 255 characters of a DOS path text still names its file
// and goes onto the run drive; only what then stays too long is refused, by name.
TEST_F(DosRun, APathOfAnyLengthGoesOntoTheRunDriveBeforeTheTailIsMeasured) {
  std::string host = "VERY", dos = "C:\\VERY";
  for (int i = 0; i < 30; ++i) {
    host += "/LEVEL" + std::to_string(100 + i);
    dos += "\\LEVEL" + std::to_string(100 + i);
  }
  MakeFile(host + "/Z.GL", "far");
  const std::string far = dos + "\\Z.GL", word(120, 'x');
  ASSERT_GT(far.size(), 259u);
  struct Case {
    std::string tail;
    Error want;
    std::string handed;  // the tail the program gets
    std::string part;    // what the refusal names
  } cases[] = {
      {far, kOk, "D:\\Z.GL", ""},
      {far + " " + far, kOk, "D:\\Z.GL D:\\Z.GL", ""},
      {far + " " + word, kInvalidData, "", word + " (120 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail.substr(0, 40));
    std::vector<std::string> console;
    machine_.SetConsoleSink([&](const std::string& line) { console.push_back(line); });
    runner_.requests.clear();
    ASSERT_EQ(machine_.ChDir("C:\\FDK"), kOk);
    EXPECT_EQ(machine_.Exec("GRASPRT.EXE", c.tail), c.want);
    if (c.want == kOk) {
      ASSERT_EQ(runner_.requests.size(), 1u);
      EXPECT_EQ(runner_.requests[0].tail, c.handed);
      EXPECT_EQ(runner_.requests[0].runLinks,
                (std::vector<RunLink>{{"Z.GL", Host(host + "/Z.GL")}}));
      EXPECT_TRUE(console.empty());
    } else {
      EXPECT_TRUE(runner_.requests.empty());
      ASSERT_EQ(console.size(), 1u);
      EXPECT_NE(console[0].find("is 129 characters, more than the 126 that DOS holds"),
                std::string::npos)
          << console[0];
      EXPECT_NE(console[0].find("its longest part, " + c.part), std::string::npos) << console[0];
    }
  }
}

TEST_F(DosRun, TheRunDriveTakesAFreeLetterOrNothingRuns) {
  std::vector<std::string> console;
  const std::string tail = "C:\\ANIMS\\LONGNA~1.GL";
  std::string spare = MakeTempFolder();
  struct Case {
    std::string letters;  // mounted besides C:
    char want;            // 0: none left
  } cases[] = {
      {"", 'D'}, {"EF", 'G'}, {"Y", 'X'}, {"Z", 'D'}, {"DEFGHIJKLMNOPQRSTUVWXY", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    Machine m;
    ASSERT_EQ(m.Mount('C', root_), kOk);
    for (char l : c.letters) ASSERT_EQ(m.Mount(l, spare), kOk);
    ASSERT_EQ(m.ChDirAndDrive("C:\\FDK"), kOk);
    m.SetRunner(&runner_);
    m.SetConsoleSink([&](const std::string& line) { console.push_back(line); });
    runner_.requests.clear();
    console.clear();
    log_.clear();
    Error e = m.Exec("GRASPRT.EXE", tail);
    if (c.want == 0) {
      EXPECT_EQ(e, kNoFreeDrive);
      EXPECT_EQ(m.LastExecError(), kNoFreeDrive);
      EXPECT_TRUE(log_.empty());  // nothing ran on a cut path
      ASSERT_EQ(console.size(), 1u);
      EXPECT_NE(console[0].find("No drive letter is free"), std::string::npos) << console[0];
    } else {
      ASSERT_EQ(e, kOk);
      EXPECT_EQ(runner_.requests.at(0).runDrive, c.want);
      EXPECT_EQ(runner_.requests.at(0).tail, std::string(1, c.want) + ":\\LONGNA~1.GL");
      EXPECT_TRUE(console.empty());
    }
  }
}

}  // namespace
}  // namespace dos
