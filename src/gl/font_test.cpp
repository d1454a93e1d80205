#include "gl/font.h"

#include <gtest/gtest.h>

#include <functional>

namespace gl {
namespace {

std::string U16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// Glyph pictures, top row first: '#' set, '.' clear.
using Picture = std::vector<std::string>;

// One glyph's rows as a file stores them: ceil(width / 8) bytes a row, MSB
// leftmost, in the row order fonts are read in.
std::string Rows(const Picture& p, int rowBytes) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    const std::string& row = p[kGlyphRowsTopDown ? i : p.size() - 1 - i];
    for (int b = 0; b < rowBytes; ++b) {
      int v = 0;
      for (int c = 0; c < 8; ++c)
        if (b * 8 + c < static_cast<int>(row.size()) && row[b * 8 + c] == '#') v |= 0x80 >> c;
      out += static_cast<char>(v);
    }
  }
  return out;
}

// The screen's rows from `top` down to `bottom` (lower-left coordinates),
// columns [0, width), '#' where the pixel holds `colour`.
Picture Shown(const Screen& s, int top, int bottom, int width, uint8_t colour) {
  Picture out;
  for (int y = top; y >= bottom; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += s.At(x, y) == colour ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

const Picture kA = {"#........#", ".#.#.#.#.#", "##########"};
const Picture kB = {"###.......", "..........", ".........#"};

struct Fields {
  unsigned length;
  int count, first, width, height, perGlyph;
};

// The original layout's 7-byte header in the orders a writer may have used.
struct Order {
  const char* what;
  std::function<std::string(const Fields&)> header;
};
const Order kOrders[] = {
    {"length, count, first, width, height, bytes",
     [](const Fields& f) {
       return U16(f.length) + char(f.count) + char(f.first) + char(f.width) + char(f.height) +
              char(f.perGlyph);
     }},
    {"length last",
     [](const Fields& f) {
       return std::string{char(f.count), char(f.first), char(f.width), char(f.height),
                          char(f.perGlyph)} +
              U16(f.length);
     }},
    {"shuffled, length in the middle",
     [](const Fields& f) {
       return std::string{char(f.width), char(f.height)} + U16(f.length) +
              std::string{char(f.perGlyph), char(f.first), char(f.count)};
     }},
};

// 'A' and 'B' of 10x3 pixels: two bytes a row, six a glyph.
std::string Original(const Order& order) {
  Fields f{7 + 2 * 6, 2, 'A', 10, 3, 6};
  return order.header(f) + Rows(kA, 2) + Rows(kB, 2);
}

TEST(FontTest, OriginalLayoutIsFoundByConsistencyInAnyHeaderOrder) {
  for (const Order& o : kOrders) {
    Font font;
    ASSERT_EQ(ReadFont(Original(o), font), "") << o.what;
    EXPECT_FALSE(font.newLayout);
    EXPECT_EQ(font.height, 3) << o.what;
    EXPECT_EQ(font.cellWidth, 10) << o.what;
    Screen s;
    s.Reset(30, 6, 4);
    // '?' has no glyph: the pen moves on by a cell.
    int end = DrawText(s, font, 0, 1, "A?B", 1, 5);
    EXPECT_EQ(end, 33) << o.what;
    // B starts at 2 x (10 + 1) = 22; its lower-right pixel, column 31, is off the screen.
    Picture want = {std::string(30, '.'),  // y = 4
                    "#........#" + std::string(12, '.') + "###" + std::string(5, '.'),
                    ".#.#.#.#.#" + std::string(20, '.'),
                    "##########" + std::string(20, '.'),  // y = 1: the cell's lower edge
                    std::string(30, '.')};
    EXPECT_EQ(Shown(s, 4, 0, 30, 5), want) << o.what;
  }
}

// The newer layout: 0x10, the size at 25, the offsets of '!'..'~' at 61 and
// their widths at 250 (or the table one entry earlier, from the space).
std::string NewFont(bool early) {
  const int width = 6, height = 3, rowBytes = 1;
  std::string f(344, '\0');
  f[0] = 0x10;
  f.replace(1, 5, "TINY\0", 5);
  f[16] = 94;
  f[19] = width, f[20] = height, f[21] = rowBytes;
  const size_t blank = f.size(), a = blank + 3, b = a + 3;
  std::string glyphs = Rows({"......", "......", "......"}, 1) +
                       Rows({"####..", "#..#..", "#..#.."}, 1) + Rows({"######", "#....#", "#####."}, 1);
  size_t table = early ? 59 : 61;
  int first = early ? ' ' : '!';
  for (int i = 0; i < 94; ++i) {
    int c = first + i;
    f.replace(table + 2 * i, 2, U16(static_cast<unsigned>(c == 'A' ? a : c == 'B' ? b : blank)));
  }
  // Read from 61, an early table's last bytes give an offset outside the file.
  if (early) f.replace(247, 2, U16(0xFFFF));
  f[249] = 2;  // the space
  f[250 + 'A' - '!'] = 4;
  f[250 + 'B' - '!'] = 6;
  f += glyphs;
  f.replace(25, 2, U16(static_cast<unsigned>(f.size())));
  return f;
}

TEST(FontTest, NewLayoutDrawsEachGlyphInItsOwnWidth) {
  for (bool early : {false, true}) {
    Font font;
    ASSERT_EQ(ReadFont(NewFont(early), font), "") << early;
    EXPECT_TRUE(font.newLayout);
    Screen s;
    s.Reset(20, 4, 4);
    int end = DrawText(s, font, 1, 0, "A B", 1, 7);
    EXPECT_EQ(end, 1 + 4 + 1 + 2 + 1 + 6 + 1) << early;
    // A's four columns, a gap, the space's two, a gap, then B.
    Picture want = {"....................",  // y = 3
                    ".####....######.....",
                    ".#..#....#....#.....",
                    ".#..#....#####......"};
    EXPECT_EQ(Shown(s, 3, 0, 20, 7), want) << early;
  }
}

// First code 5 and width 8 read just as well as first code 8 and width 5:
// the order believed right decides.
TEST(FontTest, WhereTwoReadingsFitTheBelievedOrderWins) {
  Font font;
  ASSERT_EQ(ReadFont(std::string{8, 0, 1, 5, 8, 1, 1, '\xFF'}, font), "");
  EXPECT_EQ(font.cellWidth, 8);
  EXPECT_EQ(font.glyphs[5].width, 8);
  EXPECT_TRUE(font.glyphs[8].bits.empty());
}

TEST(FontTest, FontsNoReadingFitsAreRefusedWithAReason) {
  std::string good = Original(kOrders[0]);
  std::string longer = good, shorter = good.substr(0, good.size() - 1);
  longer[0] = static_cast<char>(longer[0] + 1);  // the length word says a byte more
  std::string outside = NewFont(false);
  for (size_t i = 0; i < 96; ++i) outside.replace(59 + 2 * i, 2, U16(0xFFF0));
  outside.replace(25, 2, U16(static_cast<unsigned>(outside.size())));
  std::string flat = NewFont(false);
  flat[20] = 0;  // no height
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "no reading of its header fits its 0 bytes"},
      {"header only", good.substr(0, 7), "no reading of its header fits"},
      {"a glyph cut short", shorter, "no reading of its header fits"},
      {"length word off by one", longer, "no reading of its header fits"},
      {"offsets outside in both tables", outside, "glyph offsets lie outside the file"},
      {"no height", flat, "glyphs of 6x0"},
  };
  for (const Case& c : cases) {
    Font font;
    std::string why = ReadFont(c.bytes, font);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(why.rfind("not a font: ", 0), 0u) << c.what << ": " << why;
  }
}

TEST(FontTest, TextStopsAtTheWindowAndNeverWraps) {
  Font font;
  ASSERT_EQ(ReadFont(Original(kOrders[0]), font), "");
  Screen s;
  s.Reset(16, 8, 4);
  s.SetWindow(2, 0, 12, 7);
  DrawText(s, font, 0, 4, "AA", 0, 3);
  // Two glyphs from column 0; the window keeps columns 2 to 12.
  Picture want = {".........##.....",  // y = 6
                  "...#.#.#.#.#....",
                  "..###########..."};
  EXPECT_EQ(Shown(s, 6, 4, 16, 3), want);
  EXPECT_EQ(Shown(s, 3, 0, 16, 3), Picture(4, std::string(16, '.'))) << "nothing on a next line";
}

}  // namespace
}  // namespace gl
