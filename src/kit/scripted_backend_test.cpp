/*
 * Checks the scripted backend that stands in for keyboard, mouse and screen in tests, along with
 * the text helpers and key codes used beside it. Queued events come back in order, while presented
 * screens and delays are kept for later inspection. The dump and search tests work on a bare
 * Screen, and the EventTest cases need no backend at all.
 */
#include "kit/scripted_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kit {
namespace {

TEST(ScriptedBackendTest, FeedsTheScriptThenEscThenGivesUp) {
  ScriptedBackend b{Key('a'), Click(3, 4)};
  b.Type("bc");
  EXPECT_EQ(b.NextEvent(), Key('a'));
  EXPECT_EQ(b.NextEvent(), Click(3, 4));
  EXPECT_EQ(b.NextEvent(), Key('b'));
  EXPECT_EQ(b.NextEvent(), Key('c'));
  // The script counts as exhausted once its last event is taken, before any overrun.
  EXPECT_TRUE(b.Exhausted());
  // Past the end each call yields Esc, up to kMaxOverruns times. The call after that throws, so a
  // loop that ignores Esc fails instead of hanging.
  for (int i = 1; i <= ScriptedBackend::kMaxOverruns; ++i) ASSERT_EQ(b.NextEvent(), Key(key::kEsc));
  EXPECT_EQ(b.Overruns(), ScriptedBackend::kMaxOverruns);
  EXPECT_THROW(b.NextEvent(), std::runtime_error);
}

TEST(ScriptedBackendTest, KeepsFramesAndDelays) {
  ScriptedKit kit;
  kit.backend.Push(Key(key::kEnter));
  kit.ctx.screen.Write(1, 1, 0x07, "one");
  EXPECT_EQ(kit.ctx.WaitEvent(), Key(key::kEnter));  // presents first
  kit.ctx.screen.Write(1, 1, 0x07, "two");
  kit.ctx.Present();
  kit.ctx.Delay(100);
  // WaitEvent presented one frame and Present the other; Delay adds none. Frame 0 still reads
  // "one", so a frame does not follow later writes.
  ASSERT_EQ(kit.backend.frames.size(), 2u);
  EXPECT_EQ(kit.backend.frames[0].Text(1, 1, 3), "one");
  EXPECT_EQ(kit.backend.frames[1].Text(1, 1, 3), "two");
  EXPECT_EQ(kit.backend.delays, std::vector<int>{100});
}

TEST(ScriptedBackendTest, DumpShowsGlyphsAttributesAndCursor) {
  Screen s;
  s.Fill(0x0F, 0xB0);
  // Six cells: three code page 437 glyphs, a blank, H and i. Hence six 4F in the attribute row
  // before the 0F of the background.
  s.Write(1, 2, 0x4F, "\xDA\xC4\x01 Hi");
  s.SetCursor(7, 3);
  const std::string d = Dump(s);
  EXPECT_NE(d.find("01|░░░"), std::string::npos) << d;
  EXPECT_NE(d.find("02|┌─☺ Hi░"), std::string::npos) << d;
  EXPECT_NE(d.find("02 4F4F4F4F4F4F0F"), std::string::npos) << d;
  EXPECT_NE(d.find("cursor 7,3 underline"), std::string::npos) << d;
  // Three glyphs of three UTF-8 bytes each and three plain characters make 12 bytes.
  EXPECT_EQ(RowUtf8(s, 2).substr(0, 12), "┌─☺ Hi");
}

TEST(ScriptedBackendTest, FindText) {
  Screen s;
  s.Write(75, 3, 0x07, "Proceed");
  s.Write(1, 25, 0x07, "Quit");
  EXPECT_EQ(FindText(s, "Proce"), (TextPos{75, 3}));
  EXPECT_EQ(FindText(s, "Quit"), (TextPos{1, 25}));
  EXPECT_FALSE(FindText(s, "Proceed"));  // cut at column 80
  EXPECT_FALSE(FindText(s, ""));
}

TEST(EventTest, AltLetterCodesAreThePcScanCodes) {
  const std::string row1 = "QWERTYUIOP", row2 = "ASDFGHJKL", row3 = "ZXCVBNM";
  // Codes follow the keyboard row, not the alphabet: E is the third key, so Alt+E is 256 + 16 + 2
  // = 274.
  for (size_t i = 0; i < row1.size(); ++i) EXPECT_EQ(key::Alt(row1[i]), 256 + 16 + int(i));
  for (size_t i = 0; i < row2.size(); ++i) EXPECT_EQ(key::Alt(row2[i]), 256 + 30 + int(i));
  for (size_t i = 0; i < row3.size(); ++i) EXPECT_EQ(key::Alt(row3[i]), 256 + 44 + int(i));
  for (char c = 'A'; c <= 'Z'; ++c) {
    EXPECT_EQ(key::Alt(static_cast<char>(c - 'A' + 'a')), key::Alt(c));
    EXPECT_EQ(key::AltLetter(key::Alt(c)), c);
  }
  EXPECT_EQ(key::Alt('1'), 0);
  EXPECT_EQ(key::AltLetter(key::kF10), 0);
  EXPECT_EQ(key::AltLetter('D'), 0);
}

TEST(EventTest, Describe) {
  struct Case {
    Event e;
    const char* text;
  };
  const Case cases[] = {
      {Key(key::kF10), "F10"},
      {Key(key::F(1)), "F1"},
      {Key(key::Alt('t')), "Alt+T"},
      {Key('a'), "'a'"},
      {Key(key::kShiftTab), "Shift-Tab"},
      {Key(key::kEsc), "Esc"},
      {Key(1), "Key(1)"},
      {Click(12, 6), "Click(12,6)"},
      {DoubleClick(1, 2), "DoubleClick(1,2)"},
      {Release(3, 4), "Release(3,4)"},
      {Event{}, "None"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.e), c.text);
}

}  // namespace
}  // namespace kit
