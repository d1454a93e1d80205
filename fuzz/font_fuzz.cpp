// The font reader on raw bytes, and what it reads drawn on a small screen.
//
// Invariants: a refusal gives its reason in one line; a font read has a
// height, and each glyph a bitmap of its width by that height holding 0s
// and 1s; drawing sets pixels in the colour asked and leaves the others as
// they were, so the same text drawn over another background sets exactly
// the same pixels, whatever the screen's edges cut off.
#include "fuzz_util.h"
#include "gl/font.h"
#include "gl/screen.h"

namespace {

FUZZ_UNTRACED bool OnlyBits(const std::vector<uint8_t>& bits) {
  for (uint8_t b : bits)
    if (b > 1) return false;
  return true;
}

// The pixels drawn in `colour`, by index; every other pixel must still be `ground`.
FUZZ_UNTRACED std::vector<size_t> Drawn(const gl::Screen& s, uint8_t colour, uint8_t ground) {
  std::vector<size_t> out;
  const std::vector<uint8_t>& px = s.pixels();
  for (size_t i = 0; i < px.size(); ++i) {
    if (px[i] == colour) {
      out.push_back(i);
    } else if (px[i] != ground) {
      fuzz::Fail("text drew colour " + std::to_string(px[i]) + " at pixel " + std::to_string(i));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  gl::Font font;
  std::string why = gl::ReadFont(bytes, font);
  if (!why.empty()) {
    CHECK(why.find('\n') == std::string::npos, "a reason of more than one line");
    return 0;
  }
  CHECK(font.height >= 1 && font.cellWidth >= 1,
        "a font of " + std::to_string(font.cellWidth) + "x" + std::to_string(font.height));
  for (int c = 0; c < 256; ++c) {
    const gl::Glyph& g = font.glyphs[c];
    if (g.bits.empty()) continue;
    CHECK(g.width >= 1 && g.bits.size() == static_cast<size_t>(g.width) * font.height,
          "glyph " + std::to_string(c) + " has " + std::to_string(g.bits.size()) +
              " bits for a width of " + std::to_string(g.width));
    CHECK(OnlyBits(g.bits), "glyph " + std::to_string(c) + " holds more than 0 and 1");
  }

  // Every code once, from beyond the left edge and below the bottom to
  // beyond the right, on a screen smaller than the text.
  std::string text;
  for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
  const int x = -static_cast<int>(size % 23), y = -font.height / 2, gap = static_cast<int>(size % 3);
  gl::Screen s;
  s.Reset(200, 16, 8);
  gl::DrawText(s, font, x, y, text, gap, 5);
  std::vector<size_t> first = Drawn(s, 5, 0);
  s.Clear(9);
  gl::DrawText(s, font, x, y, text, gap, 5);
  CHECK(Drawn(s, 5, 9) == first, "text sets other pixels over another background");
  return 0;
}
