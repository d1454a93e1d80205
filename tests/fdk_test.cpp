// fdk as a user runs it: the real program, its resident part, real child
// programs, and where the terminal matters a real terminal (tmux).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The DOS name of a host folder whose every name is a clean 8.3 name.
std::string DosName(const std::string& host) {
  std::string out = "C:";
  for (char c : host) out += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class FdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short root: every name on the way is a clean 8.3 name.
    root_ = e2e::TempDir("f");
    fs::create_directories(root_ + "/DECK");
    fs::create_directories(root_ + "/DRIVED/MOVIES");
    deck_ = root_ + "/DECK";
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // A native program (a script) in the deck.
  void Script(const std::string& name, const std::string& body) {
    e2e::WriteFileBytes(deck_ + "/" + name, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod((deck_ + "/" + name).c_str(), 0755), 0);
  }
  void Batch(const std::string& text) { e2e::WriteFileBytes(deck_ + "/FDK.BAT", text); }

  // fdk without a terminal: its output and exit status.
  std::string RunFdk(const std::string& env, int& status) {
    return e2e::Run("cd " + Quote(deck_) + " && env " + env + " " + Quote(e2e::Program("fdk")) +
                        " </dev/null 2>&1",
                    &status);
  }

  std::unique_ptr<e2e::Tmux> Terminal(const std::string& command,
                                      const std::vector<std::string>& env = {}) {
    return std::make_unique<e2e::Tmux>(command, deck_, 80, 25, env);
  }

  std::string root_, deck_;
};

// A program that runs for longer than a moment runs while fdk has handed
// over to its resident part; what fdk knew before comes back with it: the
// current drive, every drive's directory, ECHO, the place in the file. A
// program that cannot be started says why, once.
TEST_F(FdkTest, DrivesDirectoriesAndEchoSurviveEveryProgram) {
  Script("WHERE.EXE", "sleep 0.1; echo \"where $(pwd) $*\"\n");
  e2e::WriteFileBytes(deck_ + "/BAD.EXE", std::string("\x7f"
                                                      "ELF",
                                                      4) +
                                              "not a program");
  ASSERT_EQ(chmod((deck_ + "/BAD.EXE").c_str(), 0755), 0);
  const std::string deck = DosName(deck_);
  Batch("@ECHO OFF\r\nD:\r\nCD \\MOVIES\r\n" + deck.substr(0, 2) + "\r\nCD " + deck +
        "\r\nWHERE one\r\nCD\r\nD:\r\nCD\r\n" + deck + "\\WHERE two\r\nECHO\r\n" +
        deck.substr(0, 2) + "\r\nBAD\r\nECHO ON\r\nWHERE three\r\n");
  int status = -1;
  std::string out = RunFdk("FDK_DRIVES=D=" + root_ + "/DRIVED", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "where " + deck_ + " one\n" + deck + "\nD:\\MOVIES\nwhere " + root_ +
                     "/DRIVED/MOVIES two\nECHO is off\nCannot start " + deck +
                     "\\BAD.EXE: not a program this machine can run\n" + deck +
                     ">WHERE three\nwhere " + deck_ + " three\n");
}

// The script is there; the program its first line names is not: the line
// says which, and the batch goes on.
TEST_F(FdkTest, AScriptWhoseInterpreterIsMissingIsNamed) {
  e2e::WriteFileBytes(deck_ + "/BADINT.EXE", "#!/nonexistent/interp\necho never\n");
  ASSERT_EQ(chmod((deck_ + "/BADINT.EXE").c_str(), 0755), 0);
  Batch("@ECHO OFF\r\nBADINT\r\nECHO next\r\n");
  int status = -1;
  std::string out = RunFdk("", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Cannot start " + DosName(deck_) +
                     "\\BADINT.EXE: its interpreter /nonexistent/interp is not there\nnext\n");
}

