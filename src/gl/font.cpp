#include "gl/font.h"

#include <algorithm>
#include <cstdint>

namespace gl {
namespace {

constexpr size_t kHeader = 7;
constexpr size_t kNewTable = 61, kNewTableEarly = 59;
constexpr size_t kNewWidths = 250;
constexpr int kNewGlyphs = 94;  // '!' to '~'

uint8_t Byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }
unsigned U16(std::string_view b, size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }

// One glyph's bitmap, `rowBytes` bytes a row, into a width x height mask.
Glyph Unpack(std::string_view b, size_t at, int width, int height, int rowBytes) {
  Glyph g;
  g.width = width;
  g.bits.assign(static_cast<size_t>(width) * height, 0);
  for (int r = 0; r < height; ++r) {
    int row = kGlyphRowsTopDown ? r : height - 1 - r;
    size_t base = at + static_cast<size_t>(r) * rowBytes;
    for (int c = 0; c < width; ++c)
      g.bits[static_cast<size_t>(row) * width + c] = Byte(b, base + c / 8) >> (7 - c % 8) & 1;
  }
  return g;
}

struct Reading {
  int count, first, width, height, perGlyph;
};

// The header readings to try: the u16 length at each place, the five bytes
// around it in every order, the order believed right first.
bool FindOriginal(std::string_view b, Reading& out) {
  static const int kRoles = 5;
  for (size_t at = 0; at + 1 < kHeader; ++at) {
    unsigned length = U16(b, at);
    std::array<int, kRoles> rest;
    size_t k = 0;
    for (size_t i = 0; i < kHeader; ++i)
      if (i != at && i != at + 1) rest[k++] = Byte(b, i);
    std::array<int, kRoles> order = {0, 1, 2, 3, 4};  // count, first, width, height, per glyph
    do {
      Reading r{rest[order[0]], rest[order[1]], rest[order[2]], rest[order[3]], rest[order[4]]};
      if (r.count == 0 || r.width == 0 || r.height == 0) continue;
      if (r.first + r.count > 256) continue;
      if (r.perGlyph != r.height * ((r.width + 7) / 8)) continue;
      size_t total = kHeader + static_cast<size_t>(r.count) * r.perGlyph;
      if (length != total || total > b.size()) continue;
      out = r;
      return true;
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return false;
}

std::string ReadOriginal(std::string_view b, Font& out) {
  Reading r;
  if (b.size() < kHeader + 1 || !FindOriginal(b, r))
    return "not a font: no reading of its header fits its " + std::to_string(b.size()) + " bytes";
  out = Font{};
  out.height = r.height;
  out.cellWidth = r.width;
  for (int i = 0; i < r.count; ++i)
    out.glyphs[r.first + i] = Unpack(b, kHeader + static_cast<size_t>(i) * r.perGlyph, r.width,
                                     r.height, (r.width + 7) / 8);
  return "";
}

bool IsNew(std::string_view b) {
  return b.size() > kNewWidths + kNewGlyphs && Byte(b, 0) == 0x10 && U16(b, 25) == b.size();
}

std::string ReadNew(std::string_view b, Font& out) {
  int width = Byte(b, 19), height = Byte(b, 20), rowBytes = Byte(b, 21);
  if (rowBytes == 0) rowBytes = (width + 7) / 8;
  if (width == 0 || height == 0 || width > rowBytes * 8)
    return "not a font: glyphs of " + std::to_string(width) + "x" + std::to_string(height) +
           " in rows of " + std::to_string(rowBytes) + " bytes";
  size_t size = static_cast<size_t>(rowBytes) * height;
  auto fits = [&](size_t table, int glyphs) {
    for (int i = 0; i < glyphs; ++i)
      if (U16(b, table + 2 * i) + size > b.size()) return false;
    return true;
  };
  // The table at 61 starts at '!'; the early reading at 59 one entry before, at the space.
  size_t table = kNewTable;
  int first = '!';
  const int glyphs = kNewGlyphs;
  if (!fits(table, glyphs)) {
    table = kNewTableEarly, first = ' ';
    if (!fits(table, glyphs)) return "not a font: its glyph offsets lie outside the file";
  }
  out = Font{};
  out.newLayout = true;
  out.height = height;
  out.cellWidth = width;
  for (int i = 0; i < glyphs; ++i) {
    int c = first + i;
    // A width of 0, or one wider than the bitmap, says nothing usable: the full width.
    int w = Byte(b, kNewWidths - '!' + c);
    if (w == 0 || w > rowBytes * 8) w = width;
    out.glyphs[c] = Unpack(b, U16(b, table + 2 * i), w, height, rowBytes);
  }
  if (first == '!') {
    // The byte before the widths is taken for the space's width; the space has no bitmap.
    int w = Byte(b, kNewWidths - 1);
    out.glyphs[' '].width = w > 0 ? w : width;
    out.glyphs[' '].bits.assign(static_cast<size_t>(out.glyphs[' '].width) * height, 0);
  }
  return "";
}

}  // namespace

std::string ReadFont(std::string_view bytes, Font& out) {
  return IsNew(bytes) ? ReadNew(bytes, out) : ReadOriginal(bytes, out);
}

int DrawText(Screen& screen, const Font& font, int x, int y, std::string_view text, int xgap,
             uint8_t colour) {
  // Wide sums: the pen may start anywhere in an int and run past its end;
  // what lies beyond an int is off the screen.
  auto point = [&](int64_t px, int64_t py) {
    if (px >= INT32_MIN && px <= INT32_MAX && py >= INT32_MIN && py <= INT32_MAX)
      screen.Point(static_cast<int>(px), static_cast<int>(py), colour);
  };
  int64_t pen = x;
  for (char ch : text) {
    const Glyph& g = font.glyphs[static_cast<uint8_t>(ch)];
    if (g.bits.empty()) {
      pen += int64_t{font.cellWidth} + xgap;
      continue;
    }
    for (int r = 0; r < font.height; ++r) {
      const uint8_t* row = &g.bits[static_cast<size_t>(r) * g.width];
      const int64_t py = int64_t{y} + font.height - 1 - r;
      for (int c = 0; c < g.width; ++c)
        if (row[c]) point(pen + c, py);
    }
    pen += int64_t{g.width} + xgap;
  }
  return static_cast<int>(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX));
}

}  // namespace gl
