/*
 * Runs both boxes against scripted events and checks the cells they draw, what closes them and
 * what they answer. Each wait inside Run presents the screen first, and the backend records that
 * as a frame, so a frame holds the box as it stood before an event. Columns and rows count from 1
 * on the 80 x 25 screen. The fixture's backend also copies the screen at each pause, just before
 * the box is removed.
 */
#include "kit/boxes.h"

#include <gtest/gtest.h>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

// Keeps the screen as it stands at each pause.
class PauseWatcher : public ScriptedBackend {
 public:
  explicit PauseWatcher(const Screen& screen) : screen_(screen) {}
  void Delay(int ms) override {
    ScriptedBackend::Delay(ms);
    // A copy, since the box is removed from the live screen right after the pause.
    atDelay.push_back(screen_);
  }
  std::vector<Screen> atDelay;

 private:
  const Screen& screen_;
};

class BoxesTest : public ::testing::Test {
 protected:
  // A patterned background, so that a shadow, which keeps the character beneath, and a wrong
  // restore both differ from blank cells.
  BoxesTest() { ctx.screen.Fill(0x0F, 0xB0); }

  MessageBox DosError() {
    MessageBox box;
    box.title = " Dos Error! ";
    for (const char* l : {" ", "   Morg Says: ", "", " File not found ", " "}) box.AddLine(l);
    box.button = {" ~P~roceed ", 'P', 0};
    return box;
  }
  // The defaults equal the fixed answers for Esc and F10; a test that must tell a button from a
  // key passes other values.
  PromptBox Quit(uint8_t yes = 4, uint8_t no = 3) {
    PromptBox box;
    box.title = " Seen Enough? ";
    box.AddLine("");
    box.AddLine("           Are you sure you want to QUIT?          ");
    box.AddLine("");
    box.first = {" ~Y~es ", 'Y', yes};
    box.second = {" ~N~o! ", 'N', no};
    return box;
  }

  // The context only keeps a reference to the backend, which needs the context's screen.
  RecordingSpeaker speaker;
  Context ctx{backend, speaker};
  PauseWatcher backend{ctx.screen};
};

// Width 16 (the longest line; the button needs 9 + 4), so 18 with the frame,
// from column 32; 5 lines, the button row and the frame: rows 9 to 16.
TEST_F(BoxesTest, MessageBoxLayout) {
  backend.Push(Key(key::kEnter));
  DosError().Run(ctx);
  ASSERT_EQ(backend.frames.size(), 1u);
  const Screen& f = backend.frames[0];
  EXPECT_EQ(f.At(32, 9), (Cell{0xDA, 0x4C})) << Dump(f);
  EXPECT_EQ(f.At(49, 16), (Cell{0xD9, 0x4C})) << Dump(f);
  EXPECT_EQ(f.Text(35, 9, 12), " Dos Error! ");
  EXPECT_EQ(f.At(35, 9).attr, 0x4E);
  // The text is 14 characters long; the window's blank body fills the last two columns.
  EXPECT_EQ(f.Text(33, 11, 16), "   Morg Says:   ");
  EXPECT_EQ(f.Text(33, 13, 16), " File not found ");
  EXPECT_EQ(f.At(33, 13).attr, 0x4F);
  // The focused button, centred under the lines: (16 - 9) / 2 = 3 columns in.
  EXPECT_EQ(f.Text(35, 15, 11), "  Proceed  ");
  EXPECT_EQ(f.At(36, 15).attr, 0x2F);
  EXPECT_EQ(f.At(37, 15).attr, 0x2E);
  EXPECT_EQ(f.At(38, 15).attr, 0x2F);
  EXPECT_EQ(f.At(35, 15).attr, 0x4F);
  EXPECT_EQ(f.At(50, 10).attr, 0x07);  // shadow
  EXPECT_EQ(f.At(50, 10).ch, 0xB0);
}

TEST_F(BoxesTest, MessageBoxIsAtLeastTheButtonWide) {
  MessageBox box;
  box.AddLine("ab");
  box.button = {" ~P~roceed ", 'P', 0};
  backend.Push(Key(key::kEsc));
  box.Run(ctx);
  // 9 + 4 = 13 inside, 15 with the frame: columns 33 to 47, rows 11 to 14.
  const Screen& f = backend.frames[0];
  EXPECT_EQ(f.At(33, 11).ch, 0xDA) << Dump(f);
  EXPECT_EQ(f.At(47, 11).ch, 0xBF);
  EXPECT_EQ(f.At(47, 14).ch, 0xD9);
  // The left inner column 34 plus (13 - 9) / 2 gives 36; the button row is one above the bottom
  // frame row 14.
  EXPECT_EQ(f.Text(36, 13, 9), " Proceed ");
}

TEST_F(BoxesTest, MessageBoxClosesOnItsKeysThenPausesAndRestores) {
  // The clicks at 36 and 44 hit the first and last columns of the 9-wide button.
  const Event closers[] = {Key(key::kEnter),   Key(key::kEsc), Key('P'),      Key('p'),
                           Key(key::Alt('P')), Click(36, 15),  Click(44, 15), DoubleClick(40, 15)};
  for (const Event& e : closers) {
    backend.frames.clear();
    backend.delays.clear();
    backend.atDelay.clear();
    const Screen before = ctx.screen;
    // The 'z' must still be queued after Run; a box that waited for one more event would have
    // taken it.
    backend.Push({e, Key('z')});
    DosError().Run(ctx);
    EXPECT_EQ(backend.delays, std::vector<int>{100}) << Describe(e);
    EXPECT_FALSE(backend.Exhausted()) << Describe(e) << " did not close the box at once";
    backend.NextEvent();  // the 'z' left over
    ASSERT_EQ(backend.atDelay.size(), 1u);
    EXPECT_EQ(backend.atDelay[0].Text(36, 15, 9), " Proceed ") << "removed before the pause";
    EXPECT_EQ(ctx.screen, before) << Describe(e);
  }
}

