#include "kit/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace kit {
namespace {

TEST(Cp437, GlyphsTheScreenNeeds) {
  struct Case {
    uint8_t ch;
    char32_t cp;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x0F, U'☼'},      {0x10, U'►'}, {0x11, U'◄'}, {0x1E, U'▲'},
      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'},      {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xDA, U'┌'},      {0xD9, U'┘'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.cp);
  }
}

// No control code may reach the terminal, and every other byte has a glyph of its own.
TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  // The loop starts at 1 because byte 0 is drawn as a space and would repeat the glyph of 0x20.
  std::set<char32_t> seen;
  for (int i = 1; i < 256; ++i) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(i));
    // Rejects the C0 controls, DEL and the C1 range 0x80-0x9F; 0xA0 is let through, being the
    // no-break space of byte 0xFF.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << i;
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << i << " repeats a glyph";
  }
}

TEST(Cp437, RoundTripsThroughUnicode) {
  for (int i = 0; i < 256; ++i) {
    uint8_t ch = static_cast<uint8_t>(i);
    // Byte 0 becomes U+0020, and the way back finds the real space, 0x20.
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(ch)), i == 0 ? 0x20 : i) << "byte " << i;
  }
}

TEST(Cp437, Utf8EncodingDecodesBackToTheGlyph) {
  for (int i = 0; i < 256; ++i) {
    std::string s = Cp437ToUtf8(static_cast<uint8_t>(i));
    ASSERT_FALSE(s.empty());
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    char32_t cp;
    if (s.size() == 1) {
      cp = b(0);
    } else if (s.size() == 2) {
      ASSERT_EQ(b(0) & 0xE0, 0xC0) << i;
      cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    } else {
      // The glyphs lie below U+10000, so three bytes are the longest form.
      ASSERT_EQ(s.size(), 3u) << i;
      ASSERT_EQ(b(0) & 0xF0, 0xE0) << i;
      // For 0xB0 the bytes E2 96 91 give 0x2000 + 0x580 + 0x11 = 0x2591, the light shade.
      cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    EXPECT_EQ(cp, Cp437ToUnicode(static_cast<uint8_t>(i))) << "byte " << i;
  }
  EXPECT_EQ(Cp437ToUtf8(0xB0), "\xE2\x96\x91");
}

TEST(Cp437, ReverseLookupOfOtherCodePoints) {
  struct Case {
    char32_t cp;
    uint8_t ch;
  } cases[] = {
      {U'β', 0xE1}, {U'μ', 0xE6}, {U'∑', 0xE4}, {U'\u2126', 0xEA},  // look-alikes
      {U'Ж', '?'},  {U'€', '?'},  {0x01, '?'},  {0x1F600, '?'},     // none
      {U'?', '?'},  {U'\t', '?'},
  };
  // A result of '?' is ambiguous: U'?' maps to it as a real entry, the others because the table
  // lacks them.
  for (const auto& c : cases)
    EXPECT_EQ(UnicodeToCp437(c.cp), c.ch) << std::hex << static_cast<uint32_t>(c.cp);
}

// Where the terminal takes only ASCII: every byte has a printable stand-in,
// and the lines of a frame still join up as '+', '-' and '|'.
TEST(Cp437, AsciiStandInsArePrintableAndClosest) {
  for (int i = 0; i < 256; ++i) {
    char c = Cp437ToAscii(static_cast<uint8_t>(i));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << i;
    if (i >= 0x20 && i < 0x7F) {
      EXPECT_EQ(c, i);
    }
  }
  struct Case {
    uint8_t ch;
    char ascii;
  } cases[] = {
      {0xDA, '+'}, {0xC4, '-'}, {0xBF, '+'}, {0xB3, '|'}, {0xC0, '+'}, {0xD9, '+'},  // single
      {0xC9, '+'}, {0xCD, '='}, {0xBA, '|'}, {0xBC, '+'}, {0xC3, '+'}, {0xB4, '+'},  // double, tees
      {0xB0, ':'}, {0xB2, '#'}, {0xDB, '#'}, {0xDC, '_'}, {0xDF, '-'}, {0xFE, '#'},  // shades
      {0x82, 'e'}, {0x8E, 'A'}, {0x99, 'O'}, {0xA4, 'n'}, {0xE1, 'B'}, {0xFB, 'v'},  // letters
      {0x10, '>'}, {0x11, '<'}, {0x18, '^'}, {0x19, 'v'}, {0x7F, '^'}, {0x00, ' '},  // arrows
      {0xFF, ' '}, {0xF8, 'o'}, {0xAE, '<'}, {0xAF, '>'}, {0x9C, 'L'}, {0xE3, 'p'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.ch), c.ascii) << "byte " << int(c.ch);
  EXPECT_EQ(Cp437ToText(0xC4, false), "-");
  EXPECT_EQ(Cp437ToText(0xC4, true), "\xE2\x94\x80");
}

}  // namespace
}  // namespace kit
