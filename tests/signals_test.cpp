// Signals at the shell in a real terminal: whatever ends it puts the terminal
// back as the user had it and leaves no program of ours running; a stop
// gives the terminal back for the while, and a continue takes it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "deck.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the signal finds the shell.
struct Place {
  const char* name;
  const char* arg;      // the shell's first argument
  const char* startup;  // line 7 of FLIKDECK.CNF
  const char* shows;    // the screen's text once it is up
  bool child;           // the title picture (a held child program) is running
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string Stat(const std::string& pid) {
  std::string stat = e2e::ReadFileBytes("/proc/" + pid + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos ? "" : stat.substr(close + 2);
}

class SignalTest : public e2e::DeckTest, public ::testing::WithParamInterface<Place> {
 protected:
  SignalTest() : DeckTest("fdk-sig") {}

  void SetUp() override {
    DeckTest::SetUp();
    if (IsSkipped()) return;
    deck_ = MakeDeck("FDK");
    e2e::WriteFileBytes(deck_ + "/A.GL", "GL");
    e2e::WriteFileBytes(deck_ + "/GRASPRT.EXE", "player");
    RecordingPlayer("FDK/FLIKPIC.EXE");
  }

  // The shell in a terminal, its screen up (or its title picture running);
  // the terminal's modes before it are kept in the file `before`. With
  // `jobControl` an interactive bash starts it, as a user's prompt does.
  std::unique_ptr<e2e::Tmux> Start(const Place& p, bool jobControl = false) {
    e2e::WriteFileBytes(deck_ + "/FDK.BAT", e2e::kResting);
    e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF", e2e::SettingsFile("D:\\", "D:\\", p.startup));
    std::remove(log_.c_str());
    std::remove((deck_ + "/after").c_str());
    std::remove((deck_ + "/code").c_str());
    if (p.child) e2e::WriteFileBytes(hold_, "");
    std::vector<std::string> env = {"FDK_DRIVES=D=" + deck_};
    std::unique_ptr<e2e::Tmux> term;
    if (jobControl) {
      env.push_back("PS1=READY$ ");
      term = std::make_unique<e2e::Tmux>("exec bash --norc --noprofile -i", deck_, 80, 25, env);
      EXPECT_TRUE(term->WaitFor("READY$")) << term->Capture();
      term->SendText("stty -g > before\n");
      EXPECT_TRUE(e2e::Eventually([&] { return !Before().empty(); })) << term->Capture();
      term->SendText(std::string("./FLIKDECK.EXE ") + p.arg + "\n");
      jobControl_ = true;
    } else {
      term = std::make_unique<e2e::Tmux>(std::string("stty -g > before; ./FLIKDECK.EXE ") + p.arg +
                                             "; echo $? > code; stty -g > after",
                                         deck_, 80, 25, env);
    }
    if (p.child) {
      EXPECT_TRUE(e2e::Eventually([&] { return !Played().empty(); })) << term->Capture();
    } else {
      EXPECT_TRUE(term->WaitFor(p.shows)) << term->Capture();
    }
    shell_ = ShellPid();
    EXPECT_FALSE(shell_.empty());
    return term;
  }

  // The shell: the built program running in the deck.
  std::string ShellPid() const {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      if (fs::read_symlink(e.path() / "exe", ec) == e2e::Program("flikdeck") &&
          fs::read_symlink(e.path() / "cwd", ec) == deck_) {
        return e.path().filename();
      }
    }
    return "";
  }
  // Programs of ours still running: the shell, or the title picture.
  bool OursRunning() const {
    const std::string picture = deck_ + "/FLIKPIC.EXE";
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string pid = e.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string cmd = e2e::ReadFileBytes(e.path() / "cmdline");
      std::string state = Stat(pid).substr(0, 1);
      if (state.empty() || state == "Z") continue;
      if (cmd.find(picture) != std::string::npos || pid == shell_) return true;
    }
    return false;
  }

  std::string Tm(const e2e::Tmux& t, const std::string& format) const {
    return Trim(e2e::Run("tmux -S '" + t.Socket() + "' display -p -t 0 '" + format + "'"));
  }
  // alternate screen, mouse reporting, cursor shown: "0 0 0 1" is the user's terminal.
  std::string Modes(const e2e::Tmux& t) const {
    return Tm(t, "#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}");
  }
  std::string TtyModes(const e2e::Tmux& t) const {
    return Trim(e2e::Run("stty -g -F " + Tm(t, "#{pane_tty}")));
  }
  std::string Before() const { return Trim(e2e::ReadFileBytes(deck_ + "/before")); }

