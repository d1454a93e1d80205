/*
 * Runs the start-up check of the two configured directories on a temporary C: drive. Each table
 * row makes files, sets both paths in the shared State, queues one key per expected dialog and
 * calls CheckSettingsPaths. Afterwards the recorded boxes, the beeps, the paths and the startup
 * list are compared with the row. The keys must be queued before the call, because each dialog
 * takes one to close. A second test calls ShowConfigError alone and looks at the status line too.
 */
#include "config/check.h"

#include <gtest/gtest.h>

#include "core/shell_fixture.h"
#include "kit/event.h"

namespace config {
namespace {

using core::State;
using core::testing::ShellTest;
using Lines = std::vector<std::string>;

class CheckTest : public ShellTest {};

const std::string kReset = " Resetting path to current directory.";

TEST_F(CheckTest, ReportsAndResetsTheDirectories) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // below the temporary folder (C:\)
    // Empty stands for a setting not made yet, which the check fills with the current directory
    // without a dialog.
    std::string animDir, shellDir;
    // Three at most: one for the animation directory, one from the else-if chain on the shell
    // directory, and one for the player, in that order.
    std::vector<Lines> dialogs;  // the three lines of each dialog, in order
    std::string animAfter, shellAfter;
    // Every report empties the startup list, so this is true exactly in the rows without dialogs.
    bool startupKept;
  };
  // 73 characters long. The dialog line keeps 60 in all, 11 of them for ` Path was: `, so 49 of
  // the path remain visible.
  const std::string longPath = "C:\\" + std::string(70, 'L');
  // The rows count on C:\FDK as the current directory: it is what a reset path becomes, and a
  // shell directory passes in silence only when it is exactly that string.
  const Case cases[] = {
      {"first start, everything in place",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE"},
       "",
       "",
       {},
       "C:\\FDK",
       "C:\\FDK",
       true},
      {"animation directory missing",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE"},
       "C:\\NOPE",
       "C:\\FDK",
       {{" Path to .GL animations invalid. ", " Path was: C:\\NOPE", kReset}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"shell directory missing: the player is looked for in the current directory",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE", "ANIMS/A.GL"},
       "C:\\ANIMS",
       "C:\\GONE",
       {{" Path to FLIKDECK invalid. ", " Path was: C:\\GONE", kReset}},
       "C:\\ANIMS",
       "C:\\FDK",
       false},
      {"shell directory without the shell",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE", "OTHER/GRASPRT.EXE"},
       "C:\\FDK",
       "C:\\OTHER",
       {{" FLIKDECK.EXE was not found in the directory: ", " C:\\OTHER", kReset}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"started from another directory: the player is looked for in the shell directory",
       {"OTHER/FLIKDECK.EXE", "OTHER/GRASPRT.EXE"},
       "C:\\FDK",
       "C:\\OTHER",
       {{" You started FlikDeck from another directory than: ", " C:\\OTHER",
         " This will cause errors. Restart or reconfigure."}},
       "C:\\FDK",
       "C:\\OTHER",
       false},
      {"player missing: reported, nothing reset",
       {"FDK/FLIKDECK.EXE"},
       "C:\\FDK",
       "C:\\FDK",
       {{" GRASPRT.EXE was not found in the directory ", " C:\\FDK",
         " Copy GRASPRT.EXE to this directory or reconfigure."}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"three dialogs in order; a lower-case shell directory differs",
       {"FDK/FLIKDECK.EXE"},
       "C:\\NOPE",
       "c:\\fdk",
       {{" Path to .GL animations invalid. ", " Path was: C:\\NOPE", kReset},
        {" You started FlikDeck from another directory than: ", " c:\\fdk",
         " This will cause errors. Restart or reconfigure."},
        {" GRASPRT.EXE was not found in the directory ", " c:\\fdk",
         " Copy GRASPRT.EXE to this directory or reconfigure."}},
       "C:\\FDK",
       "c:\\fdk",
       false},
      {"long paths are cut in the dialog only",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE"},
       longPath,
       "C:\\FDK",
       {{" Path to .GL animations invalid. ", (" Path was: " + longPath).substr(0, 60), kReset}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"an existing file or a matching pattern passes as animation directory",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE", "ANIMS/A.GL"},
       "C:\\ANIMS\\*.GL",
       "C:\\FDK",
       {},
       "C:\\ANIMS\\*.GL",
       "C:\\FDK",
       true},
      {"a trailing backslash finds nothing",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE", "ANIMS/A.GL"},
       "C:\\ANIMS\\",
       "C:\\FDK",
       {{" Path to .GL animations invalid. ", " Path was: C:\\ANIMS\\", kReset}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"a drive root as animation directory is usable",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE"},
       "C:\\",
       "C:\\FDK",
       {},
       "C:\\",
       "C:\\FDK",
       true},
      {"the root of a drive that is not there is not",
       {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE"},
       "Q:\\",
       "C:\\FDK",
       {{" Path to .GL animations invalid. ", " Path was: Q:\\", kReset}},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"a shell in a drive's root is usable",
       {"FLIKDECK.EXE", "GRASPRT.EXE"},
       "C:\\FDK",
       "C:\\",
       {{" You started FlikDeck from another directory than: ", " C:\\",
         " This will cause errors. Restart or reconfigure."}},
       "C:\\FDK",
       "C:\\",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    for (const auto& f : c.files) MakeFile(f);
    State.AnimDir = c.animDir;
    State.ShellDir = c.shellDir;
    // Gives the list something to lose, since an empty one could not show whether a report cleared
    // it.
    State.StartupList = "TAGLIST";
    // One Enter for each expected dialog; the Exhausted check below then fails if one was left
    // unread.
    for (size_t i = 0; i < c.dialogs.size(); ++i) backend_.Push(kit::Key(kit::key::kEnter));

    CheckSettingsPaths();

    auto boxes = Dialogs(" Configuration Error ");
    // Must stop the test on a mismatch, since the loop indexes c.dialogs by the number of boxes.
    ASSERT_EQ(boxes.size(), c.dialogs.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      // ShowConfigError puts a single space before the three texts and an empty line after them.
      Lines lines = {" "};
      lines.insert(lines.end(), c.dialogs[i].begin(), c.dialogs[i].end());
      lines.push_back("");
      ExpectBoxLines(boxes[i], lines, "Proceed");
    }
    EXPECT_EQ(ErrorBeeps(), int(c.dialogs.size()));
    EXPECT_EQ(State.AnimDir.str(), c.animAfter);
    EXPECT_EQ(State.ShellDir.str(), c.shellAfter);
    EXPECT_EQ(State.StartupList.str(), c.startupKept ? "TAGLIST" : "");
    EXPECT_TRUE(backend_.Exhausted());
  }
}

TEST_F(CheckTest, ErrorDialogSetsTheKeysText) {
  // Starts from another status text, so that the check below proves it was replaced.
  State.StatusText = "Speed Mode - Use only when free memory is not important";
  State.ConfigErrorText[0] = " one";
  State.ConfigErrorText[1] = " two";
  State.ConfigErrorText[2] = " three";
  // A capital P where the keys text names the small letter, so the dialog is tried with the other
  // case.
  backend_.Push(kit::Key('P'));
  ShowConfigError();
  EXPECT_EQ(State.StatusText.str(), "Keys: Enter, Esc or 'p'= Return");
  ASSERT_FALSE(backend_.frames.empty());
  // 31 is the length of the expected text, so the frame is read over exactly its width.
  EXPECT_EQ(backend_.frames.back().Text(24, 25, 31), "Keys: Enter, Esc or 'p'= Return");
  auto boxes = Dialogs(" Configuration Error ");
  ASSERT_EQ(boxes.size(), 1u);
  ExpectBoxLines(boxes[0], {" ", " one", " two", " three", ""}, "Proceed");
  EXPECT_EQ(ErrorBeeps(), 1);
}

}  // namespace
}  // namespace config
