/*
 * Tests the input form by running it on scripted events and then checking the result code, the
 * field texts and the recorded frames. ConfigForm sets up a two-field form on a prepared screen;
 * FormTest inherits it, and tests with many cases build a fresh one for each. Frame 0 is the
 * screen before the first event and frame n the one after n events, so the frame numbers in the
 * tests count keys and clicks. The last test builds a narrow form of its own to check scrolling.
 */
#include "kit/input_form.h"

#include <gtest/gtest.h>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

const char kHint1[] = "Enter new path to your .GL and .EXE animations";
const char kHint2[] = "Enter path to FlikDeck. Blank for current directory.";

// The configuration form: two 40-column fields in a red box.
struct ConfigForm {
  ConfigForm() {
    s().Fill(0x0F, 0xB0);
    s().Box(8, 8, 73, 17, 0x4F, 0x4F, 1);
    form.fields.resize(2);
    InputField& a = form.fields[0];
    a.x = 33, a.y = 9, a.width = 40, a.maxLength = 40;
    a.label = "Current path to .GL:";
    a.text = "C:\\anim";
    a.upperCase = true;
    a.hintX = 12, a.hintY = 15, a.hint = kHint1;
    InputField& b = form.fields[1];
    // Copies position, width, limits and flags; the lines below change the rest. The hint position
    // stays the same, so both hints use one place on the screen and each must be blanked before
    // the other appears.
    b = a;
    b.y = 11;
    b.label = "Path to FlikDeck.. :";
    b.text = "c:\\flik";
    b.hint = kHint2;
  }
  Screen& s() { return kit.ctx.screen; }
  // Uses at(), so asking for a frame that was not recorded throws instead of reading past the end.
  const Screen& Frame(size_t i) const { return kit.backend.frames.at(i); }
  // Runs the form on the events already pushed and then these.
  int Go(std::vector<Event> events) {
    for (const Event& e : events) kit.backend.Push(e);
    return form.Run(kit.ctx);
  }
  std::string Text(int i) const { return form.fields[i].text; }

  ScriptedKit kit;
  InputForm form;
};

class FormTest : public ::testing::Test, public ConfigForm {};

TEST_F(FormTest, FirstDrawing) {
  s().SetCursorShape(CursorShape::kHidden);
  EXPECT_EQ(Go({Key(key::kEsc)}), 4);
  EXPECT_EQ(s().Shape(), CursorShape::kHidden);  // as before the run
  const Screen& f = Frame(0);
  EXPECT_EQ(f.Text(12, 9, 20), "Current path to .GL:") << Dump(f);
  EXPECT_EQ(f.Text(12, 11, 20), "Path to FlikDeck.. :");
  EXPECT_EQ(f.Text(33, 9, 40), "C:\\anim" + std::string(33, ' '));
  EXPECT_EQ(f.Text(33, 11, 40), "C:\\FLIK" + std::string(33, ' '));  // drawn without the focus
  for (int x = 12; x <= 31; ++x) {
    EXPECT_EQ(f.At(x, 9).attr, 0x4F) << x;
    EXPECT_EQ(f.At(x, 11).attr, 0x4E) << x;
  }
  // The blank between label and field, and the cell before the label, keep the box colour: the
  // form writes to neither.
  EXPECT_EQ(f.At(32, 9), (Cell{' ', 0x4F}));
  EXPECT_EQ(f.At(11, 9), (Cell{' ', 0x4F}));
  for (int x = 33; x <= 72; ++x) {
    EXPECT_EQ(f.At(x, 9).attr, 0x1F) << x;
    EXPECT_EQ(f.At(x, 11).attr, 0x30) << x;
  }
  EXPECT_EQ(f.At(73, 9), (Cell{0xB3, 0x4F}));
  EXPECT_EQ(f.Text(12, 15, 46), kHint1);
  EXPECT_EQ(f.At(12, 15).attr, 0x4F);
  EXPECT_EQ(f.CursorX(), 33);
  EXPECT_EQ(f.CursorY(), 9);
  EXPECT_EQ(f.Shape(), CursorShape::kUnderline);
}

