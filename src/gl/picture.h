// The picture member of our own archives (*.CLP): a clip of the text screen.
//
//   'F' 'C'   signature
//   u8 width (1..80), u8 height (1..25)
//   width*height cells, row by row: CP437 character byte, PC attribute byte
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;  // width*height, row by row
  Cell& At(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }
  const Cell& At(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
};

Picture BlankPicture(int width, int height, uint8_t attr);
// Writes text into a row from column x on, clipped at the picture's edge.
void PutText(Picture& p, int x, int y, std::string_view text, uint8_t attr);

// Answers "" on success, else why the bytes are not a picture of ours.
std::string ReadPicture(std::string_view bytes, Picture& out);
std::string WritePicture(const Picture& p);

}  // namespace gl
