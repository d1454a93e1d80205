/*
 * Checks the drawing of small synthetic pictures into symbol cells, and the colour matching
 * beneath it. Most tests paint one 8x8 pattern in two colours, draw it into a single cell, and
 * compare the symbol, ink and paper with values worked out by hand. The rest call the colour
 * matching directly, or draw pictures of many sizes to exercise both the averaging and the
 * repeating of pixels.
 */
#include "host/block_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

// One cell's picture from eight rows of '#' (ink) and '.' (paper), each
// pixel drawn `scale` x `scale` times.
std::vector<uint8_t> CellPicture(const std::vector<std::string>& rows, Rgb ink, Rgb paper,
                                 int scale = 1) {
  std::vector<uint8_t> rgb;
  for (const std::string& row : rows)
    for (int sy = 0; sy < scale; ++sy)
      for (char c : row)
        for (int sx = 0; sx < scale; ++sx) {
          Rgb p = c == '#' ? ink : paper;
          rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
  return rgb;
}

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

TEST(BlockSymbolsTest, EachSplitOfACellFindsItsSymbol) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    uint32_t ch;
    bool swapped;  // the symbol's ink is the picture's paper
  } cases[] = {
      {"lower half",
       {"........", "........", "........", "........", "########", "########", "########",
        "########"},
       0x2584,
       false},
      {"upper half: the lower half, colours swapped",
       {"########", "########", "########", "########", "........", "........", "........",
        "........"},
       0x2584,
       true},
      {"left quarter",
       {"##......", "##......", "##......", "##......", "##......", "##......", "##......",
        "##......"},
       0x258E,
       false},
      {"right eighth: seven eighths from the left, swapped",
       {".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#",
        ".......#"},
       0x2589,
       true},
      {"lower three eighths",
       {"........", "........", "........", "........", "........", "########", "########",
        "########"},
       0x2583,
       false},
      {"lower right quadrant",
       {"........", "........", "........", "........", "....####", "....####", "....####",
        "....####"},
       0x2597,
       false},
      {"three quadrants: the upper right one, swapped",
       {"####....", "####....", "####....", "####....", "########", "########", "########",
        "########"},
       0x259D,
       true},
      {"diagonal quadrants",
       {"####....", "####....", "####....", "####....", "....####", "....####", "....####",
        "....####"},
       0x259A,
       false},
  };
  for (const Case& c : cases) {
    // At 1x each of the cell's 64 samples is one pixel; at 2x and 3x it averages a block of 4 or 9
    // pixels. Every block has a single colour, so the expected colours stay exact.
    for (int scale : {1, 2, 3}) {
      std::vector<uint8_t> rgb = CellPicture(c.rows, kRed, kBlue, scale);
      std::vector<SymbolCell> out;
      DrawSymbols(rgb.data(), 8 * scale, 8 * scale, 1, 1, SymbolPalette::TrueColor, out);
      // An ASSERT rather than an EXPECT: the lines below index out[0], which must exist.
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].ch, c.ch) << c.what << " at " << scale << "x";
      // When swapped, the symbol's ink covers the '.' pixels: an upper half in red comes out as a
      // lower half in blue on red.
      EXPECT_EQ(out[0].fg, c.swapped ? 0x0000FF : 0xFF0000) << c.what << " at " << scale << "x";
      EXPECT_EQ(out[0].bg, c.swapped ? 0xFF0000 : 0x0000FF) << c.what << " at " << scale << "x";
    }
  }
}