// A DOS program runs in DOSBox while fdk has handed over; the folder of the
// run's DOSBox configuration is gone once DOSBox has ended.
TEST_F(FdkTest, DosBoxRunLeavesNoFolderBehind) {
  const std::string tmp = root_ + "/TMP", log = root_ + "/DOSBOX.LOG";
  fs::create_directories(tmp);
  e2e::WriteFileBytes(root_ + "/dosbox",
                      "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -conf ] && [ -f \"$2\" ] && "
                      "echo conf >> " +
                          Quote(log) + "; shift; done\n");
  ASSERT_EQ(chmod((root_ + "/dosbox").c_str(), 0755), 0);
  e2e::WriteFileBytes(deck_ + "/GAME.EXE", "MZ a DOS program");
  Batch("@ECHO OFF\r\nGAME\r\nGAME\r\nECHO done\r\n");
  int status = -1;
  std::string out =
      RunFdk("TMPDIR=" + tmp + " HOME=" + root_ + " FDK_DOSBOX=" + root_ + "/dosbox", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "done\n");
  EXPECT_EQ(e2e::ReadFileBytes(log), "conf\nconf\n") << "DOSBox was started with its configuration";
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Ctrl-C while a program of the batch runs: once it has ended, the question;
// N goes on, Y or a second Ctrl-C ends the batch with 1. One press is always
// enough.
TEST_F(FdkTest, CtrlCAsksToTerminateTheBatch) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string hold = root_ + "/HOLD";
  Script("WAIT.EXE", "echo waiting $1\nwhile [ -e " + Quote(hold) + " ]; do sleep 0.02; done\n");
  Batch("@ECHO OFF\r\n:AGAIN\r\nWAIT one\r\nECHO went on\r\nWAIT two\r\nGOTO AGAIN\r\n");
  e2e::WriteFileBytes(hold, "");
  // fdk without its resident part runs the program beside itself: the same.
  fs::create_directories(root_ + "/ALONE");
  fs::copy_file(e2e::Program("fdk"), root_ + "/ALONE/fdk");
  for (std::string fdk : {e2e::Program("fdk"), root_ + "/ALONE/fdk"}) {
    for (const char* answer : {"y", "C-c"}) {
      SCOPED_TRACE(fdk + " " + answer);
      auto term = Terminal("exec " + Quote(fdk));
      ASSERT_TRUE(term->WaitFor("waiting one")) << term->Capture();
      term->SendKeys({"C-c"});
      ASSERT_TRUE(term->WaitFor("Terminate batch job (Y/N)?")) << term->Capture();
      term->SendKeys({"n"});
      ASSERT_TRUE(term->WaitFor("waiting two")) << term->Capture();
      EXPECT_NE(term->Capture().find("(Y/N)? N\nwent on"), std::string::npos) << term->Capture();
      term->SendKeys({"C-c"});
      ASSERT_TRUE(e2e::Eventually([&] {
        std::string s = term->Capture();
        return s.find("(Y/N)?") != s.rfind("(Y/N)?");
      })) << term->Capture();
      term->SendKeys({answer});
      EXPECT_EQ(term->WaitExit(15s), 1) << term->Capture();
      EXPECT_NE(term->Capture().find(answer[0] == 'y' ? "(Y/N)? Y" : "(Y/N)? ^C"),
                std::string::npos)
          << term->Capture();
    }
  }
}