TEST_F(FormTest, Editing) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::string text;  // of the first field after F10
  };
  using namespace key;
  // The first field starts as C:\anim and F10 converts it, hence the capitals. Keys that edit or
  // move switch the erase rule off even when they change nothing, such as Backspace at the start;
  // Enter and F1 do not. After Right the cursor is on the colon, so z and y replace ":\" and give
  // CZYANIM.
  const Case cases[] = {
      {"first printable erases", {Key('d'), Key(':'), Key('\\'), Key('x')}, "D:\\X"},
      {"Enter does not disarm", {Key(kEnter), Key('x')}, "X"},
      {"F1 does not disarm", {Key(kF1), Key('x')}, "X"},
      {"End disarms, then appends", {Key(kEnd), Key('x')}, "C:\\ANIMX"},
      {"Right disarms, overtype", {Key(kRight), Key('z'), Key('y')}, "CZYANIM"},
      {"Left at the start", {Key(kLeft), Key('z')}, "Z:\\ANIM"},
      {"Ins inserts", {Key(kIns), Key('z'), Key('y')}, "ZYC:\\ANIM"},
      {"Ins twice overtypes", {Key(kIns), Key(kIns), Key('z')}, "Z:\\ANIM"},
      {"Backspace at the end", {Key(kEnd), Key(kBackspace), Key(kBackspace)}, "C:\\AN"},
      {"Backspace at the start", {Key(kBackspace), Key('q')}, "Q:\\ANIM"},
      {"Del", {Key(kDel), Key(kDel)}, "\\ANIM"},
      {"Del at the end", {Key(kEnd), Key(kDel)}, "C:\\ANIM"},
      {"Home", {Key(kEnd), Key(kHome), Key('e')}, "E:\\ANIM"},
      {"Alt-D", {Key(Alt('D'))}, ""},
      {"Alt-D then type", {Key(Alt('D')), Key('a'), Key('b')}, "AB"},
      {"blanks only", {Key(' '), Key(' ')}, "  "},
      {"erase only once", {Key('a'), Key(kHome), Key('b')}, "B"},
  };
  for (const Case& c : cases) {
    // A form of its own for each case, so that no text carries over from the one before.
    ConfigForm t;
    std::vector<Event> events = c.events;
    events.push_back(Key(kF10));
    EXPECT_EQ(t.Go(events), 3) << c.what;
    EXPECT_EQ(t.Text(0), c.text) << c.what;
    // The form never asked for an event after the script was used up, so it was F10 that ended it.
    EXPECT_EQ(t.kit.backend.Overruns(), 0) << c.what;
  }
}

TEST_F(FormTest, TypingStopsAtMaxLength) {
  // The first letter erases the old text, 40 fit and the last five are dropped. Behind the 40th
  // the cursor would stand in column 73, on the box, so it stays at 33 + 39 = 72.
  kit.backend.Type(std::string(45, 'a'));
  EXPECT_EQ(Go({Key(key::kF10)}), 3);
  EXPECT_EQ(Text(0), std::string(40, 'A'));
  // The cursor stayed on the last cell of the field.
  EXPECT_EQ(Frame(40).CursorX(), 72);
  EXPECT_EQ(Frame(40).Text(33, 9, 40), std::string(40, 'a'));
}

TEST_F(FormTest, OvertypeOnAFullFieldReplacesTheLastCharacter) {
  form.fields[0].text = std::string(40, 'x');
  // End goes to index 39, the last character. Both y and z are written there, since the cursor
  // cannot move on; in insert mode w would need a 41st place and is refused.
  kit.backend.Push({Key(key::kEnd), Key('y'), Key('z'), Key(key::kIns), Key('w')});
  EXPECT_EQ(Go({Key(key::kF10)}), 3);
  EXPECT_EQ(Text(0), std::string(39, 'X') + "Z");
}

TEST_F(FormTest, UpperCaseWhenTheFocusLeaves) {
  kit.backend.Type("abc");
  EXPECT_EQ(Go({Key(key::kTab), Key('d'), Key(key::kEsc)}), 4);
  EXPECT_EQ(Text(0), "ABC");
  EXPECT_EQ(Text(1), "d");     // Esc ends at once: the focused field is left as typed
  const Screen& f = Frame(4);  // after Tab
  EXPECT_EQ(f.Text(33, 9, 4), "ABC ") << Dump(f);
  EXPECT_EQ(f.At(33, 9).attr, 0x30);
  EXPECT_EQ(f.At(12, 9).attr, 0x4E);
  EXPECT_EQ(f.At(33, 11).attr, 0x1F);
  EXPECT_EQ(f.At(12, 11).attr, 0x4F);
  EXPECT_EQ(f.CursorX(), 33);
  EXPECT_EQ(f.CursorY(), 11);
}

TEST_F(FormTest, UpperCaseTouchesOnlyLettersAToZ) {
  form.fields[0].text = "c:\\\x84t\xe9-x_1";
  EXPECT_EQ(Go({Key(key::kF10)}), 3);
  EXPECT_EQ(Text(0), "C:\\\x84T\xe9-X_1");
}

TEST_F(FormTest, WithoutUpperCaseTheTextIsKept) {
  form.fields[0].upperCase = false;
  form.fields[1].upperCase = false;
  // Tab makes the first field lose the focus and F10 the second, so both pass the point where
  // conversion would happen.
  EXPECT_EQ(Go({Key(key::kTab), Key(key::kF10)}), 3);
  EXPECT_EQ(Text(0), "C:\\anim");
  EXPECT_EQ(Text(1), "c:\\flik");
}

TEST_F(FormTest, TabAndShiftTabWrap) {
  struct Case {
    std::vector<int> moves;
    int focus;
  };
  const Case cases[] = {{{key::kTab}, 1},
                        {{key::kTab, key::kTab}, 0},
                        {{key::kShiftTab}, 1},
                        {{key::kShiftTab, key::kShiftTab}, 0},
                        {{key::kTab, key::kShiftTab}, 0}};
  for (const Case& c : cases) {
    ConfigForm t;
    for (int k : c.moves) t.kit.backend.Push(Key(k));
    // The q shows which field has the focus: the erase rule is armed on entry, so the whole text
    // there becomes Q and the other field keeps its own.
    EXPECT_EQ(t.Go({Key('q'), Key(key::kF10)}), 3);
    EXPECT_EQ(t.Text(c.focus), "Q") << "moves " << c.moves.size();
    EXPECT_NE(t.Text(1 - c.focus), "Q");
    EXPECT_EQ(t.form.focus, c.focus);
  }
}

