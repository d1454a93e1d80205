/*
 * These tests drive the configuration form with keys queued in advance, then judge it by what it
 * leaves behind: the recorded frames, the directories in State, the settings file, the error
 * dialogs and the beeps. A test installs the files it needs, sets both directories, queues its
 * keys and only then calls RunConfigurationForm, which takes all its input from that queue. One
 * test pins the layout and colours of the box, a table covers accepted and refused values, and the
 * rest cover the refusal texts and the check that follows the form.
 */
#include "config/form.h"

#include <gtest/gtest.h>

#include "core/shell_fixture.h"
#include "kit/event.h"

namespace config {
namespace {

using core::State;
using core::testing::CrLf;
using core::testing::ShellTest;
using kit::Key;
namespace key = kit::key;

class FormTest : public ShellTest {
 protected:
  // Builds the expected settings file as three pairs of a label line and a value line. The third
  // value is a single blank in all the cases here, so only the two directories vary.
  std::string Settings(const std::string& anim, const std::string& shell) const {
    return CrLf({"Do NOT mess with this file! You'll easily crash FlikDeck...",
                 "GL-directory....:", anim, "Path to FLIKDECK: ", shell, "Startup.........:", " "});
  }
};

TEST_F(FormTest, BoxFieldsAndHelpLine) {
  InstallShell();
  State.AnimDir = "C:\\FDK";
  State.ShellDir = "C:\\FDK";
  // A known character and colour under the box make the shadow measurable: a shadowed cell still
  // holds 0xB0, but its attribute goes from 0x0F to 0x07.
  ctx_.screen.Fill(0x0F, 0xB0);
  // Typed in lower case on purpose, so that the last frame can show the change to upper case. Tab
  // then moves to the second field and Esc leaves the form.
  backend_.Type("c:\\x");
  Script({Key(key::kTab), Key(key::kEsc)});
  RunConfigurationForm();
  ASSERT_GE(backend_.frames.size(), 2u);

  const kit::Screen& s = backend_.frames.front();  // first field focused
  const kit::FrameChars fc = kit::FrameStyle(1);
  // The corners put the frame on columns 8 to 73 and rows 8 to 17, which is 66 cells wide and 10
  // high.
  EXPECT_EQ(s.At(8, 8), (kit::Cell{fc.tl, 0x4F}));
  EXPECT_EQ(s.At(73, 8), (kit::Cell{fc.tr, 0x4F}));
  EXPECT_EQ(s.At(8, 17), (kit::Cell{fc.bl, 0x4F}));
  EXPECT_EQ(s.At(73, 17), (kit::Cell{fc.br, 0x4F}));
  EXPECT_EQ(s.At(10, 13), (kit::Cell{' ', 0x4F}));
  // The drop shadow recolours the background and keeps its characters.
  for (int y = 9; y <= 17; ++y) {
    // The shadow lies two columns to the right and one row down: columns 74 and 75 beside the box,
    // then row 18 from column 10 to 75.
    EXPECT_EQ(s.At(74, y), (kit::Cell{0xB0, 0x07})) << y;
    EXPECT_EQ(s.At(75, y), (kit::Cell{0xB0, 0x07})) << y;
  }
  for (int x = 10; x <= 75; ++x) EXPECT_EQ(s.At(x, 18), (kit::Cell{0xB0, 0x07})) << x;
  // These three cells touch the shadow from outside. Their unchanged 0x0F proves that it starts
  // and ends exactly where the loops above say.
  EXPECT_EQ(s.At(9, 18), (kit::Cell{0xB0, 0x0F}));
  EXPECT_EQ(s.At(76, 9), (kit::Cell{0xB0, 0x0F}));
  EXPECT_EQ(s.At(74, 8), (kit::Cell{0xB0, 0x0F}));

  const std::string help = " Press Tab to change fields. F10 to finish. ";
  // The help text is written into the bottom border itself, row 17. Its 44 characters fill columns
  // 18 to 61.
  EXPECT_EQ(s.Text(18, 17, int(help.size())), help);
  for (int x = 18; x < 18 + int(help.size()); ++x) EXPECT_EQ(s.At(x, 17).attr, 0x4F);

  EXPECT_EQ(s.Text(12, 9, 20), "Current path to .GL:");
  EXPECT_EQ(s.Text(12, 11, 20), "Path to FlikDeck.. :");
  // The field is 40 columns wide: six characters of path and 34 blanks, which must be painted as
  // part of the field.
  EXPECT_EQ(s.Text(33, 9, 40), "C:\\FDK" + std::string(34, ' '));
  EXPECT_EQ(s.At(33, 9).attr, 0x1F);   // focused text area
  EXPECT_EQ(s.At(33, 11).attr, 0x30);  // the other one
  EXPECT_EQ(s.At(12, 9).attr, 0x4F);
  EXPECT_EQ(s.At(12, 11).attr, 0x4E);
  const std::string hint1 = "Enter new path to your .GL and .EXE animations";
  EXPECT_EQ(s.Text(12, 15, int(hint1.size())), hint1);

  const kit::Screen& t = backend_.frames.back();  // after Tab
  // The fifth character matters. Had the typing merely overwritten the old value, C:\FDK would now
  // read C:\XDK; the blank shows that the first key erased it.
  EXPECT_EQ(t.Text(33, 9, 5), "C:\\X ");          // upper case once the focus has gone
  const std::string hint2 = "Enter path to FlikDeck. Blank for current directory.";
  EXPECT_EQ(t.Text(12, 15, int(hint2.size())), hint2);
  EXPECT_EQ(t.At(33, 11).attr, 0x1F);
}

// Each row runs the form once from a fresh start. A refused field keeps its old value, and one
// refusal is enough to prevent saving, even when the other field was accepted and has already
// changed State.
TEST_F(FormTest, ValidatesSavesAndChecks) {
  struct Case {
    const char* name;
    std::string anim, shell;  // values before the form
    // Sent as they stand. A row fills either this or the typed texts, since typed texts bring
    // their own Tab and F10.
    std::vector<kit::Event> keys;
    std::string typed1, typed2;         // typed into the fields (first key erases), "" for none
    std::vector<std::string> refusals;  // line 1 of each refusal dialog, in order
    std::string animAfter, shellAfter;
    bool saved;  // settings written and SuccessBeep
  };
  const Case cases[] = {
      {"both fields blank: the current directory",
       "",
       "",
       {Key(key::kF10)},
       "",
       "",
       {},
       "C:\\FDK",
       "C:\\FDK",
       true},
      {"lower case is stored upper case",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "c:\\anims",
       "",
       {},
       "C:\\ANIMS",
       "C:\\FDK",
       true},
      {"a field of blanks is refused",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "   ",
       "",
       {" You entered:    "},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"a trailing backslash is refused",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "C:\\ANIMS\\",
       "",
       {" You entered: C:\\ANIMS\\"},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"both refused: two dialogs, then the old values",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "C:\\NOPE1",
       "C:\\NOPE2",
       {" You entered: C:\\NOPE1", " You entered: C:\\NOPE2"},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"one refused, the other taken at once",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "C:\\ANIMS",
       "C:\\NOPE",
       {" You entered: C:\\NOPE"},
       "C:\\ANIMS",
       "C:\\FDK",
       false},
      {"an existing file or pattern is accepted",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "C:\\ANIMS\\*.GL",
       "",
       {},
       "C:\\ANIMS\\*.GL",
       "C:\\FDK",
       true},
      // DOS finds no entry for a root, but it is a directory like any other.
      {"a drive root is accepted",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "c:\\",
       "",
       {},
       "C:\\",
       "C:\\FDK",
       true},
      {"the root of a drive that is not there is refused",
       "C:\\FDK",
       "C:\\FDK",
       {},
       "Q:\\",
       "",
       {" You entered: Q:\\"},
       "C:\\FDK",
       "C:\\FDK",
       false},
      {"Esc takes nothing",
       "C:\\FDK",
       "C:\\FDK",
       {Key('C'), Key(':'), Key('\\'), Key('A'), Key(key::kEsc)},
       "",
       "",
       {},
       "C:\\FDK",
       "C:\\FDK",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture object, so each must start anew: a FLIKDECK.CNF left by an
    // earlier row would spoil the Exists check below.
    Fresh();
    InstallShell();
    MakeFile("ANIMS/A.GL");
    State.AnimDir = c.anim;
    State.ShellDir = c.shell;
    // With an empty typed2 the second field is still visited but receives no key, so it keeps its
    // old value, as in the row that stores C:\ANIMS beside C:\FDK.
    if (!c.typed1.empty() || !c.typed2.empty()) {
      backend_.Type(c.typed1);
      backend_.Push(Key(key::kTab));
      backend_.Type(c.typed2);
      backend_.Push(Key(key::kF10));
    }
    Script(c.keys);
    // The dialogs are dismissed; a refused pass shows the form again, left with Esc.
    for (size_t i = 0; i < c.refusals.size(); ++i) backend_.Push(Key(key::kEnter));
    // One Esc is enough however many fields were refused, because the dialogs come one after
    // another before the form is shown again.
    if (!c.refusals.empty()) backend_.Push(Key(key::kEsc));

    RunConfigurationForm();

    auto boxes = Dialogs(" Configuration Error ");
    // The sizes must agree before the loop, which uses the same index for the boxes and the
    // expected refusals.
    ASSERT_EQ(boxes.size(), c.refusals.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      ASSERT_GE(boxes[i].size(), 2u);
      // Row 0 of the box is a blank line, so the entered text is in row 1. The expected text is
      // trimmed on the right, which the row of blanks needs: it ends in the three blanks that were
      // typed.
      EXPECT_EQ(boxes[i][1], core::testing::TrimRight(c.refusals[i]));
    }
    EXPECT_EQ(State.AnimDir.str(), c.animAfter);
    EXPECT_EQ(State.ShellDir.str(), c.shellAfter);
    EXPECT_EQ(Exists("FDK/FLIKDECK.CNF"), c.saved);
    if (c.saved) {
      EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings(c.animAfter, c.shellAfter));
    }
    EXPECT_EQ(SuccessBeeps(), c.saved ? 1 : 0);
    // No scripted key may be left over. An additional dialog or a missing one would upset the
    // count of keys and show up here.
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_EQ(backend_.Overruns(), 0);
  }
}

// Both fields are refused in the same way, but each has its own wording. X:Y serves as a value
// that neither field accepts.
TEST_F(FormTest, RefusalTextsOfEachField) {
  struct Case {
    bool shellField;
    std::string line2, line3;
  };
  const Case cases[] = {
      {false, " This is not a valid path to your .GL and .EXE animations. ",
       " Please try again... "},
      {true, " This is not a valid path. ", " Please try again..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shellField ? "shell directory" : "animation directory");
    Fresh();
    InstallShell();
    State.AnimDir = "C:\\FDK";
    State.ShellDir = "C:\\FDK";
    // The form opens on the animation directory, so one Tab is needed before the typing lands in
    // the shell's directory.
    if (c.shellField) backend_.Push(Key(key::kTab));
    backend_.Type("X:Y");
    // F10 submits the bad value, Enter dismisses the refusal, and Esc leaves the form that has
    // come back.
    backend_.Push({Key(key::kF10), Key(key::kEnter), Key(key::kEsc)});
    RunConfigurationForm();
    EXPECT_EQ(State.ConfigErrorText[0].str(), " You entered: X:Y");
    EXPECT_EQ(State.ConfigErrorText[1].str(), c.line2);
    EXPECT_EQ(State.ConfigErrorText[2].str(), c.line3);
    // The form came back with the value held before.
    int again = -1;
    // Searches backwards for the latest frame without the error box. Testing i before decreasing
    // it lets the unsigned index reach 0 and stop there without wrapping round.
    for (size_t i = backend_.frames.size(); i-- > 0;) {
      if (core::testing::BoxRows(backend_.frames[i], " Configuration Error ").empty()) {
        again = int(i);
        break;
      }
    }
    ASSERT_GE(again, 0);
    // The refused X:Y must be gone from the field that was edited: row 11 for the shell's
    // directory, row 9 for the animations.
    EXPECT_EQ(backend_.frames[again].Text(33, c.shellField ? 11 : 9, 6), "C:\\FDK");
  }
}

// Leaving with Esc skips the saving but not the check of the installed files. Here the player
// GRASPRT.EXE is absent, so a dialog still appears, and the second queued key dismisses it.
TEST_F(FormTest, CheckRunsAfterEscToo) {
  MakeFile("FDK/FLIKDECK.EXE");  // no player
  State.AnimDir = "C:\\FDK";
  State.ShellDir = "C:\\FDK";
  backend_.Push({Key(key::kEsc), Key(key::kEnter)});
  RunConfigurationForm();
  auto boxes = Dialogs(" Configuration Error ");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0][1], " GRASPRT.EXE was not found in the directory");
  EXPECT_FALSE(Exists("FDK/FLIKDECK.CNF"));
}

// Pins the order of two steps: the accepted directory is saved first and checked afterwards. The
// file therefore keeps C:\OTHER, while State.ShellDir returns to C:\FDK when the check fails.
TEST_F(FormTest, AcceptedShellDirWithoutTheShellIsSavedThenReset) {
  InstallShell();
  // Creating the player makes C:\OTHER an existing directory, which the form accepts, and leaves
  // FLIKDECK.EXE as the one file the check reports.
  MakeFile("OTHER/GRASPRT.EXE");
  State.AnimDir = "C:\\FDK";
  State.ShellDir = "C:\\FDK";
  backend_.Push(Key(key::kTab));
  backend_.Type("C:\\OTHER");
  backend_.Push({Key(key::kF10), Key(key::kEnter)});
  RunConfigurationForm();
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), Settings("C:\\FDK", "C:\\OTHER"));
  auto boxes = Dialogs(" Configuration Error ");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0][1], " FLIKDECK.EXE was not found in the directory:");
  EXPECT_EQ(State.ShellDir.str(), "C:\\FDK");
}

}  // namespace
}  // namespace config