// Nothing a batch file holds reaches the terminal as a command: escape
// bytes show as the glyphs a PC showed.
TEST_F(FdkTest, EchoOfEscapeBytesShowsGlyphs) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  Batch("@ECHO OFF\r\nECHO \x1b[?1049h\x1b[31mred\x07\x9b\tend\r\nECHO done\r\n");
  auto term = Terminal(Quote(e2e::Program("fdk")) + "; echo rc=$?");
  ASSERT_TRUE(term->WaitFor("rc=0")) << term->Capture();
  EXPECT_NE(term->Capture().find("\u2190[?1049h\u2190[31mred\u2022\u00a2      end\ndone"),
            std::string::npos)
      << term->Capture();
  EXPECT_EQ(e2e::Run("tmux -S " + Quote(term->Socket()) + " display -p -t 0 '#{alternate_on}'"),
            "0\n");
  EXPECT_EQ(term->CaptureWithEscapes().find("\x1b[31m"), std::string::npos) << "no colour";

  // Where the locale is not UTF-8: the closest ASCII characters.
  int status = -1;
  EXPECT_EQ(RunFdk("LC_ALL=C", status), "<[?1049h<[31mred*c      end\ndone\n");
  EXPECT_EQ(status, 0);
}

// A DOS program with no DOSBox to run it: the one line that says so stays
// readable, and fdk waits for a key before it goes on (in FDK.BAT that is
// the shell taking the screen again).
TEST_F(FdkTest, ProgramThatCannotStartIsReadableBeforeTheNextLine) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  e2e::WriteFileBytes(deck_ + "/GAME.EXE", "MZ a DOS program");
  Batch("@ECHO OFF\r\nGAME\r\nECHO next line\r\n");
  auto term =
      Terminal("exec " + Quote(e2e::Program("fdk")), {"FDK_DOSBOX=" + root_ + "/NO/dosbox"});
  ASSERT_TRUE(term->WaitFor("Press any key to continue . . .")) << term->Capture();
  std::string screen = term->Capture();
  EXPECT_NE(screen.find("DOSBox is needed to run " + DosName(deck_) + "\\GAME.EXE"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Bad command or file name"), std::string::npos) << screen;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(term->Capture().find("next line"), std::string::npos) << "it waits";
  term->SendKeys({"Space"});
  ASSERT_TRUE(term->WaitFor("next line")) << term->Capture();
  EXPECT_EQ(term->WaitExit(15s), 0);
}

// fdk ended by a signal while a program runs: the program gets SIGTERM (and
// is killed when it ignores it), the terminal's modes come back, fdk ends by
// the same signal, and no child is left.
TEST_F(FdkTest, SignalsThatEndFdkEndItsProgramFirst) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string pidFile = root_ + "/CHILD";
  for (const char* trap : {"", "trap '' TERM HUP\n"}) {
    for (int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(trap) + std::to_string(sig));
      for (const std::string& f :
           {pidFile, deck_ + "/before", deck_ + "/after", deck_ + "/fdk.pid"})
        fs::remove(f);
      Script("STUCK.EXE", std::string(trap) + "stty raw -echo\necho $$ > " + Quote(pidFile) +
                              "\nwhile :; do sleep 0.05; done\n");
      Batch("@ECHO OFF\r\nSTUCK\r\nECHO never\r\n");
      auto term = Terminal("stty -g > before; " + Quote(e2e::Program("fdk")) +
                           " & echo $! > fdk.pid; wait $!; echo rc=$?; stty -g > after");
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(pidFile).empty(); }))
          << term->Capture();
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(deck_ + "/fdk.pid").empty(); }));
      std::string fdkPid = e2e::ReadFileBytes(deck_ + "/fdk.pid");
      std::string child = e2e::ReadFileBytes(pidFile);
      while (!child.empty() && child.back() == '\n') child.pop_back();
      ASSERT_EQ(kill(std::stoi(fdkPid), sig), 0);
      ASSERT_TRUE(term->WaitFor("rc=" + std::to_string(128 + sig))) << term->Capture();
      EXPECT_TRUE(e2e::Eventually([&] { return !fs::exists("/proc/" + child); }))
          << "the program outlived fdk";
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(deck_ + "/after").empty(); }));
      EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/after"), e2e::ReadFileBytes(deck_ + "/before"));
      EXPECT_EQ(term->Capture().find("never"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// The state letter of a process ("S", "T", "Z"), "" when it is gone.
std::string State(const std::string& pid) {
  std::string stat = e2e::ReadFileBytes("/proc/" + pid + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos ? "" : stat.substr(close + 2, 1);
}
bool Gone(const std::string& pid) {
  std::string s = State(pid);
  return s.empty() || s == "Z";
}
// The pids whose parent is `parent`.
std::vector<std::string> ChildrenOf(const std::string& parent) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string pid = e.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = e2e::ReadFileBytes(e.path() / "stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(pid);
  }
  return out;
}
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// A program that starts a program of its own: ending fdk ends both. fdk runs
// under a shell, so it leads no session (a session leader's end would hang
// up the terminal's group and hide a child left running).
TEST_F(FdkTest, EndingFdkEndsTheProgramsWholeTree) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  fs::create_directories(root_ + "/ALONE");
  fs::copy_file(e2e::Program("fdk"), root_ + "/ALONE/fdk");
  const std::string pidFile = deck_ + "/script.pid";
  Script("TREE.EXE", "echo $$ > " + Quote(pidFile) + "\nsleep 100\necho done\n");
  Batch("@ECHO OFF\r\nTREE\r\nECHO never\r\n");
  for (std::string fdk : {e2e::Program("fdk"), root_ + "/ALONE/fdk"}) {
    for (int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(fdk + " " + std::to_string(sig));
      fs::remove(pidFile);
      fs::remove(deck_ + "/fdk.pid");
      auto term = Terminal(
          "bash -c " + Quote(Quote(fdk) + " & echo $! > fdk.pid; wait $!; echo rc=$?; sleep 30"));
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(pidFile).empty(); }))
          << term->Capture();
      const std::string script = Trimmed(e2e::ReadFileBytes(pidFile));
      std::vector<std::string> sleeps;
      ASSERT_TRUE(e2e::Eventually([&] { return !(sleeps = ChildrenOf(script)).empty(); }));
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(deck_ + "/fdk.pid").empty(); }));
      ASSERT_EQ(kill(std::stoi(e2e::ReadFileBytes(deck_ + "/fdk.pid")), sig), 0);
      ASSERT_TRUE(term->WaitFor("rc=" + std::to_string(128 + sig))) << term->Capture();
      EXPECT_TRUE(e2e::Eventually([&] { return Gone(script); }, 5s));
      EXPECT_TRUE(e2e::Eventually([&] { return Gone(sleeps[0]); }, 5s))
          << "the program's own child outlived fdk";
      if (!Gone(sleeps[0])) kill(std::stoi(sleeps[0]), SIGKILL);
      EXPECT_EQ(term->Capture().find("never"), std::string::npos);
    }
  }
}

