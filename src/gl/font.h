// GRASP fonts (.SET / .FNT), in the two layouts archives hold them.
//
// The original layout: a 7-byte header with no signature -- the total length
// (u16) and five bytes: the glyph count, the code of the first glyph, the
// glyph width and height in pixels, the bytes a glyph takes -- then the
// glyphs, `height` rows of ceil(width / 8) bytes each, the leftmost pixel in
// a byte's high bit. The order of the header's fields is not sure, so the
// reader takes the one reading under which the numbers agree with each
// other and with the file: bytes per glyph = height x ceil(width / 8), and
// length = 7 + count x bytes per glyph. Where more than one reading agrees,
// the order length, count, first, width, height, bytes per glyph wins.
//
// The newer layout: byte 0 is 0x10 and the u16 at 25 is the file size; the
// glyph height is at 20, the widest glyph's width at 19, the bytes of a
// glyph row at 21; a table of u16 offsets (from the start of the file) of
// the 94 glyphs '!' to '~' at 61, their widths in columns at 250, and the
// byte before them taken for the width of the space, which has no bitmap.
// Some files are read one entry earlier: a table of 94 at 59 whose first
// glyph is the space (widths from 249, so '!' keeps its width at 250). That
// reading is taken only when an offset of the first lies outside the file.
//
// Fonts come from anywhere: the reader follows no offset outside the file,
// and a font no reading fits is refused with a one-line reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gl/screen.h"

namespace gl {

// Glyph rows are stored top row first. No description says which way they
// run; this is the only place that decides it.
constexpr bool kGlyphRowsTopDown = true;

struct Glyph {
  int width = 0;              // columns drawn, and the pen's advance before the gap
  std::vector<uint8_t> bits;  // width x height, 1 where the pixel is set, top row first
};

struct Font {
  bool newLayout = false;
  int height = 0;
  int cellWidth = 0;  // the widest glyph's width: the advance of a code without a glyph
  std::array<Glyph, 256> glyphs;
};

// Answers "" on success, else the reason in one line.
std::string ReadFont(std::string_view bytes, Font& out);

// Draws `text` with the lower-left corner of its first glyph's cell at
// (x, y) on the screen's lower-left-origin grid: set bits in `colour`, clear
// bits left as they are, `xgap` columns between glyphs. Drawing stops at
// the screen's window; text is never wrapped. Answers the x after the text.
int DrawText(Screen& screen, const Font& font, int x, int y, std::string_view text, int xgap,
             uint8_t colour);

}  // namespace gl
