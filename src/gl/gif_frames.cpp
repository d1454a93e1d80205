/*
 * Two independent helpers for GIF output: a running clock that rounds end times rather than
 * durations, and a comparison that trims equal rows, then equal columns.
 */
#include "gl/gif_frames.h"

#include <algorithm>
#include <cstring>

namespace gl {

int GifClock::Next(int64_t endMs, bool last) {
  // Ends of 33, 67 and 100 ms round to 3, 7 and 10, giving delays of 3, 4 and 3.
  int64_t end = (std::max<int64_t>(endMs, 0) + 5) / 10;
  int64_t delay = end - shown_;
  // A merged frame leaves shown_ alone, so the next delay includes its time.
  if (delay < kMinGifDelay && !last) return -1;
  shown_ = end;
  return static_cast<int>(std::max<int64_t>(delay, 0));
}

Rect ChangedRect(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int width,
                 int height) {
  auto row = [&](const std::vector<uint8_t>& v, int y) { return v.data() + static_cast<size_t>(y) * width; };
  auto same = [&](int y) { return std::memcmp(row(before, y), row(after, y), width) == 0; };
  int top = 0;
  while (top < height && same(top)) ++top;
  if (top == height) return {};
  // Row top differs, so the upward scan stops there without a bound.
  int bottom = height - 1;
  while (same(bottom)) --bottom;
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* a = row(before, y);
    const uint8_t* b = row(after, y);
    int l = 0;
    while (l < width && a[l] == b[l]) ++l;
    if (l == width) continue;
    int r = width - 1;
    while (a[r] == b[r]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace gl
