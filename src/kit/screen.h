// The 80x25 text screen as DOS video memory holds it: a CP437 byte and an
// attribute byte (background * 16 + foreground) per cell. Rows and columns
// count from 1; writes outside the screen are clipped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

constexpr int kCols = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { kUnderline, kHidden };

class Screen {
 public:
  Screen();

  Cell& At(int x, int y);  // 1-based; asserts in range
  const Cell& At(int x, int y) const;
  static bool InRange(int x, int y) { return x >= 1 && x <= kCols && y >= 1 && y <= kRows; }

  void Fill(uint8_t attr, uint8_t ch);
  void FillRect(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch);
  // Recolours a rectangle, characters kept.
  void Recolor(int x1, int y1, int x2, int y2, uint8_t attr);
  void Write(int x, int y, uint8_t attr, std::string_view text);
  // Each '~' switches between `normal` and `highlight` and is not shown;
  // writing starts in `normal`.
  void WriteHighlighted(int x, int y, uint8_t normal, uint8_t highlight, std::string_view text);
  // From column (80 - length) div 2, never left of column 1.
  void WriteCentred(int y, uint8_t attr, std::string_view text);
  // A framed box filled with blanks. Style 0: no frame, 1: single, 2: double,
  // 3: double top and bottom, single sides, 4: single top and bottom, double sides.
  void Box(int x1, int y1, int x2, int y2, uint8_t frameAttr, uint8_t fillAttr, int style);
  void Frame(int x1, int y1, int x2, int y2, uint8_t attr, int style);
  // The default drop shadow of a box: two columns right of it from its
  // second row down, and one row below it from its third column on, recoloured 0x07.
  void Shadow(int x1, int y1, int x2, int y2);

  void SetCursor(int x, int y);
  void SetCursorShape(CursorShape shape);
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  CursorShape Shape() const { return shape_; }

  // The text of row y (80 bytes) and of the whole screen, for tests.
  std::string RowText(int y) const;
  std::string Text(int x, int y, int length) const;

  bool operator==(const Screen&) const = default;

 private:
  std::array<Cell, kCols * kRows> cells_;
  int cursorX_ = 1;
  int cursorY_ = 1;
  CursorShape shape_ = CursorShape::kUnderline;
};

// Frame characters of a style: top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right.
struct FrameChars {
  uint8_t tl, t, tr, l, r, bl, b, br;
};
FrameChars FrameStyle(int style);

// Text without the '~' marks, and the hot letter between them (upper case; 0 if none).
std::string StripTildes(std::string_view label);
char HotLetter(std::string_view label);

}  // namespace kit
