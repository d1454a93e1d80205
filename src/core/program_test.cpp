/*
 * Runs the shell, or its title picture alone, against a temporary C: drive and scripted keys, then
 * checks the screens, FDK.BAT, FLIKDECK.CNF and the programs started. A case lays out files,
 * queues its keys, makes the run and reads the recorded frames afterwards. Keys are taken in the
 * order the screens ask for them, so a box that is missing or unexpected shifts the ones behind
 * it. Tests with a table of cases call Fresh for each, because files, state and frames would
 * otherwise carry over.
 */
#include "core/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/batch_file.h"
#include "core/shell_fixture.h"
#include "kit/event.h"

namespace core {
namespace {

using kit::Key;
using testing::CrLf;
using testing::ShellTest;
namespace key = kit::key;

// The resting form has no line after the shell's own, so the batch ends when the shell quits.
const std::string kResting = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n";
// The show form: when the player ends, GOTO starts the shell again with INTER, and RunShell then
// writes the resting form back before the menu.
const std::string kShowForm =
    "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT A.GL\r\nGOTO AGAIN\r\n";

std::string Settings(const std::string& anim, const std::string& shell,
                     const std::string& startup) {
  return CrLf({"Do NOT mess with this file! You'll easily crash FlikDeck...", "GL-directory....:",
               anim, "Path to FLIKDECK: ", shell, "Startup.........:", startup});
}

class ProgramTest : public ShellTest {
 protected:
  // What FDK.BAT held when the main menu first came up.
  void WatchMenu() {
    backend_.onPresent = [this](const kit::Screen& s) {
      // Only the first frame with the menu counts; a later one must not replace the snapshot.
      if (batchAtMenu_.has_value()) return;
      for (int y = 1; y <= kit::kRows; ++y) {
        if (s.RowText(y).find(" Main Menu ") != std::string::npos) {
          batchAtMenu_ = Read("FDK/FDK.BAT");
          return;
        }
      }
    };
  }
  // RunShell writes this line only when the user quits, not when it leaves for the batch, so it
  // tells the two ends apart.
  bool SaidGoodbye() const {
    const auto& said = ctx_.console.Transcript();
    return std::find(said.begin(), said.end(), "Have a nice day!") != said.end();
  }
  std::optional<std::string> batchAtMenu_;
};

TEST_F(ProgramTest, StartUpFollowsTheFirstArgument) {
  struct Case {
    std::string arg;
    bool batchThere;  // FDK.BAT holds a show form at start
    bool economy;
    bool titlePicture, warning, batchDialog;
  };
  // The argument is compared exactly: "inter" and "SPEED" are neither START nor INTER, so they run
  // in speed mode with its warning, just as no argument does. INTER alone skips the title picture,
  // and it never meets the missing-file box, as it has written FDK.BAT by then.
  const Case cases[] = {
      {"", false, false, true, true, true},      {"inter", true, false, true, true, false},
      {"SPEED", true, false, true, true, false}, {"START", true, true, true, false, false},
      {"START", false, true, true, false, true}, {"INTER", true, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("argument \"" + c.arg + "\", FDK.BAT " + (c.batchThere ? "there" : "missing"));
    Fresh();
    InstallShell();
    MakeFile("FDK/FLIKPIC.EXE");
    if (c.batchThere) MakeFile("FDK/FDK.BAT", kShowForm);
    // Fresh leaves the snapshot alone and WatchMenu keeps one that is set, so without this the
    // second case would be checked against the first case's batch file.
    batchAtMenu_.reset();
    WatchMenu();
    // Queued in the order RunShell shows the boxes: the speed warning comes before the check for
    // FDK.BAT.
    if (c.warning) backend_.Push(Key(key::kEnter));
    if (c.batchDialog) backend_.Push(Key(key::kEnter));
    backend_.Push({Key(key::kEsc), Key(key::kEnter)});  // main menu, then " Seen Enough? "

    EXPECT_EQ(RunShell(c.arg), 0);

    EXPECT_EQ(State.EconomyMode, c.economy);
    // RunShell passes the bare file name; the runner sees it completed with the current directory,
    // C:\FDK.
    EXPECT_EQ(runner_.Programs(), c.titlePicture ? std::vector<std::string>{"C:\\FDK\\FLIKPIC.EXE"}
                                                 : std::vector<std::string>{});
    if (c.titlePicture) {
      EXPECT_EQ(runner_.Tails(), std::vector<std::string>{""});
    }
    EXPECT_EQ(Dialogs(" Speed Mode ").size(), c.warning ? 1u : 0u);
    EXPECT_EQ(Dialogs(" Batchfile Not Found ").size(), c.batchDialog ? 1u : 0u);
    if (c.warning && c.batchDialog) {
      EXPECT_LT(FirstFrameWith(" Speed Mode "), FirstFrameWith(" Batchfile Not Found "));
    }
    EXPECT_TRUE(Dialogs(" Configuration Error ").empty());
    ASSERT_TRUE(batchAtMenu_.has_value());
    // "INTER" puts the batch file back at once; otherwise it stays until the end.
    EXPECT_EQ(*batchAtMenu_, c.arg == "INTER" || !c.batchThere ? kResting : kShowForm);
    int menu = FirstFrameWith(" Main Menu ");
    ASSERT_GE(menu, 0);
    // The status row is compared over its full 80 columns, so leftovers beside the text would
    // show: 29 + 19 + 32 for economy mode, 11 + 55 + 14 for speed mode.
    EXPECT_EQ(backend_.frames[menu].RowText(25),
              c.economy ? std::string(29, ' ') + "Memory Economy Mode" + std::string(32, ' ')
                        : std::string(11, ' ') +
                              "Speed Mode - Use only when free memory is not important" +
                              std::string(14, ' '));

    EXPECT_EQ(Read("FDK/FDK.BAT"), kResting);
    // No settings file was laid out, so both directories come from the start-up check. With no
    // start list and no list screen used, line seven is a single blank.
    EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings("C:\\FDK", "C:\\FDK", " "));
    EXPECT_TRUE(SaidGoodbye());
    // The mask keeps the foreground half of the attribute, which TextColor(7) set; the background
    // is left open.
    EXPECT_EQ(ctx_.console.Attr() & 0x0F, 7);
    EXPECT_EQ(ctx_.screen.Text(1, 1, 16), "Have a nice day!");
    EXPECT_EQ(ctx_.screen.At(1, 1).attr & 0x0F, 7);
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_TRUE(State.FileFailures.empty());
  }
}

TEST_F(ProgramTest, TitlePictureOnlyWhenThereAndItsFailureReported) {
  struct Case {
    bool there;
    dos::Error answer;
    bool dialog;
  };
  // A failure is only possible when the file is there, since ShowTitlePicture returns before Exec
  // without it.
  const Case cases[] = {
      {false, dos::kOk, false}, {true, dos::kOk, false}, {true, dos::kNotEnoughMemory, true}};
  for (const auto& c : cases) {
    Fresh();
    if (c.there) MakeFile("FDK/FLIKPIC.EXE");
    runner_.answer = c.answer;
    // The error box waits for a key, so one is queued just for the failing case.
    if (c.dialog) backend_.Push(Key(key::kEnter));
    ShowTitlePicture();
    EXPECT_EQ(runner_.Programs().size(), c.there ? 1u : 0u);
    auto boxes = Dialogs(" Dos Error! ");
    ASSERT_EQ(boxes.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      ExpectBoxLines(
          boxes[0],
          {" ", "   Morg Says: ", "", " Not enough memory. Start again using FDK.BAT", " "},
          "Proceed");
    }
  }
}

TEST_F(ProgramTest, MainMenuEntriesPlaceAndHighlight) {
  struct Case {
    std::string startup;
    std::vector<kit::Event> beforeMenu;  // leaves the start list screen
    int highlighted;
    const char* startScreen;  // a text the start list screen shows
  };
  // Only the exact texts TAGLIST and DIRLIST open a start list. A trailing blank or lower case
  // goes straight to the menu, so those cases queue no key for a list. The menu starts on entry 3
  // while the tag list flag is set, and on 2 otherwise.
  const Case cases[] = {
      {" ", {}, 2, nullptr},
      {"TAGLIST", {Key(key::kEsc)}, 3, " Tag or Choose a File "},
      {"DIRLIST", {Key(key::kEsc)}, 2, nullptr},
      {"DIRLIST ", {}, 2, nullptr},
      {"dirlist", {}, 2, nullptr},
  };
  const std::vector<std::string> entries = {"",
                                            " List and View .GL with Directories ",
                                            " List, Tag and View .GL  ",
                                            " DELETE one or more files ",
                                            " Configuration",
                                            "",
                                            " Quit",
                                            ""};
  for (const auto& c : cases) {
    SCOPED_TRACE("Startup \"" + c.startup + "\"");
    Fresh();
    InstallShell();
    MakeFile("FDK/FDK.BAT", kResting);
    MakeFile("FDK/FLIKDECK.CNF", Settings("C:\\FDK", "C:\\FDK", c.startup));
    for (const auto& e : c.beforeMenu) backend_.Push(e);
    backend_.Push({Key(key::kEsc), Key(key::kEnter)});
    EXPECT_EQ(RunShell("START"), 0);

    int menu = FirstFrameWith(" Main Menu ");
    ASSERT_GE(menu, 0);
    const kit::Screen& s = backend_.frames[menu];
    auto rows = testing::BoxRows(s, " Main Menu ");
    ASSERT_EQ(rows.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      // The box pads its entries to a common width, so trailing blanks are left out of the
      // comparison.
      EXPECT_EQ(testing::TrimRight(rows[i]), testing::TrimRight(entries[i])) << "entry " << i + 1;
    }
    // Where the box stands: centred, within one cell.
    int top = 0, left = 0, right = 0;
    for (int y = 1; y <= kit::kRows && !top; ++y) {
      size_t p = s.RowText(y).find(" Main Menu ");
      if (p == std::string::npos) continue;
      top = y;
      std::string row = s.RowText(y);
      // find and rfind count from 0 and screen columns from 1, hence the added 1. Searching
      // outward from the title finds this box's own corners.
      left = int(row.rfind(char(kit::FrameStyle(1).tl), p)) + 1;
      right = int(row.find(char(kit::FrameStyle(1).tr), p)) + 1;
    }
    // The longest entry has 36 characters with its blanks, and the two frame columns make 38.
    EXPECT_EQ(right - left + 1, 38);  // the longest entry and the frame
    EXPECT_LE(std::abs((left - 1) - (80 - right)), 1);
    // Eight entries and two frame rows make a height of 10. That leaves 15 of the 25 rows, which
    // can only split into 7 and 8, so a difference of one is allowed.
    int bottom = top + int(entries.size()) + 1;
    EXPECT_LE(std::abs((top - 1) - (25 - bottom)), 1);
    // The highlighted entry alone has its own colour.
    uint8_t bar = s.At(left + 2, top + c.highlighted).attr;
    // Entries 1, 6 and 8 are empty separators, which still count as positions but have no letter
    // to sample.
    for (int n : {2, 3, 4, 5, 7}) {
      if (n == c.highlighted) continue;
      EXPECT_NE(s.At(left + 2, top + n).attr, bar) << "entry " << n;
    }
    EXPECT_EQ(Dialogs(" Seen Enough? ").size(), 1u);
    EXPECT_TRUE(backend_.Exhausted());  // a start list screen took its key, or none opened
    EXPECT_EQ(backend_.Overruns(), 0);
    if (c.startScreen) {
      int list = FirstFrameWith(c.startScreen);
      ASSERT_GE(list, 0);
      EXPECT_LT(list, menu);
    }
  }
}

TEST_F(ProgramTest, MenuDispatchAndTheListScreenUsedLast) {
  struct Case {
    const char* name;
    std::vector<kit::Event> keys;
    const char* line7;
    const char* seen;  // a text the dispatched screen shows
  };
  // Each script ends by leaving the menu with Esc and confirming. The menu opens on entry 2, so
  // one Down reaches the tag list and three reach the configuration. Four reach Quit at 7, because
  // the bar skips the separator at 6. Line seven names the list opened last, as its flag stays set
  // after the screen closes; the configuration form and Quit set neither flag.
  const Case cases[] = {
      {"directory browser",
       {Key(key::kEnter), Key(key::kEsc), Key(key::kEsc), Key(key::kEnter)},
       "DIRLIST",
       nullptr},
      {"tag list",
       {Key(key::kDown), Key(key::kEnter), Key(key::kEsc), Key(key::kEsc), Key(key::kEnter)},
       "TAGLIST",
       " Tag or Choose a File "},
      {"configuration",
       {Key(key::kDown), Key(key::kDown), Key(key::kDown), Key(key::kEnter), Key(key::kEsc),
        Key(key::kEsc), Key(key::kEnter)},
       " ",
       " Press Tab to change fields. F10 to finish. "},
      {"quit, then back to the menu, then Esc and quit",
       {Key(key::kDown), Key(key::kDown), Key(key::kDown), Key(key::kDown), Key(key::kEnter),
        Key('n'), Key(key::kEsc), Key('y')},
       " ",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    InstallShell();
    MakeFile("FDK/A.GL");
    MakeFile("FDK/FDK.BAT", kResting);
    MakeFile("FDK/FLIKDECK.CNF", Settings("C:\\FDK", "C:\\FDK", " "));
    for (const auto& e : c.keys) backend_.Push(e);
    EXPECT_EQ(RunShell("START"), 0);
    EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings("C:\\FDK", "C:\\FDK", c.line7));
    if (c.seen) {
      EXPECT_GE(FirstFrameWith(c.seen), 0);
    }
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_EQ(backend_.Overruns(), 0);
    EXPECT_TRUE(SaidGoodbye());
  }
  // The last case asked twice.
  EXPECT_EQ(Dialogs(" Seen Enough? ").size(), 2u);
}

TEST_F(ProgramTest, StartListThatWritesTheBatchFileEndsTheProgram) {
  InstallShell();
  MakeFile("ANIMS/A.GL");
  MakeFile("ANIMS/B.GL");
  MakeFile("FDK/FDK.BAT", kResting);
  MakeFile("FDK/FLIKDECK.CNF", Settings("C:\\ANIMS", "C:\\FDK", "TAGLIST"));
  // Picking a file in the start list sets LeaveForBatch, so RunShell skips the menu loop and no
  // keys for quitting are needed.
  backend_.Push(Key(key::kEnter));  // the highlighted file
  EXPECT_EQ(RunShell("START"), 0);

  EXPECT_EQ(FirstFrameWith(" Main Menu "), -1);
  // The show form must survive the end of the run: this way out does not call WriteStartBatch,
  // which would wipe the animation just chosen.
  EXPECT_EQ(Read("FDK/FDK.BAT"),
            "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT C:\\ANIMS\\A.GL\r\nGOTO AGAIN\r\n");
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings("C:\\ANIMS", "C:\\FDK", "TAGLIST"));
  EXPECT_FALSE(SaidGoodbye());
  EXPECT_EQ(ctx_.screen.RowText(25),
            std::string(29, ' ') + "Memory Economy Mode" + std::string(32, ' '));
  // ClrScr has removed the list screen, and only the title and status are drawn again.
  EXPECT_EQ(ctx_.screen.RowText(2), std::string(80, ' '));
}

TEST_F(ProgramTest, FirstStartWritesTheSettingsFile) {
  InstallShell();
  backend_.Push({Key(key::kEnter), Key(key::kEnter), Key(key::kEsc), Key(key::kEnter)});
  std::optional<std::string> atMenu;
  backend_.onPresent = [&](const kit::Screen& s) {
    if (!atMenu && testing::BoxRows(s, " Main Menu ").size() > 0) atMenu = Read("FDK/FLIKDECK.CNF");
  };
  EXPECT_EQ(RunShell(""), 0);
  ASSERT_TRUE(atMenu.has_value());
  // ReadSettings creates the file with empty directories before the check runs. The check changes
  // only the state, so the found paths reach the file when the user quits.
  EXPECT_EQ(*atMenu, Settings("", "", " "));
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings("C:\\FDK", "C:\\FDK", " "));
}

