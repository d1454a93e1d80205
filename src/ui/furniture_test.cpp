/*
 * Runs the shell's bars, sounds and dialogs against scripted keys and recorded tones. A dialog
 * returns only when answered, so its keys are pushed before the call. By the time it returns the
 * box has left the screen, which is why the tests look for it through Dialogs and the kept frames.
 * Tests that loop over cases clear those frames each round, so that a box from an earlier round
 * cannot be taken for the current one.
 */
#include "ui/furniture.h"

#include <gtest/gtest.h>

#include "core/shell_fixture.h"
#include "kit/event.h"

namespace ui {
namespace {

using core::State;
using core::testing::ShellTest;

class FurnitureTest : public ShellTest {};

TEST_F(FurnitureTest, TitleBarAndStatusLine) {
  struct Case {
    std::string status;
    int column;  // where the text starts on row 25
  };
  // The start column is half of 80 minus the length, rounded down but at least 1: 19 characters
  // give 61 / 2 = 30, and 79 give 0, raised to 1. Column 0 in the table means that no text is
  // expected.
  const Case cases[] = {
      {"Memory Economy Mode", 30},
      {"Speed Mode - Use only when free memory is not important", 12},
      {"Keys: Enter, Esc or 'p'= Return", 24},
      {"Keys: Esc or 'y' = Quit   'n' = Return to Main", 17},
      {"", 0},
      {std::string(79, 'S'), 1},
      {std::string(80, 'S'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("status \"" + c.status + "\"");
    // Screen and console are set afresh each round, so the checks below see the effect of this one
    // call. Row 7 lies away from both bars, and output through the console would move its cursor.
    ctx_.screen.Fill(0x0F, 0xB0);
    ctx_.console.GotoXY(5, 7);
    State.StatusText = c.status;
    DrawTitleAndStatus();
    const kit::Screen& s = ctx_.screen;

    EXPECT_EQ(s.RowText(1), "FlikDeck 2.1" + std::string(68, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(s.At(x, 1).attr, 0x1E) << "row 1, column " << x;

    std::string row25(80, ' ');
    // Columns count from 1 and string offsets from 0, so column 17 is offset 16.
    if (c.column > 0) row25.replace(c.column - 1, c.status.size(), c.status);
    EXPECT_EQ(s.RowText(25), row25);
    for (int x = 1; x <= 80; ++x) {
      // A 46-character text from column 17 is bright in columns 17 to 62; the cells on either side
      // keep the bar colour.
      bool text = c.column > 0 && x >= c.column && x < c.column + int(c.status.size());
      EXPECT_EQ(s.At(x, 25).attr, text ? 0x1F : 0x1E) << "row 25, column " << x;
    }
    // Nothing between the two bars is touched, and the console keeps its place.
    for (int y = 2; y <= 24; ++y) {
      for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.At(x, y), (kit::Cell{0xB0, 0x0F}));
    }
    EXPECT_EQ(ctx_.console.X(), 5);
    EXPECT_EQ(ctx_.console.Y(), 7);
  }
}

TEST_F(FurnitureTest, SoundsPlayTheirTonesThenSilence) {
  SuccessBeep();
  EXPECT_EQ(speaker_.tones,
            (std::vector<std::pair<int, int>>{{200, 70}, {300, 70}, {400, 70}, {500, 70}, {0, 0}}));
  // Tones add up over calls, so the first sound has to go before the second is compared.
  speaker_.tones.clear();
  ErrorBeep();
  EXPECT_EQ(speaker_.tones, (std::vector<std::pair<int, int>>{{200, 100}, {75, 200}, {0, 0}}));
}

TEST_F(FurnitureTest, BackgroundFillsEveryCell) {
  FillBackground();
  // Unlike the bars test this includes rows 1 and 25: the background covers the bars too, so they
  // must be drawn after it.
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(ctx_.screen.At(x, y), (kit::Cell{0xB0, 0x0F}));
  }
}

TEST_F(FurnitureTest, ConfirmQuitAnswersByKey) {
  using kit::Key;
  namespace key = kit::key;
  struct Case {
    const char* name;
    std::vector<kit::Event> keys;
    uint8_t result;
  };
  // Yes has the focus at first, so Enter alone gives 4 and Tab moves on to No. Hot keys work in
  // either case, and F10 and Esc answer without a button.
  const Case cases[] = {
      {"Enter at once", {Key(key::kEnter)}, 4},
      {"Tab then Enter", {Key(key::kTab), Key(key::kEnter)}, 3},
      {"y", {Key('y')}, 4},
      {"Y", {Key('Y')}, 4},
      {"n", {Key('n')}, 3},
      {"N", {Key('N')}, 3},
      {"F10", {Key(key::kF10)}, 3},
      {"Esc", {Key(key::kEsc)}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.frames.clear();
    for (const auto& e : c.keys) backend_.Push(e);
    FillBackground();
    // 0 is neither answer, so a result left over from the round before cannot pass.
    State.DialogResult = 0;
    ConfirmQuit();
    EXPECT_EQ(State.DialogResult, c.result);
    // The dialog must take every key and ask for no more. An extra request would be fed Esc, which
    // also answers 4 and could pass for a Yes.
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_EQ(backend_.Overruns(), 0);
  }
  EXPECT_EQ(State.StatusText.str(), "Keys: Esc or 'y' = Quit   'n' = Return to Main");
  // Only the frames of the last round, the one with Esc, are left here.
  auto boxes = Dialogs(" Seen Enough? ");
  ASSERT_FALSE(boxes.empty());
  ExpectBoxLines(boxes[0], {"", "           Are you sure you want to QUIT?          ", ""}, "Yes");
  std::string buttons;
  for (const auto& r : boxes[0]) buttons += r;
  EXPECT_NE(buttons.find("No!"), std::string::npos);
  // The status line was drawn before the box opened.
  const kit::Screen& first = backend_.frames.front();
  EXPECT_EQ(first.Text(17, 25, 46), "Keys: Esc or 'y' = Quit   'n' = Return to Main");
}

TEST_F(FurnitureTest, DosErrorNamesOnlyThreeCodes) {
  struct Case {
    const char* program;
    dos::Error runnerAnswer;
    dos::Error code;
    const char* reason;  // nullptr: no reason line
  };
  // PLAYER.EXE has to exist for Exec to get as far as the runner, whose answer then becomes the
  // code. The two MISSING rows expect a lookup error although the runner would answer kOk.
  MakeFile("FDK/PLAYER.EXE");
  // Four codes bring a reason line; kAccessDenied stands for the others, where the box opens
  // without one.
  const Case cases[] = {
      {"MISSING.EXE", dos::kOk, dos::kFileNotFound, " File not found "},
      {"NODIR\\MISSING.EXE", dos::kOk, dos::kPathNotFound, " Path to file not found "},
      {"PLAYER.EXE", dos::kNotEnoughMemory, dos::kNotEnoughMemory,
       " Not enough memory. Start again using FDK.BAT"},
      {"PLAYER.EXE", dos::kNoFreeDrive, dos::kNoFreeDrive,
       " No free drive letter to hand the path to DOS "},
      {"PLAYER.EXE", dos::kAccessDenied, dos::kAccessDenied, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    backend_.frames.clear();
    speaker_.tones.clear();
    runner_.answer = c.runnerAnswer;
    // This leaves behind the error code that ShowDosError() picks up without an argument.
    ASSERT_EQ(machine_.Exec(c.program, ""), c.code);
    State.StatusText = "untouched";
    backend_.Push(kit::Key(kit::key::kEnter));
    ShowDosError();
    EXPECT_EQ(ErrorBeeps(), 1);
    // The error box must not replace the caller's status text.
    EXPECT_EQ(State.StatusText.str(), "untouched");
    std::vector<std::string> lines = {" ", "   Morg Says: ", ""};
    if (c.reason) lines.push_back(c.reason);
    lines.push_back(" ");
    auto boxes = Dialogs(" Dos Error! ");
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBoxLines(boxes[0], lines, "Proceed");
    // Without a reason the button follows the four lines directly.
    if (!c.reason) {
      EXPECT_NE(boxes[0][4].find("Proceed"), std::string::npos);
    }
  }
}

TEST_F(FurnitureTest, SpeedModeWarning) {
  // A lower-case p presses the button although its hot key is given as 'P'.
  backend_.Push(kit::Key('p'));
  ShowSpeedModeWarning();
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(State.StatusText.str(), "Keys: Enter, Esc or 'p'= Return");
  ASSERT_FALSE(backend_.frames.empty());
  const kit::Screen& s = backend_.frames.back();
  EXPECT_EQ(s.Text(24, 25, 31), "Keys: Enter, Esc or 'p'= Return");
  // Opposite corners of the area between the bars show the background. The test never fills it, so
  // the warning must have done so itself.
  EXPECT_EQ(s.At(1, 2), (kit::Cell{0xB0, 0x0F}));
  EXPECT_EQ(s.At(80, 24), (kit::Cell{0xB0, 0x0F}));
  auto boxes = Dialogs(" Speed Mode ");
  ASSERT_EQ(boxes.size(), 1u);
  ExpectBoxLines(
      boxes[0],
      {" ", "                              Warning! ", "",
       " You started FlikDeck using FlikDeck.EXE, thus entering Speed Mode.",
       " Use Speed Mode ONLY when viewing very small GL-animations. Otherwise ",
       " memory errors may occur. In Memory Economy Mode FlikDeck will not ",
       " use any memory when showing an animation. Only then you can be sure ",
       " that no errors will arise. Also, only in Memory Economy Mode will",
       " FlikDeck be able to show .EXE animations.",
       " To enter Memory Economy Mode quit now and restart FlikDeck by typing", " FDK.BAT.", ""},
      "Proceed");
  // The box is gone afterwards: the screen beneath is back.
  EXPECT_EQ(core::testing::BoxRows(ctx_.screen, " Speed Mode "), std::vector<std::string>{});
}

TEST_F(FurnitureTest, BrowserHelpLeavesTheStatusLineAlone) {
  // The help must read the same in both modes, whatever State.EconomyMode says.
  for (bool economy : {false, true}) {
    SCOPED_TRACE(economy ? "Memory Economy Mode" : "Speed Mode");
    backend_.frames.clear();
    State.EconomyMode = economy;
    State.StatusText = "browser keys";
    // Esc closes the one-button box just as its button does.
    backend_.Push(kit::Key(kit::key::kEsc));
    ShowBrowserHelp(3);
    EXPECT_EQ(State.StatusText.str(), "browser keys");
    auto boxes = Dialogs(" May I help you, Sir? ");
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBoxLines(
        boxes[0],
        {"", " Enter or Double-Click: Select GL-file and show it. ", " Tab: Change field",
         " Escape: exit program ", "", " Speed Mode: Do not unload FLIKDECK from memory when",
         " executing GRASPRT and gain a little speed.", "",
         " Memory Economy Mode: Save all memory for animations",
         " and gain a LOT of memory. Ability to Show .EXE ",
         " animations. This mode is initialized ONLY by", " executing FDK.BAT", ""},
        "Proceed");
  }
}

}  // namespace
}  // namespace ui
