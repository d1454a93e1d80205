// The PIC and CLP decoders on raw bytes, each reading the same input.
//
// Invariants: a decoded image has a size from 1x1, a depth of 1 to 8 bits
// and one colour index per pixel within that depth; a refusal gives its
// reason in one line and leaves an empty image, whatever the image held
// before; DecodePicture gives what one of the two decoders gives; a picture
// of one plane written again by our writer decodes to the same pixels.
#include "fuzz_util.h"
#include "gl/pic.h"
#include "gl/pic_writer.h"
#include "gl_fuzz.h"

namespace {

// An image with something in every field, so a refusal that leaves any of
// it is seen.
gl::Image Filled() {
  gl::Image img;
  img.width = 3, img.height = 2, img.x = 5, img.y = 6, img.bits = 8, img.mode = 'L';
  img.ownPalette = img.interleaved = true;
  img.palette[7] = {1, 2, 3};
  img.pixels.assign(6, 9);
  return img;
}

FUZZ_UNTRACED bool IndexesWithin(const gl::Image& img) {
  for (uint8_t v : img.pixels)
    if (v >= (1 << img.bits)) return false;
  return true;
}

bool Same(const gl::Image& a, const gl::Image& b) {
  return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y &&
         a.bits == b.bits && a.mode == b.mode && a.ownPalette == b.ownPalette &&
         a.interleaved == b.interleaved && a.palette == b.palette && a.pixels == b.pixels;
}

// "" or the reason; checks what every decoder promises.
std::string Decode(std::string (*decode)(std::string_view, gl::Image&), std::string_view bytes,
                   gl::Image& img, const char* which) {
  img = Filled();
  std::string why = decode(bytes, img);
  const std::string w = which;
  if (!why.empty()) {
    CHECK(why.find('\n') == std::string::npos, w + ": a reason of more than one line");
    CHECK(Same(img, gl::Image{}), w + ": a refusal left an image behind: " + why);
    return why;
  }
  CHECK(img.width >= 1 && img.height >= 1, w + ": an image of no size");
  CHECK(img.bits >= 1 && img.bits <= 8, w + ": a depth of " + std::to_string(img.bits));
  CHECK(img.pixels.size() == static_cast<size_t>(img.width) * img.height,
        w + ": " + std::to_string(img.pixels.size()) + " pixels for " + std::to_string(img.width) +
            "x" + std::to_string(img.height));
  CHECK(IndexesWithin(img), w + ": a colour index beyond the depth");
  return why;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (fuzz::Oversized(bytes)) return 0;
  gl::Image pic, clip, any;
  bool isPic = Decode(gl::DecodePic, bytes, pic, "DecodePic").empty();
  bool isClip = Decode(gl::DecodeClip, bytes, clip, "DecodeClip").empty();
  // As a member of any name, and as one named .PIC.
  auto byContent = [](std::string_view b, gl::Image& out) { return gl::DecodePicture(b, out); };
  auto asPic = [](std::string_view b, gl::Image& out) { return gl::DecodePicture(b, out, true); };
  for (auto decode : {+byContent, +asPic})
    if (Decode(decode, bytes, any, "DecodePicture").empty())
      CHECK((isPic && Same(any, pic)) || (isClip && Same(any, clip)),
            "DecodePicture gave what neither decoder gives");

  // One plane leaves the writer no choice of order, so its pictures read
  // back as they were.
  const int planeInfo = size > 10 ? static_cast<uint8_t>(bytes[10]) : 0;
  if (isPic && (planeInfo >> 4) == 0) {
    gl::Image again;
    std::string why = gl::DecodePic(gl::EncodePic(pic, pic.mode, planeInfo), again);
    CHECK(why.empty(), "a written picture is refused: " + why);
    CHECK(again.width == pic.width && again.height == pic.height && again.x == pic.x &&
              again.y == pic.y && again.bits == pic.bits && again.pixels == pic.pixels,
          "a picture written again reads otherwise");
  }
  if (isClip && (planeInfo >> 4) == 0) {
    for (bool compress : {false, true}) {
      // A clip's size word counts its bytes: a larger one cannot be written.
      std::string written = gl::EncodeClip(clip, planeInfo, compress);
      if (written.size() > 0xFFFF) break;
      gl::Image again;
      std::string why = gl::DecodeClip(written, again);
      CHECK(why.empty(), "a written clip is refused: " + why);
      CHECK(again.width == clip.width && again.height == clip.height && again.x == clip.x &&
                again.y == clip.y && again.bits == clip.bits && again.pixels == clip.pixels,
            std::string("a clip written again ") + (compress ? "run-length coded" : "raw") +
                " reads otherwise");
    }
  }
  return 0;
}