// Both ends, with a file that cannot be read or written: the boxes come
// before the end, and the exit code tells the caller.
TEST_F(ProgramTest, AFailedReadOrWriteEndsWithExitCodeOne) {
  struct Case {
    const char* name;
    const char* arg;
    bool batchReadOnly;
    // A folder passes the existence test, so ReadSettings tries to open it instead of creating a
    // new file.
    bool settingsFolder;  // a folder of that name: it exists, but cannot be read
    std::vector<kit::Event> keys;
    int boxes;
    int code;
  } cases[] = {
      {"quit, all saved", "INTER", false, false, {Key(key::kEsc), Key('y')}, 0, 0},
      // INTER's resting form fails at once, then again on quitting.
      {"quit, FDK.BAT read-only",
       "INTER",
       true,
       false,
       {Key('p'), Key(key::kEsc), Key('y'), Key('p')},
       2,
       1},
      // The tag list writes its show form and the shell leaves for the batch.
      {"leave for the batch, FLIKDECK.CNF unreadable",
       "START",
       false,
       true,
       {Key('p'), Key(key::kDown), Key(key::kEnter), Key(key::kEnter)},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    InstallShell();
    MakeFile("FDK/A.GL");
    MakeFile("FDK/FDK.BAT", kShowForm, c.batchReadOnly ? 0444 : 0644);
    if (c.settingsFolder) {
      MakeDir("FDK/FLIKDECK.CNF");
    } else {
      MakeFile("FDK/FLIKDECK.CNF", Settings("C:\\FDK", "C:\\FDK", " "));
    }
    Script(c.keys);

    EXPECT_EQ(RunShell(c.arg), c.code);

    EXPECT_EQ(static_cast<int>(Dialogs(" File Error ").size()), c.boxes);
    // Each failure is both shown and noted, and the noted ones alone decide the exit code.
    EXPECT_EQ(static_cast<int>(State.FileFailures.size()), c.boxes);
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_EQ(backend_.Overruns(), 0);
    if (c.settingsFolder) {
      EXPECT_TRUE(State.LeaveForBatch);
      EXPECT_TRUE(std::filesystem::is_directory(Host("FDK/FLIKDECK.CNF")));
    }
  }
}

}  // namespace
}  // namespace core
