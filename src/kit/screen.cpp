/*
 * Implements the text screen as one row-by-row array of cells that every drawing call changes in
 * memory. Rectangles are clamped before their loops and text and frames are tested cell by cell,
 * so drawing partly or wholly outside is harmless to the rest of the screen. Box and Shadow are
 * built from the simpler calls, and the label helpers at the end follow the same '~' marks as
 * WriteHighlighted.
 */
#include "kit/screen.h"

#include <algorithm>
#include <cassert>

namespace kit {

namespace {
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

Screen::Screen() { cells_.fill(Cell{}); }

// Cell (1, 1) is index 0 and (80, 25) is index 1999. The range check is an assert, absent when
// NDEBUG is defined, so callers must check or clamp first.
Cell& Screen::At(int x, int y) {
  assert(InRange(x, y));
  return cells_[(y - 1) * kCols + (x - 1)];
}

const Cell& Screen::At(int x, int y) const {
  assert(InRange(x, y));
  return cells_[(y - 1) * kCols + (x - 1)];
}

void Screen::Fill(uint8_t attr, uint8_t ch) { cells_.fill(Cell{ch, attr}); }

void Screen::FillRect(int x1, int y1, int x2, int y2, uint8_t attr, uint8_t ch) {
  // Low edges may reach one past the screen and high edges 0, so a rectangle wholly outside
  // becomes an empty loop. Columns 81 to 82 become 81 to 80; clamping both into 1 to 80 would
  // paint column 80.
  x1 = Clamp(x1, 1, kCols + 1);
  y1 = Clamp(y1, 1, kRows + 1);
  x2 = Clamp(x2, 0, kCols);
  y2 = Clamp(y2, 0, kRows);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) At(x, y) = Cell{ch, attr};
}

void Screen::Recolor(int x1, int y1, int x2, int y2, uint8_t attr) {
  x1 = Clamp(x1, 1, kCols + 1);
  y1 = Clamp(y1, 1, kRows + 1);
  x2 = Clamp(x2, 0, kCols);
  y2 = Clamp(y2, 0, kRows);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) At(x, y).attr = attr;
}

void Screen::Write(int x, int y, uint8_t attr, std::string_view text) {
  if (y < 1 || y > kRows) return;
  for (char c : text) {
    if (x >= 1 && x <= kCols) At(x, y) = Cell{static_cast<uint8_t>(c), attr};
    // Advances for clipped characters too, so text starting at column -1 shows its third character
    // in column 1.
    ++x;
  }
}

void Screen::WriteHighlighted(int x, int y, uint8_t normal, uint8_t highlight,
                              std::string_view text) {
  bool high = false;
  for (char c : text) {
    if (c == '~') {
      high = !high;
      // Skips the advance of x: a mark takes no column.
      continue;
    }
    if (InRange(x, y)) At(x, y) = Cell{static_cast<uint8_t>(c), high ? highlight : normal};
    ++x;
  }
}

void Screen::WriteCentred(int y, uint8_t attr, std::string_view text) {
  // Pascal's div truncates toward zero, as C++'s does; a text of 79 or more
  // characters starts at column 1.
  int x = (kCols - static_cast<int>(text.size())) / 2;
  Write(std::max(x, 1), y, attr, text);
}

FrameChars FrameStyle(int style) {
  switch (style) {
    // Style 0 still writes blanks in the frame's attribute, covering what was there.
    case 0:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    case 2:
      return {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};
    case 3:
      return {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE};
    case 4:
      return {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD};
    default:  // 1, and any style the kit does not know
      return {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};
  }
}

void Screen::Frame(int x1, int y1, int x2, int y2, uint8_t attr, int style) {
  // Opposite corners need different rows and columns, so the smallest frame is 2 by 2.
  if (x2 <= x1 || y2 <= y1) return;
  const FrameChars f = FrameStyle(style);
  auto put = [&](int x, int y, uint8_t ch) {
    if (InRange(x, y)) At(x, y) = Cell{ch, attr};
  };
  put(x1, y1, f.tl);
  put(x2, y1, f.tr);
  put(x1, y2, f.bl);
  put(x2, y2, f.br);
  for (int x = x1 + 1; x < x2; ++x) {
    put(x, y1, f.t);
    put(x, y2, f.b);
  }
  for (int y = y1 + 1; y < y2; ++y) {
    put(x1, y, f.l);
    put(x2, y, f.r);
  }
}

void Screen::Box(int x1, int y1, int x2, int y2, uint8_t frameAttr, uint8_t fillAttr, int style) {
  // Fills only inside the frame, so the two attributes never compete for a cell.
  FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, fillAttr, ' ');
  Frame(x1, y1, x2, y2, frameAttr, style);
}

void Screen::Shadow(int x1, int y1, int x2, int y2) {
  // This strip stops at row y2 and the next one takes the whole row below, corner included.
  Recolor(x2 + 1, y1 + 1, x2 + 2, y2, 0x07);
  Recolor(x1 + 2, y2 + 1, x2 + 2, y2 + 1, 0x07);
}

void Screen::SetCursor(int x, int y) {
  cursorX_ = Clamp(x, 1, kCols);
  cursorY_ = Clamp(y, 1, kRows);
}

void Screen::SetCursorShape(CursorShape shape) { shape_ = shape; }

std::string Screen::RowText(int y) const { return Text(1, y, kCols); }

// Cells outside the screen are left out, so the result can be shorter than length.
std::string Screen::Text(int x, int y, int length) const {
  std::string out;
  for (int i = 0; i < length; ++i)
    if (InRange(x + i, y)) out += static_cast<char>(At(x + i, y).ch);
  return out;
}

std::string StripTildes(std::string_view label) {
  std::string out;
  for (char c : label)
    if (c != '~') out += c;
  return out;
}

char HotLetter(std::string_view label) {
  size_t p = label.find('~');
  // Only the first mark counts. One that ends the label, or is followed by another mark, gives 0,
  // which Menu::Run takes as no hot letter.
  if (p == std::string_view::npos || p + 1 >= label.size() || label[p + 1] == '~') return 0;
  char c = label[p + 1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace kit
