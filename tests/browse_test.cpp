// The list screens in the real program, in a real terminal: tagging and
// showing in Speed Mode, then deleting with confirmation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "deck.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BrowseEndToEnd : public e2e::DeckTest {
 protected:
  BrowseEndToEnd() : DeckTest("fdk-browse") {}
};

TEST_F(BrowseEndToEnd, TaggedFilesPlayInNameOrderThenOneIsDeleted) {
  ASSERT_TRUE(fs::exists(e2e::Program("flikdeck")));

  // A FlikDeck directory with a player that only records what it was given.
  std::string deck = MakeDeck("DECK");
  RecordingPlayer("DECK/GRASPRT.EXE");
  for (const char* name : {"A.GL", "B.GL", "C.GL"}) e2e::WriteFileBytes(deck + "/" + name, "GL");
  // Both directories empty: the start-up check takes the current one for both.
  e2e::WriteFileBytes(deck + "/FLIKDECK.CNF", e2e::SettingsFile("", "", " "));
  e2e::WriteFileBytes(deck + "/FDK.BAT", e2e::kResting);

  e2e::Tmux term("exec ./FLIKDECK.EXE", deck);
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();

  // Tag B.GL, then A.GL; Enter plays them in name order.
  term.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
  ASSERT_TRUE(term.WaitFor("C.GL")) << term.Capture();
  term.SendKeys({"Down", "Space", "Up", "Up", "Space", "Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() >= 2; })) << term.Capture();
  ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
  std::vector<std::string> played = Played();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_TRUE(played[0].ends_with("\\DECK\\A.GL")) << played[0];
  EXPECT_TRUE(played[1].ends_with("\\DECK\\B.GL")) << played[1];

  // Back in the menu, the tag list's entry is highlighted: one down is DELETE.
  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  term.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Choose a file to DELETE")) << term.Capture();
  ASSERT_TRUE(term.WaitFor("C.GL")) << term.Capture();
  term.SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Really DELETE C.GL ?")) << term.Capture();
  term.SendKeys({"d"});
  EXPECT_TRUE(e2e::Eventually([&] { return !fs::exists(deck + "/C.GL"); })) << term.Capture();
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  EXPECT_TRUE(fs::exists(deck + "/A.GL"));
  EXPECT_TRUE(fs::exists(deck + "/B.GL"));

  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
  term.SendKeys({"y"});
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(Played().size(), 2u);
}

// A folder prefix of its own: the DOS alias of a temporary folder (FDK-BR~1)
// must not depend on what the other test's folder is called.
class HandOverEndToEnd : public e2e::DeckTest {
 protected:
  HandOverEndToEnd() : DeckTest("fdk-handover") {}
};

// While the player runs in Speed Mode it finds the screen as the shell drew
// it: title bar, the yellow notice on row 2 and the status line, in colour,
// in the same place as the shell's own drawing (centred in a larger terminal).
TEST_F(HandOverEndToEnd, ThePlayerGetsTheScreenAsTheShellDrewIt) {
  struct Size {
    int cols, rows, left, top;
  };
  for (const Size& size : {Size{80, 25, 0, 0}, Size{100, 31, 10, 3}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    fs::remove(log_);
    std::string deck = MakeDeck("DECK" + std::to_string(size.cols));
    RecordingPlayer("DECK" + std::to_string(size.cols) + "/GRASPRT.EXE");
    e2e::WriteFileBytes(deck + "/A.GL", "GL");
    e2e::WriteFileBytes(deck + "/FLIKDECK.CNF", e2e::SettingsFile("", "", "TAGLIST"));
    e2e::WriteFileBytes(deck + "/FDK.BAT", e2e::kResting);
    e2e::WriteFileBytes(hold_, "");  // the player waits until the screen was read

    e2e::Tmux term("exec ./FLIKDECK.EXE", deck, size.cols, size.rows);
    ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
    term.SendKeys({"Enter"});
    ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
    term.SendKeys({"Enter"});
    ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term.Capture();
    ASSERT_TRUE(term.WaitFor("About to show")) << term.Capture();

    auto rows = e2e::ParseCapture(term.CaptureWithEscapes());
    ASSERT_GE(rows.size(), size_t(size.rows));
    // A cell of the 80x25 area, from 1; trailing blanks do not come back
    // from tmux, so the cells read are not blank.
    auto at = [&](int x, int y) -> const e2e::PaneCell* {
      const auto& row = rows[size_t(size.top + y - 1)];
      size_t i = size_t(size.left + x - 1);
      return i < row.size() ? &row[i] : nullptr;
    };
    auto text = [&](int x, int y, size_t n) {
      std::string out;
      for (size_t i = 0; i < n; ++i) {
        if (const e2e::PaneCell* c = at(x + int(i), y)) out += c->glyph;
      }
      return out;
    };
    const std::string status = "Speed Mode - Use only when free memory is not important";
    const std::string shown =
        "About to show " + Played()[0].substr(Played()[0].rfind(' ') + 1) + "......";
    EXPECT_EQ(text(1, 1, 12), "FlikDeck 2.1") << term.Capture();
    EXPECT_EQ(text(1, 2, shown.size()), shown) << term.Capture();
    EXPECT_EQ(text(12, 25, status.size()), status) << term.Capture();
    struct Expect {
      int x, y, fg, bg;  // terminal colours: PC blue (1) is ANSI 4, PC yellow (14) is 11
    } cells[] = {
        {1, 1, 11, 4},  {12, 1, 11, 4},   // the title bar
        {1, 2, 11, 0},  {14, 2, 11, 0},   // the notice
        {1, 25, 11, 4}, {12, 25, 15, 4},  // the status line
    };
    for (const auto& e : cells) {
      SCOPED_TRACE("cell " + std::to_string(e.x) + "," + std::to_string(e.y));
      const e2e::PaneCell* c = at(e.x, e.y);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->fg, e.fg);
      EXPECT_EQ(c->bg, e.bg);
    }

    fs::remove(hold_);
    ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
    term.SendKeys({"y"});
    EXPECT_EQ(term.WaitExit(), 0);
    // The screen drawn for the player is gone: the last words stand alone.
    std::vector<std::string> after = term.Rows();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], "Have a nice day!") << term.Capture();
    EXPECT_EQ(term.Capture().find("About to show"), std::string::npos) << term.Capture();
  }
}

