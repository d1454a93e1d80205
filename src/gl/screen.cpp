#include "gl/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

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
  bits_ = bits;
  pixels_.assign(static_cast<size_t>(width) * height, 0);
  palette_ = DefaultPalette(bits);
  left_ = 0, right_ = width, top_ = 0, bottom_ = height;
}

void Screen::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // In wide sums: the corners may be any int.
  left_ = static_cast<int>(std::clamp<int64_t>(x1, 0, width_));
  right_ = static_cast<int>(std::clamp<int64_t>(int64_t{x2} + 1, left_, width_));
  top_ = static_cast<int>(std::clamp<int64_t>(int64_t{height_} - 1 - y2, 0, height_));
  bottom_ = static_cast<int>(std::clamp<int64_t>(int64_t{height_} - y1, top_, height_));
}

void Screen::Clear(uint8_t colour) {
  for (int r = top_; r < bottom_; ++r) {
    uint8_t* row = &pixels_[static_cast<size_t>(r) * width_];
    std::fill(row + left_, row + right_, colour);
  }
}

void Screen::Point(int x, int y, uint8_t colour) {
  const int64_t r = int64_t{height_} - 1 - y;
  if (x < left_ || x >= right_ || r < top_ || r >= bottom_) return;
  pixels_[static_cast<size_t>(r) * width_ + x] = colour;
}

uint8_t Screen::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(height_ - 1 - y) * width_ + x];
}

