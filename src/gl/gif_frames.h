// What a GIF needs beyond the pictures: delays in hundredths of a second
// that add up to the real time, and the part of each frame that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace gl {

// Turns frame end times into GIF delays. Each delay is rounded and the
// error carried into the next, so the sum stays within 5 ms of the real
// time. A frame shorter than kMinGifDelay is merged into the next: viewers
// slow such frames down to a tenth of a second.
constexpr int kMinGifDelay = 2;
constexpr int kMaxGifDelay = 65535;  // what the field holds

class GifClock {
 public:
  // The delay of a frame that ends `endMs` after the start, or -1 when it
  // is merged into the next (never for the last frame).
  int Next(int64_t endMs, bool last);

 private:
  int64_t shown_ = 0;  // hundredths handed out so far
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding every pixel in which two screens of the
// same size differ (top row first); empty when none does.
Rect ChangedRect(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int width,
                 int height);

}  // namespace gl
