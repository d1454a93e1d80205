/*
 * Builds text-screen pictures in memory and turns them into bytes and back; reading checks
 * signature, size and exact length before it touches the caller's picture.
 */
#include "gl/picture.h"

namespace gl {

Picture BlankPicture(int width, int height, uint8_t attr) {
  Picture p;
  p.width = width;
  p.height = height;
  p.cells.assign(static_cast<size_t>(width * height), Cell{' ', attr});
  return p;
}

void PutText(Picture& p, int x, int y, std::string_view text, uint8_t attr) {
  if (y < 0 || y >= p.height) return;
  for (char c : text) {
    if (x >= 0 && x < p.width) p.At(x, y) = Cell{static_cast<uint8_t>(c), attr};
    // Clipped characters advance the column too: "ABC" from x = -1 puts B in column 0.
    ++x;
  }
}

std::string ReadPicture(std::string_view bytes, Picture& out) {
  if (bytes.size() < 4 || bytes[0] != 'F' || bytes[1] != 'C') return "no picture signature";
  int w = static_cast<uint8_t>(bytes[2]);
  int h = static_cast<uint8_t>(bytes[3]);
  if (w < 1 || w > 80 || h < 1 || h > 25)
    return "picture size " + std::to_string(w) + "x" + std::to_string(h) + " is not 1..80 x 1..25";
  // Two bytes a cell behind the four-byte header, so 80x25 needs 4004; longer input is refused as
  // well as shorter.
  size_t need = 4 + static_cast<size_t>(w * h) * 2;
  if (bytes.size() != need)
    return "picture holds " + std::to_string(bytes.size()) + " bytes, " + std::to_string(need) +
           " expected";
  out = BlankPicture(w, h, 0x07);
  for (size_t i = 0; i < out.cells.size(); ++i) {
    out.cells[i].ch = static_cast<uint8_t>(bytes[4 + 2 * i]);
    out.cells[i].attr = static_cast<uint8_t>(bytes[5 + 2 * i]);
  }
  return "";
}

// Width and height must lie within 1..80 and 1..25 and match the cell count, or ReadPicture
// refuses the result.
std::string WritePicture(const Picture& p) {
  std::string out = "FC";
  out += static_cast<char>(p.width);
  out += static_cast<char>(p.height);
  for (const Cell& c : p.cells) {
    out += static_cast<char>(c.ch);
    out += static_cast<char>(c.attr);
  }
  return out;
}

}  // namespace gl
