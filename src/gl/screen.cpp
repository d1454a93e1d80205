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
  left_ = 0, right_ = width, top_ = 0, bottom_ = height;
}

void Screen::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  left_ = std::clamp(x1, 0, width_);
  right_ = std::clamp(x2 + 1, left_, width_);
  top_ = std::clamp(height_ - 1 - y2, 0, height_);
  bottom_ = std::clamp(height_ - y1, top_, height_);
}

void Screen::Clear(uint8_t colour) {
  for (int r = top_; r < bottom_; ++r) {
    uint8_t* row = &pixels_[static_cast<size_t>(r) * width_];
    std::fill(row + left_, row + right_, colour);
  }
}

void Screen::Point(int x, int y, uint8_t colour) {
  int r = height_ - 1 - y;
  if (x < left_ || x >= right_ || r < top_ || r >= bottom_) return;
  pixels_[static_cast<size_t>(r) * width_ + x] = colour;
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

void Screen::Ellipse(int cx, int cy, int rx, int ry, uint8_t colour) {
  rx = std::abs(rx), ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    Line(cx - rx, cy - ry, cx + rx, cy + ry, colour);
    return;
  }
  // The midpoint method in 64-bit sums, a quarter at a time mirrored to all four.
  auto plot = [&](int64_t x, int64_t y) {
    int px = static_cast<int>(x), py = static_cast<int>(y);
    Point(cx + px, cy + py, colour);
    Point(cx - px, cy + py, colour);
    Point(cx + px, cy - py, colour);
    Point(cx - px, cy - py, colour);
  };
  const int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  int64_t x = 0, y = ry;
  int64_t d = 4 * b2 - 4 * a2 * ry + a2;  // 4 x the decision value, kept whole
  while (b2 * x <= a2 * y) {  // the part where x steps every pixel
    plot(x, y);
    if (d >= 0) {
      d += 8 * a2 * (1 - y);
      --y;
    }
    d += 4 * b2 * (2 * x + 3);
    ++x;
  }
  x = rx, y = 0;
  d = 4 * a2 - 4 * b2 * rx + b2;
  while (a2 * y <= b2 * x) {  // the part where y steps every pixel
    plot(x, y);
    if (d >= 0) {
      d += 8 * b2 * (1 - x);
      --x;
    }
    d += 4 * a2 * (2 * y + 3);
    ++y;
  }
}

void Screen::Draw(const Image& img, int x, int y, int fromCol, int toCol, const uint8_t* map) {
  if (toCol < 0 || toCol > img.width) toCol = img.width;
  // The image's top row lands img.height - 1 rows above its lower-left corner.
  int top = height_ - 1 - (y + img.height - 1);
  int c0 = std::max({fromCol, 0, left_ - x}), c1 = std::min(toCol, right_ - x);
  if (c0 >= c1) return;
  for (int r = std::max(0, top_ - top); r < img.height && top + r < bottom_; ++r) {
    const uint8_t* src = &img.pixels[static_cast<size_t>(r) * img.width];
    uint8_t* dst = &pixels_[static_cast<size_t>(top + r) * width_ + x];
    if (map)
      for (int c = c0; c < c1; ++c) dst[c] = map[src[c]];
    else
      std::copy(src + c0, src + c1, dst + c0);
  }
}

Image Screen::Grab(int x, int y, int w, int h) const {
  Image img;
  img.width = std::max(w, 0);
  img.height = std::max(h, 0);
  img.x = x, img.y = y;
  img.palette = palette_;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c)
      img.pixels[static_cast<size_t>(r) * img.width + c] = At(x + c, y + img.height - 1 - r);
  return img;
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