TEST_F(BoxesTest, MessageBoxIgnoresOtherKeysAndClicks) {
  // Tab and F10 mean something only to the prompt box; the clicks fall one column left of the
  // button, one column right of it and one row above it.
  const Event others[] = {Key('x'),      Key(key::kTab), Key(key::kF10), Key(key::Alt('X')),
                          Click(35, 15), Click(45, 15),  Click(40, 14),  Release(40, 15)};
  for (const Event& e : others) {
    ScriptedBackend script{e};
    Context c(script, speaker);
    DosError().Run(c);
    // Only the Esc that the script answers once it has run out closed it.
    EXPECT_EQ(script.Overruns(), 1) << Describe(e);
  }
}

// Lines 51 wide, frame 53: columns 14 to 66, rows 10 to 15, buttons on row 14.
// The two 5-column buttons leave 41 columns: gaps of 13, so 28 and 46.
TEST_F(BoxesTest, PromptBoxButtonsSpacedEvenlyFirstFocused) {
  backend.Push({Key(key::kTab), Key(key::kEsc)});
  Quit().Run(ctx);
  // One frame from before Tab and one from before Esc: Run redraws both buttons ahead of each
  // wait.
  ASSERT_EQ(backend.frames.size(), 2u);
  const Screen& f = backend.frames[0];
  EXPECT_EQ(f.At(14, 10).ch, 0xDA) << Dump(f);
  EXPECT_EQ(f.At(66, 15).ch, 0xD9);
  EXPECT_EQ(f.Text(28, 14, 5), " Yes ");
  EXPECT_EQ(f.Text(46, 14, 5), " No! ");
  EXPECT_EQ(f.At(28, 14).attr, 0x2F);
  EXPECT_EQ(f.At(29, 14).attr, 0x2E);
  EXPECT_EQ(f.At(46, 14).attr, 0x1F);
  EXPECT_EQ(f.At(47, 14).attr, 0x1E);
  // Columns 27 and 51 lie just outside the buttons, which cover 28 to 32 and 46 to 50, and keep
  // the body colour.
  EXPECT_EQ(f.At(27, 14).attr, 0x4F);
  EXPECT_EQ(f.At(51, 14).attr, 0x4F);
  // Tab moved the focus.
  EXPECT_EQ(backend.frames[1].At(28, 14).attr, 0x1F);
  EXPECT_EQ(backend.frames[1].At(46, 14).attr, 0x2F);
}

TEST_F(BoxesTest, PromptBoxResults) {
  struct Case {
    std::vector<Event> events;
    uint8_t result;
  };
  // Buttons answering 7 and 9, so Esc's 4 and F10's 3 cannot come from them.
  const Case cases[] = {
      {{Key(key::kEnter)}, 7},
      {{Key(key::kTab), Key(key::kEnter)}, 9},
      {{Key(key::kTab), Key(key::kTab), Key(key::kEnter)}, 7},
      {{Key(key::kShiftTab), Key(key::kEnter)}, 9},
      {{Key('y')}, 7},
      {{Key('Y')}, 7},
      {{Key('n')}, 9},
      {{Key('N')}, 9},
      {{Key(key::Alt('N'))}, 9},
      {{Key(key::kTab), Key('y')}, 7},
      {{Key(key::kEsc)}, 4},
      {{Key(key::kTab), Key(key::kEsc)}, 4},
      {{Key(key::kF10)}, 3},
      {{Key(key::kTab), Key(key::kF10)}, 3},
      {{Click(46, 14)}, 9},
      {{Click(50, 14)}, 9},
      {{Click(28, 14)}, 7},
      {{Key('x'), Click(51, 14), Click(46, 13), Key(key::kEnter)}, 7},
  };
  for (const Case& c : cases) {
    ScriptedBackend script;
    for (const Event& e : c.events) script.Push(e);
    Context cx(script, speaker);
    std::string what;
    for (const Event& e : c.events) what += Describe(e) + " ";
    // In the last case the clicks miss the second button by one column and by one row, so the
    // focus stays on the first and Enter answers 7.
    EXPECT_EQ(Quit(7, 9).Run(cx), c.result) << what;
    // A script used up without an overrun means that the last event closed the box and none before
    // it did.
    EXPECT_TRUE(script.Exhausted()) << what;
    EXPECT_EQ(script.Overruns(), 0) << what;
  }
}

TEST_F(BoxesTest, ConfirmQuitAnswers) {
  backend.Push(Key(key::kEnter));
  EXPECT_EQ(Quit().Run(ctx), 4);
  // Run starts with the focus on the first button each time, so one Tab reaches the second
  // whatever the previous box did.
  backend.Push({Key(key::kTab), Key(key::kEnter)});
  EXPECT_EQ(Quit().Run(ctx), 3);
  backend.Push(Key('n'));
  EXPECT_EQ(Quit().Run(ctx), 3);
}

TEST_F(BoxesTest, PromptBoxRestoresTheScreen) {
  const Screen before = ctx.screen;
  backend.Push(Key('n'));
  Quit().Run(ctx);
  EXPECT_EQ(ctx.screen, before);
  EXPECT_EQ(backend.delays, std::vector<int>{100});
}

}  // namespace
}  // namespace kit