  // How the shell ended: its exit status as the terminal's shell saw it.
  int ShellStatus(const e2e::Tmux& t) const {
    if (t.WaitExit() != 0) return -1;
    std::string code = e2e::ReadFileBytes(deck_ + "/code");
    return code.empty() ? -1 : std::stoi(code);
  }

  // The terminal as the user had it, and nothing of ours left.
  void ExpectPutBack(const e2e::Tmux& t) {
    EXPECT_TRUE(e2e::Eventually([&] { return fs::exists(deck_ + "/after"); }, 15s)) << t.Capture();
    EXPECT_EQ(Trim(e2e::ReadFileBytes(deck_ + "/after")), Before());
    EXPECT_EQ(Modes(t), "0 0 0 1");
    EXPECT_TRUE(e2e::Eventually([&] { return !OursRunning(); }, 10s));
  }

  // Ends a shell that is still running the normal way, from wherever it is.
  void Quit(const Place& p, e2e::Tmux& t) {
    if (p.child) {
      std::remove(hold_.c_str());
      ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Capture();
    } else if (std::string(p.shows) != "Main Menu") {
      t.SendKeys({"Escape"});
      ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Capture();
    }
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Are you sure you want to QUIT?")) << t.Capture();
    t.SendKeys({"y"});
    if (jobControl_) t.SendText("echo $? > code; stty -g > after; exit\n");
    EXPECT_EQ(ShellStatus(t), 0) << t.Capture();
  }

  std::string deck_, shell_;
  bool jobControl_ = false;
};

TEST_P(SignalTest, EndingSignalsPutTheTerminalBackAndLeaveNoProgramOfOurs) {
  const Place& p = GetParam();
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    auto t = Start(p);
    ASSERT_FALSE(shell_.empty());
    ASSERT_EQ(kill(std::stoi(shell_), sig), 0);
    bool interactive = sig == SIGINT || sig == SIGQUIT;
    if (p.child && interactive) {
      // The terminal's keys are the child's while it runs: the shell waits on.
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(Stat(shell_).substr(0, 1), "S") << "the shell lives on";
      EXPECT_TRUE(OursRunning());
      Quit(p, *t);
    } else {
      EXPECT_EQ(ShellStatus(*t), 128 + sig) << t->Capture();
    }
    ExpectPutBack(*t);
    EXPECT_EQ(t->Capture().find("░"), std::string::npos) << "back on the normal screen";
  }
}