// Under a job-control shell: a stop (Ctrl-Z, or SIGTSTP sent to fdk) stops
// the program and fdk together and gives the shell the terminal as it was;
// fg continues both, the program in front with its own modes; SIGTERM then
// leaves the terminal as it was found.
TEST_F(FdkTest, StopContinueAndEndUnderAJobControlShellLeaveTheTerminalAsFound) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  fs::create_directories(root_ + "/ALONE");
  fs::copy_file(e2e::Program("fdk"), root_ + "/ALONE/fdk");
  const std::string pidFile = deck_ + "/fdk.pid";
  // A player's modes (keys one by one, no echo, no newline mapping) with the
  // terminal's keys kept; its parent is fdk, or the resident part in its place.
  Script("RAW.EXE", "stty -icanon -echo -icrnl -onlcr\necho $PPID > " + Quote(pidFile) +
                        "\nwhile :; do sleep 0.05; done\n");
  Batch("@ECHO OFF\r\nRAW\r\nECHO never\r\n");
  for (std::string fdk : {e2e::Program("fdk"), root_ + "/ALONE/fdk"}) {
    for (bool keyboard : {true, false}) {
      SCOPED_TRACE(fdk + (keyboard ? " Ctrl-Z" : " kill -TSTP"));
      for (const char* f : {"fdk.pid", "before", "after", "go", "code"})
        fs::remove(deck_ + "/" + f);
      auto term = Terminal("bash -c " + Quote("set -m; stty -g > before; " + Quote(fdk) +
                                              "; while [ ! -e go ]; do sleep 0.05; done; fg; "
                                              "echo $? > code; stty -g > after; sleep 30"));
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(pidFile).empty(); }))
          << term->Capture();
      const std::string fdkPid = Trimmed(e2e::ReadFileBytes(pidFile));
      const std::string before = e2e::ReadFileBytes(deck_ + "/before");
      const std::string tty =
          Trimmed(e2e::Run("tmux -S " + Quote(term->Socket()) + " display -p -t 0 '#{pane_tty}'"));
      auto modes = [&] { return e2e::Run("stty -g -F " + tty); };
      std::vector<std::string> program = ChildrenOf(fdkPid);
      ASSERT_EQ(program.size(), 1u);
      ASSERT_TRUE(e2e::Eventually([&] { return modes() != before; })) << "the program's modes";

      if (keyboard) {
        term->SendKeys({"C-z"});
      } else {
        ASSERT_EQ(kill(std::stoi(fdkPid), SIGTSTP), 0);
      }
      EXPECT_TRUE(e2e::Eventually([&] { return State(fdkPid) == "T"; }, 5s)) << term->Capture();
      EXPECT_EQ(State(program[0]), "T");
      EXPECT_EQ(modes(), before) << "the shell's terminal as it was";

      e2e::WriteFileBytes(deck_ + "/go", "");
      EXPECT_TRUE(e2e::Eventually([&] { return State(program[0]) == "S"; }, 5s));
      EXPECT_NE(State(fdkPid), "T");
      EXPECT_TRUE(e2e::Eventually([&] { return modes() != before; })) << "the program's again";

      ASSERT_EQ(kill(std::stoi(fdkPid), SIGTERM), 0);
      ASSERT_TRUE(e2e::Eventually([&] { return !e2e::ReadFileBytes(deck_ + "/after").empty(); }))
          << term->Capture();
      EXPECT_EQ(Trimmed(e2e::ReadFileBytes(deck_ + "/code")), std::to_string(128 + SIGTERM));
      EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/after"), before);
      EXPECT_TRUE(e2e::Eventually([&] { return Gone(program[0]); }, 5s));
      EXPECT_EQ(term->Capture().find("never"), std::string::npos);
    }
  }
}

