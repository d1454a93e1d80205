#include "gl/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace gl {

bool FindVideoMode(char letter, VideoMode& out) {
  // The adapters' graphics modes as the letters name them. The table is the
  // least sure part of the format; a picture's own size decides where no
  // letter is given.
  static const VideoMode modes[] = {
      {'A', 320, 200, 2}, {'B', 320, 200, 4}, {'C', 640, 200, 1}, {'D', 640, 200, 4},
      {'E', 640, 350, 4}, {'F', 640, 350, 2}, {'G', 640, 350, 4}, {'H', 720, 348, 1},
      {'I', 320, 200, 4}, {'L', 320, 200, 8}, {'M', 640, 480, 4},
  };
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const VideoMode& m : modes) {
    if (m.letter == up) {
      out = m;
      return true;
    }
  }
  return false;
}

void Screen::Reset(int width, int height, int bits) {
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * height, 0);
  palette_ = DefaultPalette(bits);
}

void Screen::Clear(uint8_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void Screen::Point(int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(height_ - 1 - y) * width_ + x] = colour;
}

uint8_t Screen::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(height_ - 1 - y) * width_ + x];
}

void Screen::Line(int x1, int y1, int x2, int y2, uint8_t colour) {
  // Bresenham: both ends drawn, every step one pixel.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
  for (;;) {
    Point(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

void Screen::Box(int x1, int y1, int x2, int y2, int thick, uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int t = 0; t < std::max(thick, 1) && x1 + t <= x2 - t && y1 + t <= y2 - t; ++t) {
    Line(x1 + t, y1 + t, x2 - t, y1 + t, colour);
    Line(x1 + t, y2 - t, x2 - t, y2 - t, colour);
    Line(x1 + t, y1 + t, x1 + t, y2 - t, colour);
    Line(x2 - t, y1 + t, x2 - t, y2 - t, colour);
  }
}

void Screen::Draw(const Image& img, int x, int y, int fromCol, int toCol) {
  if (toCol < 0 || toCol > img.width) toCol = img.width;
  // The image's top row lands img.height - 1 rows above its lower-left corner.
  int top = height_ - 1 - (y + img.height - 1);
  int c0 = std::max({fromCol, 0, -x}), c1 = std::min(toCol, width_ - x);
  if (c0 >= c1) return;
  for (int r = std::max(0, -top); r < img.height && top + r < height_; ++r) {
    const uint8_t* src = &img.pixels[static_cast<size_t>(r) * img.width];
    std::copy(src + c0, src + c1, &pixels_[static_cast<size_t>(top + r) * width_ + x + c0]);
  }
}

void Screen::ToRgb(std::vector<uint8_t>& rgb) const {
  rgb.resize(pixels_.size() * 3);
  uint8_t* out = rgb.data();
  for (uint8_t p : pixels_) {
    const Rgb& c = palette_[p];
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  }
}

}  // namespace gl
