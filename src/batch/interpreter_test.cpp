#include "batch/interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "host/process_runner.h"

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
  int code = 0;  // what the program that ran last returned
  int ReturnCode() const override { return code; }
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
      v.push_back(r.program + r.tail);  // the tail starts with what followed the name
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
      "@ECHO OFF\r\nTOOL a;b $PATH\r\nGRASPRT.EXE   D:\\X.GL\r\nNOSUCHPROG\r\n"
      "README.TXT\r\n");
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\SHELL\\TOOL.COM a;b $PATH",
                                                  "C:\\SHELL\\GRASPRT.EXE   D:\\X.GL"}));
  EXPECT_EQ(out_.str(),
            "Bad command or file name\nPress any key to continue . . .\n"
            "Bad command or file name\nPress any key to continue . . .\n");
}

TEST_F(BatchTest, ProgramsAreFilesOrLinksToFilesAndWhatAProgramMakesIsFoundNext) {
  fs::create_directories(root_ / "SHELL" / "SPLIT.COM");  // a folder: passed over for SPLIT.EXE
  Write("SHELL/SPLIT.EXE", "MZ");
  fs::create_directories(root_ / "SHELL" / "ONLYDIR.EXE");
  fs::create_symlink(root_ / "D" / "MOVIES" / "SPIN.EXE", root_ / "SHELL" / "LINKED.EXE");
  fs::create_symlink(root_ / "SHELL" / "GONE.EXE", root_ / "SHELL" / "DANGLE.EXE");
  fs::create_symlink(root_ / "ANIMS", root_ / "SHELL" / "TODIR.EXE");
  runner_.onRun = [&](const dos::ExecRequest& r) {
    if (r.dosProgram == "C:\\SHELL\\GRASPRT.EXE") Write("SHELL/MADE.EXE", "MZ");
    return dos::kOk;
  };
  RunBatch("@ECHO OFF\r\nSPLIT\r\nONLYDIR\r\nLINKED\r\nDANGLE\r\nTODIR\r\nGRASPRT\r\nMADE\r\n");
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\SHELL\\SPLIT.EXE", "C:\\SHELL\\LINKED.EXE",
                                                  "C:\\SHELL\\GRASPRT.EXE",
                                                  "C:\\SHELL\\MADE.EXE"}));
  const std::string bad = "Bad command or file name\nPress any key to continue . . .\n";
  EXPECT_EQ(out_.str(), bad + bad + bad);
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