// Without a display DOSBox draws into the terminal, and prints its banner
// and its log on the same stream. What reaches the terminal, as tmux
// records it, is the notice and the picture, never a line of that log;
// with fdk's standard output a pipe, nothing of DOSBox's reaches the pipe.
// The log file keeps the lines.
TEST_F(FdkTest, DosBoxsLogLinesReachNeitherTheTerminalNorAPipe) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  E2E_NEED_TOOLS("dosbox", "nasm");
  // A .COM program named GAME.EXE: writes its command tail to TAIL.TXT.
  const std::string source = root_ + "/tail.asm";
  e2e::WriteFileBytes(source, e2e::kTailToFileAsm);
  int status = 0;
  std::string out = e2e::Run(
      "nasm -f bin -o " + Quote(deck_ + "/GAME.EXE") + " " + Quote(source) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  Batch("@ECHO OFF\r\nGAME hello\r\nECHO done\r\n");
  // DOSBox as a user starts it: SDL picks its own drivers (libcaca or X11, ALSA).
  const std::string env =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER HOME=" +
      Quote(root_) + " XDG_STATE_HOME=" + Quote(root_ + "/state") + " ";
  // A desktop of its own, where there is Xvfb to make one.
  e2e::XServerTurn turn;
  std::string display;
  int xvfb = 0;
  e2e::Run("command -v Xvfb >/dev/null 2>&1", &xvfb);
  if (xvfb == 0) {
    // The server picks a free display number itself and says which: a
    // number of our choosing may already be another test's server. It
    // never resets, so no client finds it between two lives.
    const std::string said = root_ + "/xvfb.display";
    e2e::Run("Xvfb -displayfd 1 -noreset -nolisten tcp >" + Quote(said) +
             " 2>/dev/null & echo $! > " + Quote(root_ + "/xvfb.pid"));
    if (e2e::Eventually([&] { return e2e::ReadFileBytes(said).find('\n') != std::string::npos; },
                        10s))
      display = ":" + e2e::ReadFileBytes(said).substr(0, e2e::ReadFileBytes(said).find('\n'));
    // else no desktop came up: that case is left out
  }
  const std::string kLogLines[] = {"DOSBox version",  "Copyright 2002", "CONFIG:",
                                   "MIXER:",          "MIDI:",          "ALSA",
                                   "Your fullscreen", "Please edit"};
  struct Case {
    const char* name;
    const char* output;  // where fdk's standard output goes
    bool desktop;
  } cases[] = {
      {"a terminal", "", false}, {"a pipe", " | cat > piped", false}, {"a desktop", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.desktop && display.empty()) continue;
    std::unique_ptr<e2e::Tmux> term;
    std::string log;
    // DOSBox's SDL now and then cannot open a fresh headless X server when
    // the machine is loaded, though the server answers other clients: that
    // run is tried once more, for what is checked here is where the log goes.
    for (int attempt = 0; attempt < 2; ++attempt) {
      for (const char* f : {"go", "TAIL.TXT", "piped", "recorded"}) fs::remove(deck_ + "/" + f);
      fs::remove_all(root_ + "/state");
      term = Terminal("while [ ! -e go ]; do sleep 0.05; done; " + env +
                      (c.desktop ? "DISPLAY=" + display + " " : std::string()) +
                      Quote(e2e::Program("fdk")) + c.output + "; echo rc=$?; sleep 60");
      e2e::Run("tmux -S " + Quote(term->Socket()) + " pipe-pane -o -t 0 " +
               Quote("cat >> " + Quote(deck_ + "/recorded")));
      e2e::WriteFileBytes(deck_ + "/go", "");
      ASSERT_TRUE(term->WaitFor("rc=0", 90s)) << term->Capture();
      log = e2e::ReadFileBytes(root_ + "/state/flikdeck/dosbox.log");
      if (!c.desktop || log.find("Couldn't open X11 display") == std::string::npos) break;
    }
    EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/TAIL.TXT"), " hello");
    const std::string recorded = e2e::ReadFileBytes(deck_ + "/recorded");
    const std::string piped = e2e::ReadFileBytes(deck_ + "/piped");
    for (const std::string& line : kLogLines) {
      EXPECT_EQ(recorded.find(line), std::string::npos) << line;
      EXPECT_EQ(piped.find(line), std::string::npos) << line;
    }
    EXPECT_NE(log.find("CONFIG:"), std::string::npos) << log;
    if (c.desktop) {
      EXPECT_EQ(recorded.find("There is no display here"), std::string::npos);
      EXPECT_EQ(recorded.find('\x1b'), std::string::npos) << "the picture is in a window";
      EXPECT_NE(recorded.find("done"), std::string::npos);
    } else if (c.output[0] == '\0') {
      EXPECT_NE(recorded.find("There is no display here"), std::string::npos);
      EXPECT_NE(recorded.find("\x1b[?1049h"), std::string::npos) << "the picture passed";
      EXPECT_NE(recorded.find("done"), std::string::npos);
    } else {
      EXPECT_EQ(piped, "done\n");
    }
  }
  if (xvfb == 0) e2e::Run("kill $(cat " + Quote(root_ + "/xvfb.pid") + ") 2>/dev/null");
}
