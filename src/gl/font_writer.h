// Writes fonts in the original GRASP layout, as the reader reads them: the
// sample animations' titles are set in a font of our own made with it.
#pragma once

#include <string>

#include "gl/font.h"

namespace gl {

// The glyphs of codes first .. first + count - 1, each font.cellWidth wide
// (a narrower glyph is padded with clear columns, a missing one is blank):
// the 7-byte header in the order length, count, first, width, height, bytes
// per glyph, then the rows. "" when the font cannot be written so (no
// glyphs, a size past the header's bytes).
std::string EncodeFont(const Font& font, int first, int count);

}  // namespace gl