// Ctrl-Z at a prompt with job control, then fg.
TEST_P(SignalTest, AStopGivesTheTerminalBackAndAContinueTakesItAgain) {
  const Place& p = GetParam();
  auto t = Start(p, true);
  ASSERT_FALSE(shell_.empty());
  const std::string running = Modes(*t);
  EXPECT_EQ(running, p.child ? "0 0 0 1" : "1 1 1 0");

  t->SendKeys({"C-z"});
  ASSERT_TRUE(e2e::Eventually([&] { return Stat(shell_).substr(0, 1) == "T"; })) << "stopped";
  ASSERT_TRUE(t->WaitFor("Stopped")) << t->Capture();
  EXPECT_EQ(Modes(*t), "0 0 0 1");
  EXPECT_EQ(t->Capture().find("░"), std::string::npos) << "back on the normal screen";

  t->SendText("fg\n");
  if (p.child) {
    // The child has the terminal again: the shell leaves it alone.
    ASSERT_TRUE(e2e::Eventually([&] { return Stat(shell_).substr(0, 1) == "S"; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Modes(*t), "0 0 0 1");
  } else {
    EXPECT_TRUE(e2e::Eventually([&] { return Modes(*t) == running; })) << Modes(*t);
    // Every cell again, though nothing on the screen changed.
    EXPECT_TRUE(t->WaitFor(p.shows)) << t->Capture();
    EXPECT_EQ(t->Rows().at(1).substr(0, 3), "░");
    EXPECT_EQ(t->Capture().find("Stopped"), std::string::npos) << t->Capture();
    EXPECT_NE(TtyModes(*t), Before()) << "the shell's own modes again";
  }
  Quit(p, *t);
  ExpectPutBack(*t);
}

// With no shell that could continue it (an orphaned process group), the
// kernel drops the stop: the shell takes its terminal back at once.
TEST_P(SignalTest, AStopThatCannotStopTakesTheTerminalBackAtOnce) {
  const Place& p = GetParam();
  if (p.child) GTEST_SKIP() << "the child has the terminal";
  auto t = Start(p);
  ASSERT_FALSE(shell_.empty());
  const std::string running = Modes(*t);
  ASSERT_EQ(kill(std::stoi(shell_), SIGTSTP), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(Stat(shell_).substr(0, 1), "T");
  ASSERT_TRUE(e2e::Eventually([&] { return Modes(*t) == running; }, 5s)) << Modes(*t);
  EXPECT_TRUE(t->WaitFor(p.shows)) << t->Capture();
  EXPECT_EQ(t->Rows().at(1).substr(0, 3), "░");
  EXPECT_NE(TtyModes(*t), Before()) << "the shell's own modes again";
  Quit(p, *t);
  ExpectPutBack(*t);
}

// Under a job-control shell that is not interactive (it keeps no modes of
// its own for the job): SIGTSTP sent to the shell, fg, then SIGTERM. The
// terminal is the user's while stopped and as it was found at the end.
TEST_P(SignalTest, AStopFromOutsideThenFgThenTermLeaveTheTerminalAsFound) {
  const Place& p = GetParam();
  e2e::WriteFileBytes(deck_ + "/FDK.BAT", e2e::kResting);
  e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF", e2e::SettingsFile("D:\\", "D:\\", p.startup));
  for (const char* f : {"/before", "/after", "/code", "/go"}) std::remove((deck_ + f).c_str());
  std::remove(log_.c_str());
  if (p.child) {
    // A title picture that sets a player's modes, as the real one does.
    e2e::WriteFileBytes(hold_, "");
    e2e::WriteFileBytes(deck_ + "/FLIKPIC.EXE",
                        "#!/bin/sh\nstty -icanon -echo -icrnl -onlcr\necho picture >> '" + log_ +
                            "'\nwhile [ -e '" + hold_ + "' ]; do sleep 0.02; done\n");
  }
  e2e::Tmux t("bash -c 'set -m; stty -g > before; ./FLIKDECK.EXE " + std::string(p.arg) +
                  "; while [ ! -e go ]; do sleep 0.05; done; fg; echo $? > code; "
                  "stty -g > after; sleep 30'",
              deck_, 80, 25, {"FDK_DRIVES=D=" + deck_});
  if (p.child) {
    ASSERT_TRUE(e2e::Eventually([&] { return !Played().empty(); })) << t.Capture();
  } else {
    ASSERT_TRUE(t.WaitFor(p.shows)) << t.Capture();
  }
  shell_ = ShellPid();
  ASSERT_FALSE(shell_.empty());
  ASSERT_TRUE(e2e::Eventually([&] { return TtyModes(t) != Before(); }))
      << "the shell's own modes, or its program's";

  ASSERT_EQ(kill(std::stoi(shell_), SIGTSTP), 0);
  ASSERT_TRUE(e2e::Eventually([&] { return Stat(shell_).substr(0, 1) == "T"; }, 5s)) << t.Capture();
  EXPECT_EQ(TtyModes(t), Before()) << "the user's terminal while stopped";
  EXPECT_EQ(Modes(t), "0 0 0 1");

  e2e::WriteFileBytes(deck_ + "/go", "");
  ASSERT_TRUE(e2e::Eventually([&] { return Stat(shell_).substr(0, 1) == "S"; }, 5s));
  EXPECT_TRUE(e2e::Eventually([&] { return TtyModes(t) != Before(); })) << "theirs again";
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(kill(std::stoi(shell_), SIGTERM), 0);
  ASSERT_TRUE(
      e2e::Eventually([&] { return !Trim(e2e::ReadFileBytes(deck_ + "/after")).empty(); }, 15s))
      << t.Capture();
  EXPECT_EQ(Trim(e2e::ReadFileBytes(deck_ + "/code")), std::to_string(128 + SIGTERM));
  EXPECT_EQ(Trim(e2e::ReadFileBytes(deck_ + "/after")), Before());
  EXPECT_EQ(Modes(t), "0 0 0 1");
  EXPECT_TRUE(e2e::Eventually([&] { return !OursRunning(); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Places, SignalTest,
                         ::testing::Values(Place{"Menu", "INTER", " ", "Main Menu", false},
                                           Place{"List", "INTER", "TAGLIST", "Tag or Choose a File",
                                                 false},
                                           Place{"ChildRunning", "START", " ", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