// Long host names keep their short names while files come and go, in one
// run and in the next; each delete removes the file that was confirmed.
TEST_F(BrowseEndToEnd, DeletesTheConfirmedFilesWhileOthersComeAndGo) {
  std::string deck = MakeDeck("DECK");
  RecordingPlayer("DECK/GRASPRT.EXE");
  for (const char* name : {"longname1.gl", "longname2.gl", "longname3.gl"}) {
    e2e::WriteFileBytes(deck + "/" + name, name);
  }
  e2e::WriteFileBytes(deck + "/FLIKDECK.CNF", e2e::SettingsFile("", "", " "));
  e2e::WriteFileBytes(deck + "/FDK.BAT", e2e::kResting);
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + root_ + "/state"};

  {
    e2e::Tmux term("exec ./FLIKDECK.EXE", deck, 80, 25, env);
    ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
    term.SendKeys({"Enter"});
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    term.SendKeys({"Down", "Down", "Enter"});
    ASSERT_TRUE(term.WaitFor("Choose a file to DELETE")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("LONGNA~3.GL")) << term.Capture();
    // FLIKDECK.EXE and GRASPRT.EXE stand first.
    term.SendKeys({"Down", "Down", "Space", "Space", "Enter"});
    ASSERT_TRUE(term.WaitFor("Really DELETE LONGNA~1.GL ?")) << term.Capture();
    term.SendKeys({"d"});
    ASSERT_TRUE(term.WaitFor("Really DELETE LONGNA~2.GL ?")) << term.Capture();
    term.SendKeys({"d"});
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    EXPECT_FALSE(term.Capture().find("Delete Failed") != std::string::npos);
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
    term.SendKeys({"y"});
    EXPECT_EQ(term.WaitExit(), 0);
  }
  EXPECT_FALSE(fs::exists(deck + "/longname1.gl"));
  EXPECT_FALSE(fs::exists(deck + "/longname2.gl"));
  EXPECT_TRUE(fs::exists(deck + "/longname3.gl"));
  EXPECT_TRUE(fs::exists(root_ + "/state/flikdeck/aliases.db"));
  // Between the runs another program adds a file that sorts before the rest.
  e2e::WriteFileBytes(deck + "/longname0.gl", "longname0.gl");

  // The next run: longname3.gl is still LONGNA~3.GL; the newcomer took the
  // smallest free number. Deleting LONGNA~3.GL removes longname3.gl.
  e2e::Tmux term("exec ./FLIKDECK.EXE", deck, 80, 25, env);
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  term.SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("LONGNA~3.GL")) << term.Capture();
  std::string listed = term.Capture();
  EXPECT_NE(listed.find("LONGNA~1.GL"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("LONGNA~2.GL"), std::string::npos) << listed;
  term.SendKeys({"End", "Enter"});
  ASSERT_TRUE(term.WaitFor("Really DELETE LONGNA~3.GL ?")) << term.Capture();
  term.SendKeys({"d"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  EXPECT_FALSE(fs::exists(deck + "/longname3.gl"));
  EXPECT_TRUE(fs::exists(deck + "/longname0.gl"));
  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
  term.SendKeys({"y"});
  EXPECT_EQ(term.WaitExit(), 0);
}

}  // namespace