TEST_F(FormTest, EachFieldRearmsTheEraseRuleWhenItGetsTheFocus) {
  // End switches the rule off in the first field. Two Tabs come back to it, and n replaces the
  // whole text instead of its first character.
  kit.backend.Push({Key(key::kEnd), Key(key::kTab), Key(key::kTab), Key('n')});
  EXPECT_EQ(Go({Key(key::kF10)}), 3);
  EXPECT_EQ(Text(0), "N");
}

TEST_F(FormTest, HintShownWhileFocusedAndBlankedAfter) {
  // The hint takes the colours already on the screen: mark them.
  s().Recolor(12, 15, 70, 15, 0x5A);
  EXPECT_EQ(Go({Key(key::kTab), Key(key::kTab), Key(key::kF10)}), 3);
  EXPECT_EQ(Frame(0).Text(12, 15, 47), std::string(kHint1) + " ");
  EXPECT_EQ(Frame(1).Text(12, 15, 53), std::string(kHint2) + " ");
  // The first hint is 46 characters long and the second 52, so after the way back six cells would
  // still show the longer one if leaving did not blank its full length.
  EXPECT_EQ(Frame(2).Text(12, 15, 53), std::string(kHint1) + std::string(7, ' '));
  EXPECT_EQ(s().Text(12, 15, 53), std::string(53, ' '));  // F10 blanked it
  for (int x = 12; x <= 70; ++x) EXPECT_EQ(s().At(x, 15).attr, 0x5A) << x;
  EXPECT_EQ(s().At(11, 15), (Cell{' ', 0x4F}));
}

TEST_F(FormTest, MonochromeColours) {
  // Has to be set before the run, because the colours are chosen once, when it starts.
  kit.ctx.monochrome = true;
  EXPECT_EQ(Go({Key(key::kEsc)}), 4);
  const Screen& f = Frame(0);
  EXPECT_EQ(f.At(12, 9).attr, 0x0F);
  EXPECT_EQ(f.At(33, 9).attr, 0x0F);
  EXPECT_EQ(f.At(12, 11).attr, 0x07);
  EXPECT_EQ(f.At(33, 11).attr, 0x07);
}

// A click puts the cursor where it points, which counts as editing.
TEST_F(FormTest, ClickMovesTheFocusAndTheCursor) {
  // The first click points 7 cells in, just behind C:\FLIK, so x is appended. The second points at
  // index 2, the backslash, and y replaces it. Neither click replaces the whole text. The last two
  // hit no field and change nothing.
  EXPECT_EQ(Go({Click(40, 11), Key('x'), Click(35, 9), Key('y'), Click(5, 5), Click(80, 9),
                Key(key::kF10)}),
            3);
  EXPECT_EQ(Text(1), "C:\\FLIKX");
  EXPECT_EQ(Text(0), "C:YANIM");
  EXPECT_EQ(Frame(1).CursorX(), 33 + 7);
  EXPECT_EQ(Frame(3).CursorX(), 35);
}

TEST(FormScrollTest, TextWiderThanTheFieldScrolls) {
  ScriptedKit kit;
  InputForm form;
  InputField f;
  // The text may grow to twice the visible width.
  f.x = 10, f.y = 5, f.width = 5, f.maxLength = 10;
  f.text = "";
  f.upperCase = true;
  form.fields.push_back(f);
  kit.backend.Type("abcdefgh");
  kit.backend.Push({Key(key::kHome), Key(key::kRight), Key(key::kF10)});
  EXPECT_EQ(form.Run(kit.ctx), 3);
  const auto& frames = kit.backend.frames;
  // After four characters the cursor is at index 4, the last of the five cells, so nothing has
  // scrolled yet. After eight, the scroll is 8 - 5 + 1 = 4 and the cursor is again in column 14.
  EXPECT_EQ(frames[4].Text(10, 5, 5), "abcd ");
  EXPECT_EQ(frames[4].CursorX(), 14);
  EXPECT_EQ(frames[8].Text(10, 5, 5), "efgh ");  // cursor behind the 8th character
  EXPECT_EQ(frames[8].CursorX(), 14);
  EXPECT_EQ(frames[9].Text(10, 5, 5), "abcde");
  EXPECT_EQ(frames[9].CursorX(), 10);
  EXPECT_EQ(frames[10].CursorX(), 11);
  // Leaving the field on F10 draws it from its first character in capitals, whatever the scroll
  // was.
  EXPECT_EQ(kit.ctx.screen.Text(10, 5, 5), "ABCDE");
  EXPECT_EQ(form.fields[0].text, "ABCDEFGH");
}

}  // namespace
}  // namespace kit
