/*
 * Turns picture cells into terminal escape text, writing a colour sequence only where the
 * attribute changes.
 */
#include "gl/ansi.h"

#include "kit/cp437.h"

namespace gl {

std::string Sgr(uint8_t attr) {
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Attribute 0x1E splits into 14 and 1, which gives codes 93 and 44.
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  return "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi[fg & 7]) + ";" +
         std::to_string(40 + ansi[bg]) + "m";
}

std::string AnsiRow(const Picture& p, int y, int x0, int x1, bool utf8) {
  if (x1 < 0 || x1 > p.width) x1 = p.width;
  std::string out;
  // -1 equals no attribute byte, so the first cell gets its colours.
  int last = -1;
  for (int x = x0; x < x1; ++x) {
    const Cell& c = p.At(x, y);
    if (c.attr != last) out += Sgr(c.attr);
    last = c.attr;
    out += kit::Cp437ToText(c.ch, utf8);
  }
  return out + "\x1b[0m";
}

}  // namespace gl