void Screen::Line(int x1, int y1, int x2, int y2, uint8_t colour) {
  // Bresenham: both ends drawn, one pixel a step along the longer axis.
  // Step i of n has its pixel in closed form (the shorter axis has moved
  // (2 m i + n) div 2n of its m), so only the steps over the window are
  // walked: a line whose ends lie far off the screen costs no more than one
  // across it. Sums are wide, since the ends may be any int.
  __extension__ using Wide = unsigned __int128;
  const int64_t dx = std::abs(int64_t{x2} - x1), dy = std::abs(int64_t{y2} - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const int64_t n = xMajor ? dx : dy, m = xMajor ? dy : dx;
  // The steps whose coordinate on the longer axis lies in the window.
  const int64_t from = xMajor ? x1 : y1, step = xMajor ? sx : sy;
  const int64_t lo = xMajor ? left_ : height_ - bottom_, hi = xMajor ? right_ - 1 : height_ - 1 - top_;
  const int64_t first = std::max<int64_t>(0, step > 0 ? lo - from : from - hi);
  const int64_t last = std::min<int64_t>(n, step > 0 ? hi - from : from - lo);
  for (int64_t i = first; i <= last; ++i) {
    const auto k = n == 0 ? 0 : static_cast<int64_t>((Wide{2} * m * i + n) / (Wide{2} * n));
    const int64_t x = xMajor ? x1 + sx * i : x1 + sx * k, y = xMajor ? y1 + sy * k : y1 + sy * i;
    Point(static_cast<int>(x), static_cast<int>(y), colour);
  }
}

void Screen::Box(int x1, int y1, int x2, int y2, int thick, uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (left_ >= right_ || top_ >= bottom_) return;
  // Ring t lies t pixels inside the outline; the rings end at the thickness
  // or where the box is used up. A ring shows only where one of its four
  // edges lies over the window, so only those rings are drawn: a thick box
  // far larger than the screen costs no more than one that fits.
  const int64_t X1 = x1, X2 = x2, Y1 = y1, Y2 = y2;
  const int64_t rings = std::min<int64_t>({std::max(thick, 1), (X2 - X1) / 2 + 1, (Y2 - Y1) / 2 + 1});
  const int64_t wx0 = left_, wx1 = right_ - 1, wy0 = height_ - bottom_, wy1 = height_ - 1 - top_;
  std::pair<int64_t, int64_t> spans[] = {
      {wy0 - Y1, wy1 - Y1}, {Y2 - wy1, Y2 - wy0}, {wx0 - X1, wx1 - X1}, {X2 - wx1, X2 - wx0}};
  std::sort(std::begin(spans), std::end(spans));
  int64_t next = 0;  // rings before it are drawn
  for (auto [from, to] : spans) {
    for (int64_t t = std::max(from, next); t <= std::min(to, rings - 1); ++t) {
      const int l = static_cast<int>(X1 + t), r = static_cast<int>(X2 - t);
      const int b = static_cast<int>(Y1 + t), u = static_cast<int>(Y2 - t);
      Line(l, b, r, b, colour);
      Line(l, u, r, u, colour);
      Line(l, b, l, u, colour);
      Line(r, b, r, u, colour);
    }
    next = std::max(next, to + 1);
  }
}

void Screen::Ellipse(int cx, int cy, int rx, int ry, uint8_t colour) {
  // Radii beyond any screen's reach are taken at that reach, so that the
  // steps stay few and every sum fits; an ellipse whose box misses the
  // window draws nothing.
  constexpr int64_t kMaxRadius = 32767;
  const int64_t ax = std::min<int64_t>(std::abs(int64_t{rx}), kMaxRadius);
  const int64_t ay = std::min<int64_t>(std::abs(int64_t{ry}), kMaxRadius);
  const int64_t wx0 = left_, wx1 = right_ - 1, wy0 = height_ - bottom_, wy1 = height_ - 1 - top_;
  if (cx + ax < wx0 || cx - ax > wx1 || cy + ay < wy0 || cy - ay > wy1) return;
  auto point = [&](int64_t x, int64_t y) {
    if (x >= wx0 && x <= wx1 && y >= wy0 && y <= wy1)
      Point(static_cast<int>(x), static_cast<int>(y), colour);
  };
  if (ax == 0 || ay == 0) {
    for (int64_t i = -std::max(ax, ay); i <= std::max(ax, ay); ++i)
      point(cx + (ax ? i : 0), cy + (ay ? i : 0));
    return;
  }
  // The midpoint method in 64-bit sums, a quarter at a time mirrored to all four.
  auto plot = [&](int64_t x, int64_t y) {
    point(cx + x, cy + y);
    point(cx - x, cy + y);
    point(cx + x, cy - y);
    point(cx - x, cy - y);
  };
  const int64_t a2 = ax * ax, b2 = ay * ay;
  int64_t x = 0, y = ay;
  int64_t d = 4 * b2 - 4 * a2 * ay + a2;  // 4 x the decision value, kept whole
  while (b2 * x <= a2 * y) {  // the part where x steps every pixel
    plot(x, y);
    if (d >= 0) {
      d += 8 * a2 * (1 - y);
      --y;
    }
    d += 4 * b2 * (2 * x + 3);
    ++x;
  }
  x = ax, y = 0;
  d = 4 * a2 - 4 * b2 * ax + b2;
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
  // The image's top row lands img.height - 1 rows above its lower-left
  // corner. Sums are wide: the corner may be any int.
  const int64_t top = int64_t{height_} - 1 - (int64_t{y} + img.height - 1);
  const int64_t c0 = std::max<int64_t>({fromCol, 0, int64_t{left_} - x});
  const int64_t c1 = std::min<int64_t>(toCol, int64_t{right_} - x);
  if (c0 >= c1) return;
  for (int64_t r = std::max<int64_t>(0, top_ - top); r < img.height && top + r < bottom_; ++r) {
    const uint8_t* src = &img.pixels[static_cast<size_t>(r) * img.width];
    uint8_t* dst = &pixels_[static_cast<size_t>(top + r) * width_ + static_cast<size_t>(x + c0)];
    if (map)
      for (int64_t c = c0; c < c1; ++c) *dst++ = map[src[c]];
    else
      std::copy(src + c0, src + c1, dst);
  }
}

Image Screen::Grab(int x, int y, int w, int h) const {
  Image img;
  img.width = std::max(w, 0);
  img.height = std::max(h, 0);
  img.x = x, img.y = y;
  img.palette = palette_;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  // Wide sums: the corner may be any int; what lies beyond an int is off the screen.
  auto at = [&](int64_t px, int64_t py) {
    return px < 0 || py < 0 || px >= width_ || py >= height_
               ? uint8_t{0}
               : At(static_cast<int>(px), static_cast<int>(py));
  };
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c)
      img.pixels[static_cast<size_t>(r) * img.width + c] =
          at(int64_t{x} + c, int64_t{y} + img.height - 1 - r);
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
