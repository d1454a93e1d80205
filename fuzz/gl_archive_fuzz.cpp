// The .GL archive reader and the picture reader on arbitrary bytes. A read
// archive's members lie inside the file; writing them again and reading that
// gives the same names and data; a picture read is written back to the same
// bytes; a decoded PIC or CLP has one index per pixel within its depth; a
// script member runs to an end.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_util.h"
#include "gl/archive.h"
#include "gl/pic.h"
#include "gl/picture.h"
#include "gl/runner.h"
#include "gl/stages.h"
#include "gl_fuzz.h"


namespace {

FUZZ_UNTRACED bool IndexesWithin(const gl::Image& img) {
  for (uint8_t v : img.pixels)
    if (v >= (1 << img.bits)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  gl::Archive a;
  std::string why = gl::ReadArchive(bytes, a);
  CHECK(why.find('\n') == std::string::npos, "a reason of more than one line");
  if (!why.empty()) {
    CHECK(a.members.empty(), "members kept after a refusal");
  } else {
    for (const gl::Member& mb : a.members) {
      CHECK(!mb.name.empty() && mb.name.size() < gl::kNameSize, "member name size");
      CHECK(uint64_t{mb.offset} + 4 + mb.data.size() <= size, "member runs past the file");
      CHECK(bytes.substr(mb.offset + 4, mb.data.size()) == mb.data,
            "member data not from its offset");
      gl::Picture p;
      if (gl::ReadPicture(mb.data, p).empty()) {
        CHECK(p.width >= 1 && p.width <= 80 && p.height >= 1 && p.height <= 25, "picture size");
        CHECK(p.cells.size() == static_cast<size_t>(p.width * p.height), "picture cells");
        CHECK(gl::WritePicture(p) == mb.data, "picture does not write back");
      }
    }
    // Every script runs to an end: a frame limit, a loop come round, or a
    // stretch without frames; no frame is written larger than its screen.
    // (script_fuzz runs scripts at length; here they meet the archive's
    // own pictures, which must not be too large to decode at speed.)
    bool small = true;
    for (const gl::Member& mb : a.members) small = small && !fuzz::Oversized(mb.data);
    for (const gl::Member& mb : a.members) {
      if (!small || !gl::HasExtension(mb.name, ".TXT")) continue;
      gl::StillsStage stills(
          [](const gl::Screen& s, int) {
            CHECK(s.pixels().size() == static_cast<size_t>(s.width()) * s.height(), "frame size");
            return std::string();
          },
          8);
      gl::RunReport r = gl::RunScript(gl::Library(a, ""), mb.data, stills, {500});
      CHECK(gl::DescribeReport(r).find('\0') == std::string::npos, "a NUL in the report");
    }
    std::string again;
    CHECK(gl::WriteArchive(a.members, again).empty(), "members read cannot be written");
    gl::Archive b;
    CHECK(gl::ReadArchive(again, b).empty(), "a written archive cannot be read");
    CHECK(b.members.size() == a.members.size(), "member count changed");
    for (size_t i = 0; i < a.members.size(); ++i)
      CHECK(b.members[i].name == a.members[i].name && b.members[i].data == a.members[i].data,
            "member changed on the way round");
  }
  gl::Picture p;
  if (gl::ReadPicture(bytes, p).empty()) CHECK(gl::WritePicture(p) == bytes, "picture round trip");
  gl::Image img;
  if (!fuzz::Oversized(bytes) && gl::DecodePicture(bytes, img).empty()) {
    CHECK(img.width >= 1 && img.height >= 1 && img.bits >= 1 && img.bits <= 8, "image header");
    CHECK(img.pixels.size() == static_cast<size_t>(img.width) * img.height, "image pixels");
    CHECK(IndexesWithin(img), "index beyond the depth");
  }
  return 0;
}
