// Pictures drawn on a terminal with ANSI colours and UTF-8 glyphs.
#pragma once

#include <cstdint>
#include <string>

#include "gl/picture.h"

namespace gl {

// A PC attribute byte as one SGR sequence; PC colour order (black, blue,
// green, cyan, red, ...) differs from ANSI's, and the blink bit is dropped.
std::string Sgr(uint8_t attr);

// One row of a picture: cells from x0 to x1 (exclusive) as SGR + UTF-8 (or,
// for a terminal whose locale is not UTF-8, + the glyphs' ASCII stand-ins),
// ending with the attributes reset.
std::string AnsiRow(const Picture& p, int y, int x0 = 0, int x1 = -1, bool utf8 = true);

}  // namespace gl