namespace batch {
namespace {

// Batch files in the language of MS-DOS 6.22, each with the log DOS gives:
// what the console shows, and between square brackets the command tail of
// every run of MARK (a DOS program that logs its tail), of ECODE (which
// returns the number in its tail) and of the native TOOL (which writes
// "tool" and its words to its standard output).
TEST_F(BatchTest, TheBatchLanguageAsDosRunsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // fdk's words after the batch file
    std::string batch;              // FDK.BAT, lines ended by CR LF here
    std::string sub;                // SUB.BAT, if any
    std::string log;
    std::string file = "";  // what R.TXT holds afterwards
  } cases[] = {
      {"parameters and SHIFT", {"one", "two"},
       "MARK %1 %2 %3\nMARK %0\nSHIFT\nMARK %0 %1 %2\nSHIFT\nSHIFT\nMARK [%1]\n", "",
       "[MARK one two ]\n[MARK FDK.BAT]\n[MARK one two ]\n[MARK []]\n"},
      {"%% and a lone %", {}, "MARK 100%% done\nMARK 50% off\nMARK end%\n", "",
       "[MARK 100% done]\n[MARK 50 off]\n[MARK end]\n"},
      {"SET and %NAME%", {},
       "SET foo=bar baz\nMARK %FOO% %foo% [%NOSUCH%]\nSET FOO=\nMARK [%FOO%]\nSET =x\nSET X\n", "",
       "[MARK bar baz bar baz []]\n[MARK []]\nSyntax error\nSyntax error\n"},
      {"SET PATH: a DOS path list for .COM, .EXE and .BAT", {},
       "SPIN a\nSET PATH=C:\\ANIMS;D:\\MOVIES\nSPIN b\nMARK %PATH%\nSET PATH=\nSPIN c\n"
       "MARK [%PATH%]\n",
       "",
       "Bad command or file name\nPress any key to continue . . .\n[SPIN b]\n[MARK "
       "C:\\ANIMS;D:\\MOVIES]\nBad command or file name\nPress any key to continue . . .\n[MARK "
       "[]]\n"},
      {"IF EXIST through the DOS machine", {},
       "IF EXIST A.GL MARK yes\nIF NOT EXIST A.GL MARK no\nIF EXIST *.GL MARK wild\n"
       "IF EXIST C:\\ANIMS\\A.GL MARK far\nIF EXIST a.gl MARK lower\nIF not exist NONE.GL MARK "
       "none\nIF EXIST ..\\SHELL MARK folder\nIF EXIST ..\\SHELL\\NUL MARK nul\n"
       "IF EXIST C:\\NOSUCH\\NUL MARK nonul\nIF EXIST C:\\NUL MARK root\n",
       "", "[MARK yes]\n[MARK wild]\n[MARK far]\n[MARK lower]\n[MARK none]\n[MARK nul]\n"
       "[MARK root]\n"},
      {"IF ERRORLEVEL: at least n", {},
       "IF ERRORLEVEL 0 MARK zero\nECODE 3\nIF ERRORLEVEL 3 MARK three\nIF ERRORLEVEL 4 MARK four\n"
       "IF NOT ERRORLEVEL 4 MARK below\nECHO x\nIF ERRORLEVEL 3 MARK kept\nECODE 0\n"
       "IF ERRORLEVEL 1 MARK one\nIF ERRORLEVEL x MARK bad\n",
       "",
       "[MARK zero]\n[ECODE 3]\n[MARK three]\n[MARK below]\nx\n[MARK kept]\n[ECODE 0]\n"
       "Syntax error\n"},
      {"IF s1==s2: exact text", {"a"},
       "IF \"%1\"==\"a\" MARK first\nIF \"%2\"==\"\" MARK empty\nIF x==X MARK case\n"
       "IF NOT x==X MARK notcase\nIF x==x\n",
       "", "[MARK first]\n[MARK empty]\n[MARK notcase]\nSyntax error\n"},
      {"FOR: wildcards in DOS names, words as they stand", {"p"},
       "FOR %%F IN (*.GL x,%1) DO MARK %%F\nFOR %%F IN (*.NONE) DO MARK %%F\n"
       "FOR %%F IN (C:\\ANIMS\\*.GL) DO MARK %%F\nFOR %%F IN (a) DO FOR %%G IN (b) DO MARK %%G\n"
       "FOR %%F (a) DO MARK\nFOR %%F IN (a b) DO ECHO %%F %%G\n",
       "",
       "[MARK A.GL]\n[MARK x]\n[MARK p]\n[MARK A.GL]\nFOR cannot be nested\nSyntax error\na "
       "%G\nb %G\n"},
      {"CALL returns and nests; a batch without CALL never returns", {},
       "CALL SUB one two\nMARK back %1\nCALL SUB.BAT\nFOR %%F IN (x y) DO CALL SUB %%F\nSUB last\n"
       "MARK never\n",
       "MARK sub %0 %1 %2\n",
       "[MARK sub SUB one two]\n[MARK back ]\n[MARK sub SUB.BAT  ]\n[MARK sub SUB x ]\n"
       "[MARK sub SUB y ]\n[MARK sub SUB last ]\n"},
      {"redirected ECHO writes CR LF; TYPE shows it", {},
       "ECHO hello> R.TXT\nECHO more >>r.txt\nECHO.>>R.TXT\nECHO gone >NUL\nTYPE R.TXT\n"
       "TYPE NOSUCH.TXT\n",
       "", "hello\nmore \n\nFile not found - NOSUCH.TXT\n", "hello\r\nmore \r\n\r\n"},
      {"a native program's output and input", {},
       "TOOL a   b >R.TXT\nTOOL c <A.GL >>R.TXT\nTOOL d >NUL\nTOOL e <CON >>R.TXT\n", "",
       "[TOOL a   b ]\n[TOOL c  ]\n[TOOL d ]\n[TOOL e  ]\n", "tool a b\ntool c GL\ntool e\n"},
      {"what is refused, and what a DOS program gets", {},
       "ECHO a | MARK\nMARK x <NUL\nECHO >\nTYPE <\nECHO done\nMARK y >R.TXT\nMARK z <A.GL\n", "",
       "fdk does not run pipes (|): not running ECHO a | MARK\nfdk cannot give a DOS program that "
       "input or output: not running C:\\SHELL\\MARK.COM\nPress any key to continue . . "
       ".\nSyntax error\nSyntax error\ndone\n[MARK y ] >R.TXT\n[MARK z ] <A.GL\n"},
      {"the tail as DOS keeps it", {},
       "MARK    a  b\nMARK\ta\nMARK,a\nMARK;a\nMARK/a\nMARK\n", "",
       "[MARK    a  b]\n[MARK\ta]\n[MARK,a]\n[MARK;a]\n[MARK/a]\n[MARK]\n"},
      {"EXIT ends the batch, a CALLed one too", {}, "CALL SUB\nMARK never\n",
       "MARK sub\nEXIT\nMARK not\n", "[MARK sub]\n"},
      {"a batch that CALLs itself without end", {}, "CALL SUB\nMARK never\n",
       "CALL SUB\n", "CALL nested more than 100 deep: the batch ends\n"},
      {"GOTO a parameter; echo shows the line expanded", {"there"},
       "GOTO %1\nMARK skipped\n:THERE\nECHO ON\nMARK %1\n", "",
       "C:\\SHELL>MARK there\n[MARK there]\n"},
  };
  Write("SHELL/MARK.COM", "a DOS program");
  Write("SHELL/ECODE.COM", "a DOS program");
  Write("SHELL/TOOL.EXE", std::string("\x7f" "ELF", 4));
  Write("SHELL/A.GL", "GL");
  Write("ANIMS/A.GL", "GL");
  runner_.onRun = [&](const dos::ExecRequest& r) {
    std::string name = r.dosProgram.substr(r.dosProgram.rfind('\\') + 1);
    name = name.substr(0, name.find('.'));
    out_ << "[" << name << r.tail << "]";
    for (const auto& [sign, host] : {std::pair{" <", r.inHost}, std::pair{" >", r.outHost}})
      if (!host.empty()) out_ << sign << host.substr(host.rfind('/') + 1);
    out_ << "\n";
    if (name == "ECODE") runner_.code = std::atoi(r.tail.c_str());
    if (name == "TOOL") {
      std::string text = "tool";
      for (const std::string& w : host::ProcessRunner::SplitTail(r.tail)) text += " " + w;
      if (r.in >= 0) {
        char buf[16];
        ssize_t n = ::read(r.in, buf, sizeof buf);
        text += n > 0 ? " " + std::string(buf, static_cast<size_t>(n)) : " (no input)";
      }
      text += "\n";
      if (r.out >= 0) {
        EXPECT_EQ(::write(r.out, text.data(), text.size()), ssize_t(text.size()));
      }
    }
    return dos::kOk;
  };
  auto dos = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string hostPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    runner_.code = 0;
    fs::remove(root_ / "SHELL" / "R.TXT");
    if (!c.sub.empty()) Write("SHELL/SUB.BAT", dos("@ECHO OFF\n" + c.sub));
    Write("SHELL/FDK.BAT", dos("@ECHO OFF\n" + c.batch));
    Interpreter in(machine_, out_, keys_);
    EXPECT_EQ(in.Run("FDK.BAT", c.args), 0);
    EXPECT_EQ(out_.str(), c.log);
    EXPECT_EQ(fs::exists(root_ / "SHELL" / "R.TXT") ? Read("SHELL/R.TXT") : "", c.file);
  }
  unsetenv("FOO");
  // A SET PATH is the batch's DOS path list: native programs keep the host's.
  EXPECT_EQ(std::getenv("PATH") ? std::getenv("PATH") : "", hostPath);
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// A program in the middle of a FOR whose command CALLs a batch that has
// SHIFTed its parameters: fdk started again after it (the state through the
// resident part's words) runs on exactly as the first process did.
TEST_F(BatchTest, TheLanguagesStateCrossesTheHandOver) {
  Write("SHELL/MARK.COM", "a DOS program");
  Write("SHELL/ECODE.COM", "a DOS program");
  Write("SHELL/SUB.BAT",
        "@ECHO OFF\r\nSHIFT\r\nMARK sub %0 %1\r\nECODE 7\r\nIF ERRORLEVEL 7 MARK level\r\n"
        "MARK %FDKLANG%\r\nECHO ON\r\n");
  Write("SHELL/FDK.BAT",
        "@ECHO OFF\r\nSET fdklang=set 100%%\r\nFOR %%F IN (x y z) DO CALL SUB %%F %1\r\n"
        "MARK end %1 %FDKLANG%\r\n");
  // Every run logs itself and returns the number of its tail.
  auto log = [](std::ostream& out, FakeRunner& runner, const dos::ExecRequest& r) {
    out << "[" << r.dosProgram.substr(r.dosProgram.rfind('\\') + 1) << r.tail << "]\n";
    runner.code = r.dosProgram.ends_with("ECODE.COM") ? std::atoi(r.tail.c_str()) : 0;
  };
  std::optional<ResumeState> state;
  int runs = 0;
  Interpreter first(machine_, out_, keys_);
  runner_.onRun = [&](const dos::ExecRequest& r) {
    log(out_, runner_, r);
    // The ECODE of the second item: its code is the resident part's to give.
    if (++runs == 6) {
      state = first.Snapshot(r.hostProgram);
      state->level = 7;
    }
    return dos::kOk;
  };
  ASSERT_EQ(first.Run("FDK.BAT", {"arg"}), 0);
  ASSERT_TRUE(state);
  const std::string all = out_.str();
  EXPECT_EQ(all,
            "[MARK.COM sub x arg]\n[ECODE.COM 7]\n[MARK.COM level]\n[MARK.COM set 100%]\n"
            "[MARK.COM sub y arg]\n[ECODE.COM 7]\n[MARK.COM level]\n[MARK.COM set 100%]\n"
            "[MARK.COM sub z arg]\n[ECODE.COM 7]\n[MARK.COM level]\n[MARK.COM set 100%]\n"
            "[MARK.COM end arg set 100%]\n")
      << "the ECHO ON of the CALLed batch ends with it";
  size_t at = 0;
  for (int line = 0; line < 6; ++line) at = all.find('\n', at) + 1;

  std::vector<std::string> words = ResumeArguments(*state);
  ResumeState back;
  ASSERT_TRUE(ParseResume(std::vector<std::string_view>(words.begin(), words.end()), back));
  dos::Machine fresh;
  ASSERT_EQ(fresh.Mount('C', root_.string()), dos::kOk);
  ASSERT_EQ(fresh.Mount('D', (root_ / "D").string()), dos::kOk);
  FakeRunner second;
  std::ostringstream out;
  second.onRun = [&](const dos::ExecRequest& r) {
    log(out, second, r);
    return dos::kOk;
  };
  fresh.SetRunner(&second);
  FakeKeyboard keys;
  Interpreter again(fresh, out, keys);
  EXPECT_EQ(again.Resume(back), 0);
  EXPECT_EQ(out.str(), all.substr(at));
  unsetenv("FDKLANG");
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// A redirection into the batch file itself: what it wrote behind the line
// runs next, as on DOS, though the file had aged and its lines were kept.
TEST_F(BatchTest, ABatchThatWritesBehindItsOwnLineReadsOnInWhatItWrote) {
  Write("SHELL/MARK.COM", "a DOS program");
  runner_.onRun = [&](const dos::ExecRequest& r) {
    out_ << "[" << r.tail << "]\n";
    return dos::kOk;
  };
  Write("SHELL/FDK.BAT", "@ECHO OFF\r\nECHO MARK appended>>FDK.BAT\r\n");
  // Older than the window in which a file's times may not show a change.
  std::this_thread::sleep_for(std::chrono::nanoseconds(LineSource::kRacyNs) +
                              std::chrono::milliseconds(50));
  Interpreter in(machine_, out_, keys_);
  EXPECT_EQ(in.Run("FDK.BAT"), 0);
  EXPECT_EQ(out_.str(), "[ appended]\n");
}

}  // namespace
}  // namespace batch
