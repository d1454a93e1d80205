#include "batch/interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace batch {
namespace {

namespace fs = std::filesystem;

struct FakeRunner : dos::Runner {
  struct Run {
    std::string program;  // DOS path
    std::string tail;
    std::string dir;  // current directory while it ran
  };
  std::vector<Run> runs;
  std::function<void(const dos::ExecRequest&)> onRun;
  dos::Error Run(const dos::ExecRequest& r) override {
    runs.push_back({r.dosProgram, r.tail, r.dosCurrentDir});
    if (onRun) onRun(r);
    return dos::kOk;
  }
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("fdk-batch-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(root_ / "ANIMS");
    fs::create_directories(root_ / "SHELL");
    fs::create_directories(root_ / "D" / "MOVIES");
    ASSERT_EQ(machine_.Mount('C', root_.string()), dos::kOk);
    ASSERT_EQ(machine_.Mount('D', (root_ / "D").string()), dos::kOk);
    ASSERT_EQ(machine_.SetCurrentDrive('C'), dos::kOk);
    ASSERT_EQ(machine_.ChDir("C:\\SHELL"), dos::kOk);
    machine_.SetRunner(&runner_);
    for (const char* p : {"SHELL/FLIKDECK.EXE", "SHELL/GRASPRT.EXE", "D/MOVIES/SPIN.EXE"})
      Write(p, "MZ fake program");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream f(root_ / rel, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(root_ / rel, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int RunBatch(const std::string& bytes, const std::string& name = "SHELL/FDK.BAT") {
    Write(name, bytes);
    Interpreter in(machine_, out_, [this] { ++keys_; });
    return in.Run("FDK.BAT");
  }
  std::vector<std::string> Programs() const {
    std::vector<std::string> v;
    for (const auto& r : runner_.runs)
      v.push_back(r.program + (r.tail.empty() ? "" : " " + r.tail));
    return v;
  }

  static inline int counter_ = 0;
  fs::path root_;
  dos::Machine machine_;
  FakeRunner runner_;
  std::ostringstream out_;
  int keys_ = 0;
};

TEST(ReadLineAt, LineEndsAndLimits) {
  struct Case {
    std::string bytes;
    size_t offset;
    bool found;
    std::string text;
    size_t next;
  };
  const std::string longLine(200, 'x');
  const Case cases[] = {
      {"ECHO A\r\nB", 0, true, "ECHO A", 8},
      {"ECHO A\r\nB", 8, true, "B", 9},
      {"A\nB\n", 0, true, "A", 2},  // LF-only lines, as edited on the host
      {"A\rB", 0, true, "A", 2},
      {"\r\nB", 0, true, "", 2},  // an empty line is still a line
      {longLine + "\r\nNEXT", 0, true, longLine.substr(0, 127), 202},
      {"ABC\x1A"
       "DEF\r\n",
       0, true, "ABC", 3},  // Ctrl-Z ends the file; ABC still runs
      {"ABC\x1A"
       "DEF\r\n",
       3, false, "", 3},
      {"\x1A", 0, false, "", 0},
      {"12345", 5, false, "", 5},
      {"12345", 99, false, "", 5},
      {std::string(4095, 'y') + "\r\nZ", 0, true, std::string(127, 'y'), 4097},
      {"A\r\x1A", 0, true, "A", 2},
  };
  const fs::path file = fs::temp_directory_path() / ("fdk-lines-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    LineRead r = ReadLineAt(c.bytes, c.offset);
    EXPECT_EQ(r.found, c.found) << c.bytes << " @" << c.offset;
    EXPECT_EQ(r.text, c.text) << c.bytes << " @" << c.offset;
    EXPECT_EQ(r.next, c.next) << c.bytes << " @" << c.offset;
    // Read from a file, the same line comes out.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    LineRead f;
    ASSERT_TRUE(ReadLineFromFile(file.string(), c.offset, f));
    EXPECT_EQ(f.found, c.found) << "file: " << c.bytes << " @" << c.offset;
    EXPECT_EQ(f.text, c.text) << "file: " << c.bytes << " @" << c.offset;
    EXPECT_EQ(f.next, c.next) << "file: " << c.bytes << " @" << c.offset;
  }
  fs::remove(file);
}

// The whole Memory Economy cycle: the shell rewrites the batch behind byte 35
// and the interpreter reads on in the new text.
TEST_F(BatchTest, ReadsOnBehindTheLineThatStartedTheShell) {
  const std::string resting = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n";
  const std::string show =
      "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT C:\\ANIMS\\A.GL\r\nD:\\\r\nCD "
      "D:\\MOVIES\r\nSPIN.EXE\r\nC:\\\r\nCD C:\\SHELL\r\nGOTO AGAIN\r\n";
  ASSERT_EQ(resting.size(), 35u);
  int starts = 0;
  runner_.onRun = [&](const dos::ExecRequest& r) {
    if (r.dosProgram.ends_with("FLIKDECK.EXE"))
      Write("SHELL/FDK.BAT", ++starts == 1 ? show : resting);
  };
  EXPECT_EQ(RunBatch(resting), 0);
  EXPECT_EQ(Programs(), (std::vector<std::string>{
                            "C:\\SHELL\\FLIKDECK.EXE START",
                            "C:\\SHELL\\GRASPRT.EXE C:\\ANIMS\\A.GL",
                            "D:\\MOVIES\\SPIN.EXE",
                            "C:\\SHELL\\FLIKDECK.EXE INTER",
                        }));
  ASSERT_EQ(runner_.runs.size(), 4u);
  EXPECT_EQ(runner_.runs[2].dir, "D:\\MOVIES");  // the .EXE runs in its own directory
  EXPECT_EQ(runner_.runs[3].dir, "C:\\SHELL");
  EXPECT_EQ(out_.str(), "");  // ECHO OFF: nothing echoed
}

TEST_F(BatchTest, GotoScansFromTheTopAndComparesEightCharactersIgnoringCase) {
  EXPECT_EQ(RunBatch("@ECHO OFF\r\nGOTO longlabel2\r\nECHO skipped\r\n:LONGLABEL1\r\nECHO first\r\n"
                     "GOTO END\r\n:longlabel2\r\nECHO second\r\n:end\r\nECHO done\r\n"),
            0);
  EXPECT_EQ(out_.str(), "first\ndone\n");
}

TEST_F(BatchTest, MissingLabelEndsTheBatch) {
  EXPECT_EQ(RunBatch("@ECHO OFF\r\nGOTO NOWHERE\r\nECHO never\r\n"), 0);
  EXPECT_EQ(out_.str(), "Label not found\n");
}

TEST_F(BatchTest, DriveLinesChangeOnlyTheDrive) {
  ASSERT_EQ(machine_.ChDir("D:\\MOVIES"), dos::kOk);
  struct Case {
    const char* line;
    char drive;
    const char* message;
  };
  const Case cases[] = {
      {"D:", 'D', ""},
      {"c:\\", 'C', ""},
      {"D:/", 'D', ""},
      {":\\", 'C', "Invalid drive\n"},  // a drive line without a letter
      {"Q:", 'C', "Invalid drive\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(machine_.SetCurrentDrive('C'), dos::kOk);
    out_.str("");
    RunBatch(std::string("@ECHO OFF\r\n") + c.line + "\r\nECHO goes on\r\n");
    EXPECT_EQ(machine_.CurrentDrive(), c.drive) << c.line;
    EXPECT_EQ(out_.str(), std::string(c.message) + "goes on\n") << c.line;
    EXPECT_EQ(machine_.CurrentDir('D'), "D:\\MOVIES") << c.line;
  }
}

TEST_F(BatchTest, CdWithADriveChangesThatDrivesDirectoryOnly) {
  RunBatch("@ECHO OFF\r\nCD D:\\MOVIES\r\nCD\r\nCD D:\r\nCD \\ANIMS\r\nCD\r\nCD \\NOPE\r\n");
  EXPECT_EQ(machine_.CurrentDrive(), 'C');
  EXPECT_EQ(out_.str(), "C:\\SHELL\nD:\\MOVIES\nC:\\ANIMS\nInvalid directory\n");
}

TEST_F(BatchTest, ProgramsAreFoundAsComExeBatAndTheTailIsKeptWordForWord) {
  Write("SHELL/TOOL.COM", "fake");
  RunBatch(
      "@ECHO OFF\r\nTOOL a;b|c >x $PATH\r\nGRASPRT.EXE   D:\\X.GL\r\nNOSUCHPROG\r\n"
      "README.TXT\r\n");
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\SHELL\\TOOL.COM a;b|c >x $PATH",
                                                  "C:\\SHELL\\GRASPRT.EXE D:\\X.GL"}));
  EXPECT_EQ(out_.str(), "Bad command or file name\nBad command or file name\n");
}

TEST_F(BatchTest, AProgramThatCannotGetItsPathWholeDoesNotRunAndWaitsForAKey) {
  // Every letter taken, and a long name that DOSBox would number otherwise.
  for (char l = 'E'; l <= 'Y'; ++l) ASSERT_EQ(machine_.Mount(l, root_.string()), dos::kOk);
  ASSERT_EQ(machine_.SetCurrentDrive('C'), dos::kOk);
  Write("ANIMS/longname1a.gl", "GL");
  machine_.SetConsoleSink([this](const std::string& line) { out_ << line << "\n"; });
  RunBatch("@ECHO OFF\r\nGRASPRT C:\\ANIMS\\LONGNA~1.GL\r\nECHO after\r\n");
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_EQ(keys_, 1);
  std::string said = out_.str();
  ASSERT_EQ(std::count(said.begin(), said.end(), '\n'), 2)
      << said;  // one line, then the batch goes on
  EXPECT_EQ(said.rfind("No drive letter is free", 0), 0u) << said;
  EXPECT_TRUE(said.ends_with("\nafter\n")) << said;
}

TEST_F(BatchTest, ABatchStartedFromABatchTakesOverAndNeverReturns) {
  Write("SHELL/OTHER.BAT", "ECHO in other\r\n");
  RunBatch("@ECHO OFF\r\nOTHER\r\nECHO never\r\n");
  // ECHO OFF carries over; the second file's line is not echoed.
  EXPECT_EQ(out_.str(), "in other\n");
}

TEST_F(BatchTest, EchoShowsThePromptAndEchoCommands) {
  RunBatch(
      "REM hello\r\n@ECHO text with  blanks\r\nECHO\r\n@ECHO OFF\r\nECHO\r\nECHO.\r\nPAUSE\r\n");
  EXPECT_EQ(out_.str(),
            "C:\\SHELL>REM hello\n"
            "text with  blanks\n"
            "C:\\SHELL>ECHO\nECHO is on\n"
            "ECHO is off\n\n"
            "Press any key to continue . . .\n");
  EXPECT_EQ(keys_, 1);
}

TEST_F(BatchTest, MissingOrVanishingBatchFileIsReported) {
  Interpreter in(machine_, out_, nullptr);
  EXPECT_EQ(in.Run("NOPE.BAT"), 1);
  EXPECT_NE(out_.str().find("NOPE.BAT"), std::string::npos);

  out_.str("");
  runner_.onRun = [&](const dos::ExecRequest&) { fs::remove(root_ / "SHELL" / "FDK.BAT"); };
  EXPECT_EQ(RunBatch("@ECHO OFF\r\nGRASPRT X\r\nECHO never\r\n"), 1);
  EXPECT_EQ(out_.str(), "Batch file missing\n");
}

TEST_F(BatchTest, AHugeLineIsSkippedToItsEnd) {
  RunBatch("@ECHO OFF\r\n" + std::string(17u << 20, 'x') + "\r\nECHO after\r\n");
  EXPECT_EQ(out_.str(), "Bad command or file name\nafter\n");
}

TEST_F(BatchTest, BinaryGarbageNeverCrashes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(rng() & 0xFF);
    out_.str("");
    EXPECT_EQ(RunBatch("@ECHO OFF\r\n" + bytes), 0);
  }
  EXPECT_TRUE(runner_.runs.empty());
}

}  // namespace
}  // namespace batch
