/*
 * Packs a range of a Font's glyphs into one byte string, header first and then rows, once every
 * number is known to fit its header field.
 */
#include "gl/font_writer.h"

namespace gl {

std::string EncodeFont(const Font& font, int first, int count) {
  const int w = font.cellWidth, h = font.height, rowBytes = (w + 7) / 8;
  const long perGlyph = static_cast<long>(h) * rowBytes, total = 7 + count * perGlyph;
  // The count has one byte, so 256 glyphs are refused even from code 0.
  if (w < 1 || w > 255 || h < 1 || h > 255 || perGlyph > 255 || count < 1 || first < 0 ||
      first + count > 256 || count > 255 || total > 0xFFFF)
    return "";
  std::string out{static_cast<char>(total & 0xFF), static_cast<char>(total >> 8),
                  static_cast<char>(count),        static_cast<char>(first),
                  static_cast<char>(w),            static_cast<char>(h),
                  static_cast<char>(perGlyph)};
  for (int c = first; c < first + count; ++c) {
    const Glyph& g = font.glyphs[c];
    for (int r = 0; r < h; ++r) {
      // The same row mapping as the reader's Unpack, so both follow kGlyphRowsTopDown together.
      int row = kGlyphRowsTopDown ? r : h - 1 - r;
      for (int b = 0; b < rowBytes; ++b) {
        int v = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int col = b * 8 + bit;
          // Rows of bits lie g.width apart, not w; columns beyond a narrower glyph stay clear.
          if (col < g.width && !g.bits.empty() && g.bits[static_cast<size_t>(row) * g.width + col])
            v |= 0x80 >> bit;
        }
        out += static_cast<char>(v);
      }
    }
  }
  return out;
}

}  // namespace gl
