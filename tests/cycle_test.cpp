// The whole program as a user runs it: a FlikDeck directory made by
// flikdeck-setup, fdk running FDK.BAT in a real terminal, the shell leaving
// for the batch file and coming back, players native and DOS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deck.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::kResting;
const std::string kShowHeader = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\n";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The DOS name of a host folder whose every name is a clean 8.3 name.
std::string DosName(const std::string& host) {
  std::string out = "C:";
  for (char c : Upper(host)) out += c == '/' ? '\\' : c;
  return out;
}

// One row of the screen as code points, so columns count cells, not bytes.
std::u32string Cells(const std::string& row) {
  std::u32string out;
  for (size_t i = 0; i < row.size();) {
    unsigned char c = static_cast<unsigned char>(row[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < row.size(); ++k) cp = cp << 6 | (row[i + k] & 0x3F);
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

// The cell at column x, row y, both from 1 as the screens are told.
char32_t CellAt(const e2e::Tmux& term, int x, int y) {
  auto rows = term.Rows();
  if (y < 1 || static_cast<size_t>(y) > rows.size()) return 0;
  std::u32string cells = Cells(rows[static_cast<size_t>(y - 1)]);
  return static_cast<size_t>(x) <= cells.size() ? cells[static_cast<size_t>(x - 1)] : U' ';
}

std::string PanePid(const e2e::Tmux& term) {
  std::string pid = e2e::Run("tmux -S '" + term.Socket() + "' list-panes -F '#{pane_pid}'");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid;
}

// The programs (as /proc/PID/exe names them) of every process below `root`.
std::multiset<std::string> ProgramsBelow(const std::string& root) {
  std::multiset<std::string> out;
  std::set<std::string> tree = {root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string pid = e.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos || tree.count(pid)) continue;
      std::string stat = e2e::ReadFileBytes(e.path() / "stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      std::string state, ppid;
      rest >> state >> ppid;
      if (tree.count(ppid)) {
        tree.insert(pid);
        grew = true;
        std::error_code ec;
        out.insert(fs::read_symlink(e.path() / "exe", ec).string());
      }
    }
  }
  return out;
}

class CycleTest : public e2e::DeckTest {
 protected:
  // A short root: every name on the way is a clean 8.3 name, so its DOS
  // name is simply the host path in upper case.
  CycleTest() : DeckTest("f") {}

  void SetUp() override {
    DeckTest::SetUp();
    if (IsSkipped()) return;
    for (const char* p : {"fdk", "flikdeck", "flikdeck-setup", "flikplay", "flikpic"})
      ASSERT_TRUE(fs::exists(e2e::Program(p))) << p;
    deck_ = root_ + "/DECK";
  }

  void Setup(const std::vector<std::string>& args) {
    std::string cmd = "'" + e2e::Program("flikdeck-setup") + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " '" + deck_ + "'";
    int status = -1;
    std::string out = e2e::Run(cmd + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
  }

  std::string Batch() const { return e2e::ReadFileBytes(deck_ + "/FDK.BAT"); }

  // fdk in a terminal; the title picture comes first and waits for a key.
  std::unique_ptr<e2e::Tmux> StartFdk(const std::vector<std::string>& env = {}) {
    auto term =
        std::make_unique<e2e::Tmux>("exec '" + e2e::Program("fdk") + "'", deck_, 80, 25, env);
    EXPECT_TRUE(term->WaitFor("Press any key")) << term->Capture();
    term->SendKeys({"Space"});
    return term;
  }

  void Quit(e2e::Tmux& term) {
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
    term.SendKeys({"y"});
    EXPECT_EQ(term.WaitExit(15s), 0) << term.Capture();
    EXPECT_EQ(Batch(), kResting);
  }

  std::string deck_;
};

TEST_F(CycleTest, SetupMakesADirectoryAndKeepsWhatTheUserPutThere) {
  std::string player = RecordingPlayer("REAL.SH");
  Setup({"--samples"});
  EXPECT_TRUE(fs::is_symlink(deck_ + "/FLIKDECK.EXE"));
  EXPECT_EQ(fs::canonical(deck_ + "/FLIKDECK.EXE"), fs::canonical(e2e::Program("flikdeck")));
  EXPECT_EQ(fs::canonical(deck_ + "/FLIKPIC.EXE"), fs::canonical(e2e::Program("flikpic")));
  EXPECT_EQ(fs::canonical(deck_ + "/GRASPRT.EXE"), fs::canonical(e2e::Program("flikplay")));
  EXPECT_EQ(Batch(), kResting);
  for (const char* s : {"DEMO.GL", "INTRO.GL", "SPIN.GL"})
    EXPECT_TRUE(fs::is_regular_file(deck_ + "/ANIMS/" + s)) << s;
  std::vector<std::string> cnf = e2e::Lines(e2e::ReadFileBytes(deck_ + "/FLIKDECK.CNF"));
  ASSERT_EQ(cnf.size(), 7u);
  EXPECT_EQ(cnf[2], DosName(deck_) + "\\ANIMS\r");
  EXPECT_EQ(cnf[4], DosName(deck_) + "\r");

  // Again, now with a real player: our link gives way to a copy that runs.
  e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF", "mine");
  e2e::WriteFileBytes(deck_ + "/FDK.BAT", "mine too");
  Setup({"--samples", "--player", player});
  EXPECT_FALSE(fs::is_symlink(deck_ + "/GRASPRT.EXE"));
  EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/GRASPRT.EXE"), e2e::ReadFileBytes(player));
  EXPECT_NE(fs::status(deck_ + "/GRASPRT.EXE").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/FLIKDECK.CNF"), "mine");
  EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/FDK.BAT"), "mine too");

  // And again, without and with another player: the real one stays, and
  // replacing it without --force is refused.
  Setup({});
  int refused = 0;
  e2e::Run("'" + e2e::Program("flikdeck-setup") + "' --player '" + e2e::Program("flikplay") +
               "' '" + deck_ + "' 2>/dev/null",
           &refused);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/GRASPRT.EXE"), e2e::ReadFileBytes(player));

  // A link of the user's own to a player is a real player too.
  fs::remove(deck_ + "/GRASPRT.EXE");
  fs::create_symlink(player, deck_ + "/GRASPRT.EXE");
  Setup({});
  EXPECT_EQ(fs::read_symlink(deck_ + "/GRASPRT.EXE"), player);

  int status = 0;
  e2e::Run("'" + e2e::Program("flikdeck-setup") + "' 2>/dev/null", &status);
  EXPECT_NE(status, 0) << "no folder named";
  e2e::Run("'" + e2e::Program("flikdeck-setup") + "' --player '" + root_ + "/NONE' '" + deck_ +
               "' 2>/dev/null",
           &status);
  EXPECT_NE(status, 0) << "a player that does not exist";
}

TEST_F(CycleTest, MemoryEconomyModeLeavesForTheBatchAndComesBack) {
  Setup({"--samples", "--player", RecordingPlayer("GRASPRT")});
  const std::string anims = DosName(deck_) + "\\ANIMS";

  auto term = StartFdk();
  ASSERT_TRUE(term->WaitFor("Main Menu")) << term->Capture();
  ASSERT_TRUE(term->WaitFor("Memory Economy Mode")) << term->Capture();
  EXPECT_TRUE(term->Capture().find(" List, Tag and View .GL  ") != std::string::npos);
  term->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  ASSERT_TRUE(term->WaitFor("SPIN.GL")) << term->Capture();
  EXPECT_EQ(CellAt(*term, 10, 5), U'┌');
  EXPECT_EQ(CellAt(*term, 71, 20), U'┘');

  // Tag the last file first, then the first: they play in name order.
  e2e::WriteFileBytes(hold_, "");
  term->SendKeys({"End", "Space", "Home", "Space", "Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term->Capture();
  EXPECT_EQ(Batch(), kShowHeader + "GRASPRT " + anims + "\\DEMO.GL\r\nGRASPRT " + anims +
                         "\\SPIN.GL\r\nGOTO AGAIN\r\n");
  // The player draws nothing: what the shell drew last stays, the title bar
  // and "Memory Economy Mode" in their colours (yellow and white on blue),
  // the rest cleared.
  {
    auto rows = e2e::ParseCapture(term->CaptureWithEscapes());
    ASSERT_GE(rows.size(), 25u);
    auto text = [&](size_t y, size_t x, size_t n) {
      std::string out;
      for (size_t i = x - 1; i < x - 1 + n && i < rows[y - 1].size(); ++i)
        out += rows[y - 1][i].glyph;
      return out;
    };
    EXPECT_EQ(text(1, 1, 12), "FlikDeck 2.1") << term->Capture();
    EXPECT_EQ(text(25, 30, 19), "Memory Economy Mode") << term->Capture();
    struct Cell {
      size_t x, y;
      int fg, bg;
    } cells[] = {{1, 1, 11, 4}, {12, 1, 11, 4}, {30, 25, 15, 4}, {48, 25, 15, 4}};
    for (const Cell& c : cells) {
      SCOPED_TRACE("cell " + std::to_string(c.x) + "," + std::to_string(c.y));
      ASSERT_LT(c.x - 1, rows[c.y - 1].size());
      EXPECT_EQ(rows[c.y - 1][c.x - 1].fg, c.fg);
      EXPECT_EQ(rows[c.y - 1][c.x - 1].bg, c.bg);
    }
    for (size_t y = 2; y <= 24; ++y)
      EXPECT_EQ(text(y, 1, 80).find_first_not_of(' '), std::string::npos) << y;
  }
  // While the player runs, fdk's small resident part is the only one of ours
  // left, once the player has run for a moment.
  std::multiset<std::string> running;
  EXPECT_TRUE(e2e::Eventually([&] {
    running = ProgramsBelow(PanePid(*term));
    return running.count(fs::canonical(e2e::Program("fdk")).string()) == 0;
  }));
  EXPECT_EQ(running.count(fs::canonical(e2e::Program("fdk-resident")).string()), 1u);
  EXPECT_EQ(running.count(fs::canonical(e2e::Program("fdk")).string()), 0u);
  EXPECT_EQ(running.count(fs::canonical(e2e::Program("flikdeck")).string()), 0u);
  fs::remove(hold_);

  // FLIKDECK INTER: no title picture, the tag list at once, FDK.BAT at rest.
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 2; })) << term->Capture();
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  EXPECT_EQ(Batch(), kResting);
  EXPECT_EQ(term->Capture().find("Press any key"), std::string::npos);
  EXPECT_EQ(Played(), (std::vector<std::string>{"GRASPRT " + deck_ + " " + anims + "\\DEMO.GL",
                                                "GRASPRT " + deck_ + " " + anims + "\\SPIN.GL"}));
  EXPECT_EQ(e2e::Lines(e2e::ReadFileBytes(deck_ + "/FLIKDECK.CNF")).at(6), "TAGLIST\r");

  Quit(*term);
  EXPECT_EQ(Batch().size(), 35u);
  EXPECT_EQ(Played().size(), 2u);
  // The last words stand on a cleared screen: nothing is left of the title
  // and status that the first run left there for the player.
  const std::string after = term->Capture();
  EXPECT_NE(after.find("Have a nice day!"), std::string::npos) << after;
  EXPECT_EQ(after.find("Memory Economy Mode"), std::string::npos) << after;
}

// A terminal whose description asks for padding (vt100's clear is
// "\E[H\E[J$<50>"): the padding is honoured, never shown, on any screen of
// the whole cycle, "Have a nice day!" included.
TEST_F(CycleTest, PaddingOfTheTerminalsDescriptionIsNeverShown) {
  Setup({"--samples", "--player", RecordingPlayer("GRASPRT")});
  std::vector<std::string> seen;
  auto look = [&](const e2e::Tmux& term) {
    std::string screen = term.Capture();
    seen.push_back(screen);
    return screen.find("$<") == std::string::npos;
  };
  // Quitting at once: the title picture ran, so the screen is cleared
  // before the last words.
  auto first = StartFdk({"TERM=vt100"});
  ASSERT_TRUE(first->WaitFor("Main Menu")) << first->Capture();
  EXPECT_TRUE(look(*first)) << seen.back();
  Quit(*first);
  ASSERT_TRUE(first->WaitFor("Have a nice day!")) << first->Capture();
  EXPECT_TRUE(look(*first)) << seen.back();

  auto term = StartFdk({"TERM=vt100"});
  ASSERT_TRUE(term->WaitFor("Main Menu")) << term->Capture();
  EXPECT_TRUE(look(*term)) << seen.back();
  term->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term->WaitFor("SPIN.GL")) << term->Capture();
  EXPECT_TRUE(look(*term)) << seen.back();
  // Played through the batch file, and the shell back with the tag list.
  e2e::WriteFileBytes(hold_, "");
  term->SendKeys({"Space", "Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term->Capture();
  EXPECT_TRUE(look(*term)) << seen.back();
  fs::remove(hold_);
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  EXPECT_TRUE(look(*term)) << seen.back();
  Quit(*term);
  ASSERT_TRUE(term->WaitFor("Have a nice day!")) << term->Capture();
  EXPECT_TRUE(look(*term)) << seen.back();
}

TEST_F(CycleTest, ExeAnimationRunsInItsOwnFolderOnASecondDrive) {
  // Drive D: holds the animations: a .GL file and a self-running .EXE.
  const std::string driveD = root_ + "/DRIVED";
  fs::create_directories(driveD + "/ANIMS");
  e2e::WriteFileBytes(driveD + "/ANIMS/INTRO.GL", "GL");
  fs::copy_file(RecordingPlayer("SPIN.EXE"), driveD + "/ANIMS/SPIN.EXE");
  Setup({"--player", RecordingPlayer("GRASPRT")});
  e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF",
                      e2e::SettingsFile("D:\\ANIMS", DosName(deck_), "TAGLIST"));

  auto term = StartFdk({"FDK_DRIVES=D=" + driveD});
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  ASSERT_TRUE(term->WaitFor("SPIN.EXE")) << term->Capture();
  e2e::WriteFileBytes(hold_, "");
  term->SendKeys({"Space", "Space", "Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term->Capture();
  EXPECT_EQ(Batch(), kShowHeader +
                         "GRASPRT D:\\ANIMS\\INTRO.GL\r\nD:\\\r\nCD D:\\ANIMS\r\n"
                         "SPIN.EXE\r\nC:\\\r\nCD " +
                         DosName(deck_) + "\r\nGOTO AGAIN\r\n");
  fs::remove(hold_);

  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 2; })) << term->Capture();
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  EXPECT_EQ(Played(), (std::vector<std::string>{"GRASPRT " + deck_ + " D:\\ANIMS\\INTRO.GL",
                                                "SPIN.EXE " + driveD + "/ANIMS "}));
  // Back on C: in the shell's folder, or the restart would not have found FLIKDECK.
  EXPECT_EQ(Batch(), kResting);
  Quit(*term);
}

TEST_F(CycleTest, SpeedModeRunsTheStandInPlayerThroughExec) {
  Setup({"--samples"});
  e2e::Tmux term("exec ./FLIKDECK.EXE", deck_);
  ASSERT_TRUE(term.WaitFor("Press any key")) << term.Capture();
  term.SendKeys({"Space"});
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  term.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("INTRO.GL")) << term.Capture();
  term.SendKeys({"Down", "Enter"});  // nothing tagged: the highlighted file

  // The stand-in plays INTRO.GL's picture in the terminal and waits for a key.
  ASSERT_TRUE(e2e::Eventually([&] {
    std::string shown = term.Capture();
    // The picture in block symbols: many bytes of UTF-8, the list gone.
    return shown.find(" Tag or Choose a File ") == std::string::npos &&
           std::count_if(shown.begin(), shown.end(), [](char c) { return c & 0x80; }) > 300;
  })) << term.Capture();
  term.SendKeys({"Space"});
  ASSERT_TRUE(term.WaitFor(" Tag or Choose a File ")) << term.Capture();
  Quit(term);
}

TEST_F(CycleTest, DosPlayerRunsInDosBoxWithTheAnimationsPath) {
  E2E_NEED_TOOLS("dosbox", "nasm");
  // A .COM image named GRASPRT.EXE: it writes its command tail to TAIL.TXT
  // in the current directory and ends.
  const std::string source = root_ + "/tail.asm";
  e2e::WriteFileBytes(source, e2e::kTailToFileAsm);
  int status = 0;
  std::string out =
      e2e::Run("nasm -f bin -o '" + root_ + "/GRASPRT.EXE' '" + source + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  Setup({"--samples", "--player", root_ + "/GRASPRT.EXE"});

  auto term = StartFdk();
  ASSERT_TRUE(term->WaitFor("Main Menu")) << term->Capture();
  term->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term->WaitFor("INTRO.GL")) << term->Capture();
  term->SendKeys({"Down", "Enter"});
  const std::string tail = deck_ + "/TAIL.TXT";
  ASSERT_TRUE(e2e::Eventually([&] { return fs::exists(tail); }, 60s)) << term->Capture();
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ", 60s)) << term->Capture();
  EXPECT_EQ(e2e::ReadFileBytes(tail), " " + DosName(deck_) + "\\ANIMS\\INTRO.GL");
  Quit(*term);
}

TEST_F(CycleTest, StandInPlayerFindsDosPathsAndRefusesWhatIsNotAnArchive) {
  const std::string driveD = root_ + "/DRIVED";
  Setup({"--samples"});
  fs::create_directories(driveD);
  fs::rename(deck_ + "/ANIMS", driveD + "/ANIMS");
  const std::string good = e2e::ReadFileBytes(driveD + "/ANIMS/DEMO.GL");
  e2e::WriteFileBytes(driveD + "/ANIMS/CUT.GL", good.substr(0, 30));
  e2e::WriteFileBytes(driveD + "/ANIMS/TEXT.GL", "REM not an archive\r\n");
  fs::create_directory(driveD + "/ANIMS/DIR.GL");

  struct Case {
    std::string path;  // as the shell or a user passes it
    int exit;
    const char* says;  // on standard output when 0, else the one line on standard error
  } cases[] = {
      {"D:\\ANIMS\\DEMO.GL", 0, "Script DEMO.TXT:"},
      {"d:\\anims\\demo.gl", 0, "PUTUP"},
      {driveD + "/ANIMS/SPIN.GL", 0, "SPIN2.CLP"},
      {"D:\\ANIMS\\CUT.GL", 1, "not a GRASP archive: directory of"},
      {"D:\\ANIMS\\TEXT.GL", 1, "not a GRASP archive"},
      {"D:\\ANIMS\\DIR.GL", 1, "not a file"},
      {"D:\\ANIMS\\NONE.GL", 1, "file not found"},
      {"Q:\\DEMO.GL", 1, "file not found"},
  };
  for (const Case& c : cases) {
    std::string err = root_ + "/err";
    int status = -1;
    std::string out =
        e2e::Run("cd '" + deck_ + "'; FDK_DRIVES='D=" + driveD + "' '" + e2e::Program("flikplay") +
                     "' '" + c.path + "' </dev/null 2>'" + err + "'",
                 &status);
    std::vector<std::string> errLines = e2e::Lines(e2e::ReadFileBytes(err));
    EXPECT_EQ(status, c.exit) << c.path;
    if (c.exit == 0) {
      EXPECT_NE(out.find(c.says), std::string::npos) << c.path << ":\n" << out;
      EXPECT_EQ(out.find("Press any key"), std::string::npos) << "no terminal, no wait";
      EXPECT_TRUE(errLines.empty()) << c.path;
    } else {
      EXPECT_TRUE(out.empty()) << c.path;
      ASSERT_EQ(errLines.size(), 1u) << c.path;
      EXPECT_NE(errLines[0].find(c.says), std::string::npos) << c.path << ": " << errLines[0];
    }
  }
}

TEST_F(CycleTest, TitlePictureWaitsForAKeyAndLeavesTheTerminalAsItWas) {
  int status = -1;
  EXPECT_EQ(e2e::Run("'" + e2e::Program("flikpic") + "' </dev/null", &status), "");
  EXPECT_EQ(status, 0) << "without a terminal it ends at once";

  fs::create_directories(root_);
  e2e::Tmux term("stty -a > before; echo EARLIER TEXT; '" + e2e::Program("flikpic") +
                     "'; echo rc=$?; stty -a > after; "
                     "stty -icanon min 0 time 3; cat > left; echo checked",
                 root_);
  ASSERT_TRUE(term.WaitFor("Press any key")) << term.Capture();
  EXPECT_NE(term.Capture().find("The GRASP animation deck"), std::string::npos);
  EXPECT_EQ(term.Capture().find("EARLIER TEXT"), std::string::npos);
  term.SendKeys({"Up"});  // a key of several bytes: none of them may be left over
  ASSERT_TRUE(term.WaitFor("rc=0")) << term.Capture();
  EXPECT_EQ(term.WaitExit(), 0) << term.Capture();
  std::string shown = term.Capture();
  EXPECT_NE(shown.find("EARLIER TEXT"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Press any key"), std::string::npos) << shown;
  EXPECT_EQ(e2e::ReadFileBytes(root_ + "/left"), "") << "the rest of the key was left over";
  EXPECT_EQ(e2e::ReadFileBytes(root_ + "/before"), e2e::ReadFileBytes(root_ + "/after"));
}

}  // namespace
