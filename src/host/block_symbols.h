// A picture as cells of block symbols, each cell one symbol in two colours.
//
// Every cell is looked at as 8x8 samples of the picture (box-averaged
// where the picture is larger than that, the nearest pixel where it is
// smaller). It becomes a blank in the cell's mean colour, or the block
// symbol (halves, eighths from the bottom or the left, quadrants) whose
// split of the samples into ink and paper leaves the least error, ink and
// paper each the mean of their samples. Colours are then put into the
// terminal's palette: 24-bit, xterm's 240 fixed colours (the cube and the
// grey ramp, 16 to 255; 0 to 15 are the terminal's own choice), or the 16
// ANSI colours as the PC showed them. Pure: pixels in, cells out.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

enum class SymbolPalette { TrueColor, Xterm240, Ansi16 };

struct SymbolCell {
  uint32_t ch = ' ';     // the symbol's code point; ' ' is a blank
  int fg = -1, bg = -1;  // 0xRRGGBB in true colour, else a palette index; a blank's fg is -1
};

// `rgb`: `width` x `height` pixels, 3 bytes each, top row first. `out`
// gets `cols` x `rows` cells, row by row.
void DrawSymbols(const uint8_t* rgb, int width, int height, int cols, int rows,
                 SymbolPalette palette, std::vector<SymbolCell>& out);

// The palette index or 24-bit colour nearest to (r, g, b).
int NearestColour(SymbolPalette palette, int r, int g, int b);

}  // namespace host
