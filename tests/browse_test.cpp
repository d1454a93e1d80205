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
