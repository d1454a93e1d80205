/*
 * Sends a font through EncodeFont and ReadFont and compares the pixels, then asks for a code range
 * and a glyph size that must be refused.
 */
#include "gl/font_writer.h"

#include <gtest/gtest.h>

namespace gl {
namespace {

TEST(FontWriterTest, WritesWhatTheReaderReadsBack) {
  Font font;
  font.height = 5;
  font.cellWidth = 11;  // two bytes a row
  // '2' is left out, so the written range holds a missing glyph.
  for (int c : {'0', '1', '3'}) {
    Glyph& g = font.glyphs[c];
    g.width = c == '3' ? 7 : 11;  // a narrower glyph is padded
    g.bits.assign(static_cast<size_t>(g.width) * 5, 0);
    // Neither 11 nor 7 is a multiple of 3, so neighbouring rows differ and a swapped or slanted
    // row shows.
    for (size_t i = 0; i < g.bits.size(); ++i) g.bits[i] = (i * 7 + c) % 3 == 0;
  }
  std::string bytes = EncodeFont(font, '0', 4);
  ASSERT_EQ(bytes.size(), 7u + 4 * 5 * 2);
  Font back;
  ASSERT_EQ(ReadFont(bytes, back), "");
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.cellWidth, 11);
  for (int c = '0'; c <= '3'; ++c) {
    const Glyph& want = font.glyphs[c];
    const Glyph& got = back.glyphs[c];
    ASSERT_EQ(got.width, 11) << char(c);
    for (int r = 0; r < 5; ++r)
      for (int x = 0; x < 11; ++x) {
        // Clear is expected for all of '2' and for columns 7 to 10 of '3'.
        int bit = x < want.width && !want.bits.empty() ? want.bits[r * want.width + x] : 0;
        EXPECT_EQ(got.bits[r * 11 + x], bit) << char(c) << " at " << x << "," << r;
      }
  }
  EXPECT_TRUE(back.glyphs['4'].bits.empty()) << "past the last code written";
  EXPECT_EQ(EncodeFont(font, 250, 10), "") << "codes past 255";
  Font tall = font;
  tall.height = 200;  // 400 bytes a glyph: more than the header's byte holds
  EXPECT_EQ(EncodeFont(tall, '0', 1), "");
}

}  // namespace
}  // namespace gl
