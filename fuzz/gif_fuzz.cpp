// The GIF reader on raw bytes (the decoding itself is giflib's).
//
// Invariants: a refusal gives its reason in one line and leaves an empty
// picture; a picture read has a size from 1x1, one index per pixel, a
// colour map of 1 to 8 bits and 256 colours of three bytes.
#include "fuzz_util.h"
#include "host/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  host::GifPicture p;
  p.width = p.height = p.bits = 3;
  p.pixels.assign(9, 1);
  p.palette.assign(768, 2);
  std::string why = host::DecodeGif(bytes, p);
  if (!why.empty()) {
    CHECK(why.find('\n') == std::string::npos, "a reason of more than one line");
    CHECK(p.width == 0 && p.height == 0 && p.bits == 0 && p.pixels.empty() && p.palette.empty(),
          "a refusal left a picture behind: " + why);
    return 0;
  }
  CHECK(host::LooksLikeGif(bytes), "read a GIF that does not start as one");
  CHECK(p.width >= 1 && p.height >= 1, "a picture of no size");
  CHECK(p.pixels.size() == static_cast<size_t>(p.width) * p.height, "pixels not the picture's size");
  CHECK(p.bits >= 1 && p.bits <= 8, "a colour map of " + std::to_string(p.bits) + " bits");
  CHECK(p.palette.size() == 768, "a palette of " + std::to_string(p.palette.size()) + " bytes");
  return 0;
}
