// Shared by the harnesses that decode pictures.
#pragma once

#include <cstdint>
#include <string_view>

namespace fuzz {

// A picture or clip whose header asks for more than this many pixels is
// left out. Both keep their width and height at bytes 2 and 4, and the
// decoder fills a short stream up with colour 0, so a ten-byte input can
// ask for sixteen million pixels: decoded like any other, only a thousand
// times slower, which would leave the harness decoding one picture a second.
constexpr uint32_t kMaxPixels = 320 * 200 + 1536;

inline bool Oversized(std::string_view b) {
  if (b.size() < 6) return false;
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
  };
  return u16(2) * u16(4) > kMaxPixels;
}

}  // namespace fuzz
