#include "batch/interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

namespace batch {
namespace {

namespace fs = std::filesystem;

// Keys handed out one by one; Ctrl-C comes before the line numbered in
// `interruptBefore` (counted by reads of TakeInterrupt).
struct FakeKeyboard : Keyboard {
  std::vector<int> keys;
  size_t next = 0;
  int reads = 0;
  bool terminal = true;
  bool interrupted = false;
  int ReadKey() override {
    ++reads;
    int key = next < keys.size() ? keys[next++] : kEnd;
    if (key == kInterrupt) interrupted = true;  // as the terminal's SIGINT leaves it
    return key;
  }
  bool IsTerminal() const override { return terminal; }
  bool TakeInterrupt() override {
    bool was = interrupted;
    interrupted = false;
    return was;
  }
  bool Interrupted() const override { return interrupted; }
  void NoteInterrupt() override { interrupted = true; }
};

struct FakeRunner : dos::Runner {
  struct Run {
    std::string program;  // DOS path
    std::string tail;
    std::string dir;  // current directory while it ran
  };
  std::vector<Run> runs;
  std::function<dos::Error(const dos::ExecRequest&)> onRun;
  dos::Error Run(const dos::ExecRequest& r) override {
    runs.push_back({r.dosProgram, r.tail, r.dosCurrentDir});
    return onRun ? onRun(r) : dos::kOk;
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
    Interpreter in(machine_, out_, keys_);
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
  FakeKeyboard keys_;
};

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
    return dos::kOk;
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
  EXPECT_EQ(out_.str(),
            "Bad command or file name\nPress any key to continue . . .\n"
            "Bad command or file name\nPress any key to continue . . .\n");
}

TEST_F(BatchTest, AProgramThatCannotGetItsPathWholeDoesNotRunAndWaitsForAKey) {
  // Every letter taken, and a long name that DOSBox would number otherwise.
  for (char l = 'E'; l <= 'Y'; ++l) ASSERT_EQ(machine_.Mount(l, root_.string()), dos::kOk);
  ASSERT_EQ(machine_.SetCurrentDrive('C'), dos::kOk);
  Write("ANIMS/longname1a.gl", "GL");
  RunBatch("@ECHO OFF\r\nGRASPRT C:\\ANIMS\\LONGNA~1.GL\r\nECHO after\r\n");
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_EQ(keys_.reads, 1);
  std::string said = out_.str();
  // One line, the key, then the batch goes on.
  ASSERT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
  EXPECT_EQ(said.rfind("No drive letter is free", 0), 0u) << said;
  EXPECT_TRUE(said.ends_with("\nPress any key to continue . . .\nafter\n")) << said;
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
  EXPECT_EQ(keys_.reads, 1);
}

TEST_F(BatchTest, MissingOrVanishingBatchFileIsReported) {
  Interpreter in(machine_, out_, keys_);
  EXPECT_EQ(in.Run("NOPE.BAT"), 1);
  EXPECT_NE(out_.str().find("NOPE.BAT"), std::string::npos);

  out_.str("");
  runner_.onRun = [&](const dos::ExecRequest&) {
    fs::remove(root_ / "SHELL" / "FDK.BAT");
    return dos::kOk;
  };
  EXPECT_EQ(RunBatch("@ECHO OFF\r\nGRASPRT X\r\nECHO never\r\n"), 1);
  EXPECT_EQ(out_.str(), "Batch file missing\n");
}

// The shell composes lines from long host paths: every line up to 300
// characters runs whole; a longer one is read to its end and not run.
TEST_F(BatchTest, LinesRunWholeUpTo300CharactersAndLongerOnesNotAtAll) {
  for (size_t length : {127u, 128u, 255u, 256u, 300u, 301u, 1u << 20}) {
    out_.str("");
    std::string text(length - 5, 'A');
    text[0] = 'B';  // the end shows whether the start was kept
    text.back() = 'Z';
    RunBatch("@ECHO OFF\r\nECHO " + text + "\r\nECHO after\r\n");
    if (length <= 300)
      EXPECT_EQ(out_.str(), text + "\nafter\n") << length;
    else
      EXPECT_EQ(out_.str(), "Line too long to run (" + std::to_string(length) +
                                " characters, at most 300)\nafter\n");
  }
}

// Ctrl-C while the batch or its program ran: the question comes before the
// next line; Y, a second Ctrl-C or the end of input end the batch with 1.
TEST_F(BatchTest, CtrlCAsksWhetherToEndTheBatch) {
  struct Case {
    std::vector<int> keys;
    int code;
    std::string out;
  };
  const std::string ask = "\nTerminate batch job (Y/N)? ";
  const Case cases[] = {
      {{'n'}, 0, ask + "N\nafter\n"},
      {{'x', ' ', 'N'}, 0, ask + "N\nafter\n"},  // only Y and N answer
      {{'y'}, 1, ask + "Y\n"},
      {{'Y'}, 1, ask + "Y\n"},
      {{Keyboard::kInterrupt}, 1, ask + "^C\n"},
      {{}, 1, ask + "\n"},  // nobody to answer
  };
  for (const auto& c : cases) {
    out_.str("");
    keys_ = FakeKeyboard{};
    keys_.keys = c.keys;
    runner_.onRun = [&](const dos::ExecRequest&) {
      keys_.NoteInterrupt();  // pressed while the program ran
      return dos::kOk;
    };
    EXPECT_EQ(RunBatch("@ECHO OFF\r\nGRASPRT X.GL\r\nECHO after\r\n"), c.code);
    EXPECT_EQ(out_.str(), c.out);
  }
  // Ctrl-C at PAUSE.
  out_.str("");
  keys_ = FakeKeyboard{};
  keys_.keys = {Keyboard::kInterrupt, 'n'};
  EXPECT_EQ(RunBatch("@ECHO OFF\r\nPAUSE\r\nECHO after\r\n"), 0);
  EXPECT_EQ(out_.str(), "Press any key to continue . . ." + ask + "N\nafter\n");
}

// A program that cannot be started gets one message that says why, and on a
// terminal a key before anything else takes the screen.
TEST_F(BatchTest, AProgramThatCannotStartIsReportedOnceAndWaitsForAKey) {
  struct Case {
    std::string line;
    dos::Error error;
    std::string said;  // what the runner itself says
    std::string out;
  };
  const std::string key = "Press any key to continue . . .\n";
  const Case cases[] = {
      {"NOSUCH", dos::kOk, "", "Bad command or file name\n"},
      {"GRASPRT", dos::kAccessDenied, "", "Cannot start C:\\SHELL\\GRASPRT.EXE: access denied\n"},
      {"GRASPRT", dos::kBadFormat, "",
       "Cannot start C:\\SHELL\\GRASPRT.EXE: not a program this machine can run\n"},
      {"GRASPRT", dos::kFileNotFound, "DOSBox is needed to run C:\\SHELL\\GRASPRT.EXE",
       "DOSBox is needed to run C:\\SHELL\\GRASPRT.EXE\n"},
  };
  for (bool terminal : {true, false}) {
    for (const auto& c : cases) {
      out_.str("");
      keys_ = FakeKeyboard{};
      keys_.terminal = terminal;
      keys_.keys = {' '};
      runner_.onRun = [&](const dos::ExecRequest&) {
        if (!c.said.empty()) machine_.ConsoleLine(c.said);
        return c.error;
      };
      RunBatch("@ECHO OFF\r\n" + c.line + "\r\nECHO after\r\n");
      EXPECT_EQ(out_.str(), c.out + (terminal ? key : "") + "after\n") << c.line;
      EXPECT_EQ(keys_.reads, terminal ? 1 : 0) << c.line;
    }
  }
}

// Echoed lines and ECHO text show control bytes as glyphs.
TEST_F(BatchTest, NothingOfTheBatchFileDrivesTheTerminal) {
  RunBatch("ECHO \x1b[?1049h\tX\x07\r\n@ECHO \x1b]2;t\x9b\r\n@CLS\r\n");
  EXPECT_EQ(out_.str(),
            "C:\\SHELL>ECHO \u2190[?1049h  X\u2022\n"
            "\u2190[?1049h        X\u2022\n"
            "\u2190]2;t\u00a2\n"
            "\x1b[H\x1b[2J");  // CLS is the one command fdk sends the terminal
}

// fdk goes on after a program in a new process: what went over must make it
// run on exactly as the process that started the program would have.
TEST_F(BatchTest, AfterTheHandOverTheBatchGoesOnAsBefore) {
  const std::string batch =
      "@ECHO OFF\r\nD:\r\nCD \\MOVIES\r\nC:\r\nCD \\ANIMS\r\nC:\\SHELL\\GRASPRT X.GL\r\n"
      "CD\r\nD:\r\nCD\r\nECHO\r\nCD C:\\SHELL\r\nC:\r\nGOTO END\r\nECHO skipped\r\n"
      ":END\r\nPAUSE\r\nECHO ON\r\nREM shown\r\n";
  std::optional<ResumeState> state;
  Interpreter first(machine_, out_, keys_);
  runner_.onRun = [&](const dos::ExecRequest& r) {
    if (!state) state = first.Snapshot(r.hostProgram);
    return dos::kOk;
  };
  Write("SHELL/FDK.BAT", batch);
  ASSERT_EQ(first.Run("FDK.BAT"), 0);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->program, "C:\\SHELL\\GRASPRT.EXE");
  const std::string after = out_.str();
  EXPECT_EQ(after,
            "C:\\ANIMS\nD:\\MOVIES\nECHO is off\nPress any key to continue . . .\n"
            "C:\\SHELL>REM shown\n");

  // A machine as a new process makes it: at C:'s root.
  dos::Machine fresh;
  ASSERT_EQ(fresh.Mount('C', root_.string()), dos::kOk);
  ASSERT_EQ(fresh.Mount('D', (root_ / "D").string()), dos::kOk);
  FakeRunner none;
  fresh.SetRunner(&none);
  std::ostringstream out;
  FakeKeyboard keys;
  Interpreter second(fresh, out, keys);
  EXPECT_EQ(second.Resume(*state), 0);
  EXPECT_EQ(keys.reads, 1) << "PAUSE waited";
  EXPECT_EQ(out.str(), after);
  EXPECT_EQ(fresh.CurrentDrive(), machine_.CurrentDrive());
  EXPECT_EQ(fresh.CurrentDir('C'), "C:\\SHELL");
  EXPECT_EQ(fresh.CurrentDir('D'), "D:\\MOVIES");
  EXPECT_TRUE(second.EchoOn());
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