TEST(BlockSymbolsTest, FlatOrNearlyFlatCellsAreBlanks) {
  const std::vector<std::string> half = {"####....", "####....", "####....", "####....",
                                         "####....", "####....", "####....", "####...."};
  // Two levels apart, each sample is 1 from the mean, a gain of 64 against the 256 needed, so no
  // symbol is chosen; the red mean 101.5 is cut to 101, 0x65. In the last case the gain is 4800
  // and a symbol is chosen, but both halves map to index 103 and are too close to count as detail,
  // so the cell stays blank.
  struct Case {
    const char* what;
    Rgb ink, paper;
    SymbolPalette palette;
    int bg;
  } cases[] = {
      {"one colour", {10, 20, 30}, {10, 20, 30}, SymbolPalette::TrueColor, 0x0A141E},
      {"two levels apart", {100, 100, 100}, {102, 100, 100}, SymbolPalette::TrueColor, 0x656464},
      {"both halves nearest one cube colour",
       {140, 140, 180},
       {130, 130, 170},
       SymbolPalette::Xterm240,
       16 + 36 * 2 + 6 * 2 + 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb = CellPicture(half, c.ink, c.paper);
    std::vector<SymbolCell> out;
    DrawSymbols(rgb.data(), 8, 8, 1, 1, c.palette, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ch, static_cast<uint32_t>(' ')) << c.what;
    EXPECT_EQ(out[0].fg, -1) << c.what;
    EXPECT_EQ(out[0].bg, c.bg) << c.what;
  }
}

// For grey 128 the cube offers 135, a squared distance of 147, while the ramp has 128 itself at
// 232 + 12 = 244. White goes to the cube's 231, since the ramp ends at 238.
TEST(BlockSymbolsTest, ColoursGoIntoTheTerminalsPalette) {
  struct Case {
    SymbolPalette palette;
    int r, g, b, want;
  } cases[] = {
      {SymbolPalette::TrueColor, 18, 52, 86, 0x123456},
      {SymbolPalette::Xterm240, 0, 0, 0, 16},
      {SymbolPalette::Xterm240, 255, 255, 255, 231},
      {SymbolPalette::Xterm240, 95, 135, 175, 16 + 36 * 1 + 6 * 2 + 3},
      {SymbolPalette::Xterm240, 128, 128, 128, 244},  // the grey ramp beats the cube
      {SymbolPalette::Xterm240, 250, 10, 10, 196},
      {SymbolPalette::Ansi16, 0, 0, 170, 4},  // the EGA colours, each its own
      {SymbolPalette::Ansi16, 170, 85, 0, 3},
      {SymbolPalette::Ansi16, 85, 85, 85, 8},
      {SymbolPalette::Ansi16, 255, 255, 85, 11},
      {SymbolPalette::Ansi16, 20, 10, 160, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestColour(c.palette, c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
}

TEST(BlockSymbolsTest, DetailKeepsAColourOfItsOwnWhereBothSidesMeetInOne) {
  // Both greys are nearest the PC's light grey; the edge between them stays.
  const std::vector<std::string> half = {"........", "........", "........", "........",
                                         "########", "########", "########", "########"};
  // Ink 210 and paper 140 both land on 170, index 7. Moving the ink to white costs 6075 + 2700 a
  // pair of samples, moving the paper to dark grey 4800 + 9075, so the ink moves to 15.
  std::vector<uint8_t> rgb = CellPicture(half, {210, 210, 210}, {140, 140, 140});
  std::vector<SymbolCell> out;
  DrawSymbols(rgb.data(), 8, 8, 1, 1, SymbolPalette::Ansi16, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ch, 0x2584u);
  EXPECT_EQ(out[0].fg, 15);
  EXPECT_EQ(out[0].bg, 7);
}

TEST(BlockSymbolsTest, APictureOfAnySizeFillsTheCells) {
  // A white disc on black, drawn at several sizes into a few cell areas:
  // every cell is computed, the middle is white ink or paper where cells are
  // small beside the disc, the corners are black.
  for (int w : {7, 64, 320, 333, 1000})
    for (int h : {5, 48, 200}) {
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Pixel centres as fractions of the picture, so the disc stretches with it and covers
          // the same share of the cells at every size.
          double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
          if (dx * dx + dy * dy < 0.05)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = 255;
        }
      for (auto [cols, rows] : {std::pair{4, 3}, std::pair{66, 25}, std::pair{133, 50}}) {
        std::vector<SymbolCell> out;
        DrawSymbols(rgb.data(), w, h, cols, rows, SymbolPalette::Xterm240, out);
        ASSERT_EQ(out.size(), static_cast<size_t>(cols) * rows);
        const SymbolCell& middle = out[static_cast<size_t>(rows / 2) * cols + cols / 2];
        // At 4x3 the middle cell also takes in the disc's edge, so neither of its colours need be
        // pure white. The corner cells stay clear of the disc even there.
        if (cols > 4) {
          EXPECT_TRUE(middle.bg == 231 || middle.fg == 231)
              << w << "x" << h << " in " << cols << "x" << rows;
        }
        EXPECT_EQ(out[0].bg, 16) << w << "x" << h << " in " << cols << "x" << rows;
        EXPECT_EQ(out[0].ch, static_cast<uint32_t>(' '));
        EXPECT_EQ(out.back().bg, 16) << w << "x" << h << " in " << cols << "x" << rows;
      }
    }
  // Thousands of pixels a sample still average to their colour.
  for (uint8_t v : {uint8_t{255}, uint8_t{128}, uint8_t{1}}) {
    // Each sample averages 250 columns by 187 or 188 rows, some 47,000 pixels; 255 must not wrap
    // and 1 must not round away to 0.
    std::vector<uint8_t> flat(2000 * 1500 * 3, v);
    std::vector<SymbolCell> one;
    DrawSymbols(flat.data(), 2000, 1500, 1, 1, SymbolPalette::TrueColor, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].bg, v << 16 | v << 8 | v) << int{v};
  }
  // Starts at the wrong size to show that `out` is replaced, not appended to. The null picture is
  // never read, as an empty size returns right after the cells are blanked.
  std::vector<SymbolCell> out(3);
  DrawSymbols(nullptr, 0, 0, 2, 2, SymbolPalette::TrueColor, out);
  EXPECT_EQ(out.size(), 4u) << "no picture: blank cells";
}

}  // namespace
}  // namespace host
