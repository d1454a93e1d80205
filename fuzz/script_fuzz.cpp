// The script parser and runner on raw script text, with a few pictures,
// clips and fonts at hand in an archive of their own: a backdrop with a
// palette, small pictures of other depths, clips raw and run-length coded, a
// font, and members that do not decode.
//
// Invariants: the parsed lines are commands in upper case, numbered in the
// text's order, and each label leads to a line or the end; every screen the
// stage is shown is one of the video modes or a picture's size, with one
// colour index per pixel; the run ends within a bounded number of steps
// (the stage stops it after kFrames frames, and no more than kQuiet commands
// pass without one); the report holds printable ASCII and line ends only.
#include <algorithm>

#include "fuzz_util.h"
#include "gl/pic_writer.h"
#include "gl/runner.h"
#include "gl/script.h"

namespace {

constexpr int kFrames = 4;    // frames shown at a wait or the end before the stage stops
constexpr long kQuiet = 64;   // commands without a frame before the runner stops
// The most the stage is called for one command: a wipe shows and waits once
// for each of its steps; the runner also looks for Esc now and then.
constexpr long kCallsPerCommand = 4 * gl::kFadeSteps;

gl::Image Pattern(int w, int h, int bits, int x = 0, int y = 0) {
  gl::Image img;
  img.width = w, img.height = h, img.x = x, img.y = y, img.bits = bits;
  img.palette = gl::DefaultPalette(bits);
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      img.pixels.push_back(static_cast<uint8_t>(((px / 3) ^ py) & ((1 << bits) - 1)));
  return img;
}

// A font of the original layout: length, count, first code, width, height,
// bytes a glyph, then the glyphs' rows; three 5x4 glyphs from 'A'.
std::string SmallFont() {
  std::string f = {19, 0, 3, 'A', 5, 4, 4};
  for (uint8_t row : {0x70, 0x88, 0xF8, 0x88, 0xF0, 0x88, 0xF0, 0xF8, 0x78, 0x80, 0x80, 0x78})
    f += static_cast<char>(row);
  return f;
}

const gl::Library& Pictures() {
  static const gl::Library lib = [] {
    gl::Image back = Pattern(24, 15, 8, 20, 10);
    back.ownPalette = true;
    for (int i = 0; i < 256; ++i)
      back.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
    std::string cut = gl::EncodePic(Pattern(12, 4, 4), 'G', 0x31);
    cut.resize(cut.size() / 2);
    gl::Archive a;
    a.members = {
        {"BACK.PIC", 0, gl::EncodePic(back, 'L', 0x08)},
        {"EGA.PIC", 0, gl::EncodePic(Pattern(16, 6, 4, 300, 180), 'G', 0x31)},
        {"MONO.PIC", 0, gl::EncodePic(Pattern(17, 3, 1, 2, 2), 'C', 0x01)},
        {"CGA.PIC", 0, gl::EncodePic(Pattern(17, 5, 2), 'A', 0x02)},
        {"BOX.CLP", 0, gl::EncodeClip(Pattern(12, 5, 8), 0x08, true)},
        {"RAW.CLP", 0, gl::EncodeClip(Pattern(9, 7, 4), 0x04, false)},
        {"DOT.CLP", 0, gl::EncodeClip(Pattern(1, 1, 8), 0x08, false)},
        {"WIDE.CLP", 0, gl::EncodeClip(Pattern(150, 1, 2), 0x02, true)},
        {"CUT.PIC", 0, cut},
        {"JUNK.PIC", 0, "\x34\x12not a picture"},
        {"EMPTY.CLP", 0, ""},
        {"NEXT.TXT", 0, "PLOAD BACK,1\r\nPFADE 0,1\r\n"},
        {"SMALL.SET", 0, SmallFont()},
        {"BROKEN.FNT", 0, "\x05\x00\x01\x02"},
    };
    return gl::Library(a, "");
  }();
  return lib;
}

// The pictures are small, so that a run costs little more than its commands.
// The sizes a screen may have: the video modes, and each picture's that
// decodes, since a script without VIDEO takes the first picture's.
bool KnownSize(int w, int h) {
  static const std::vector<std::pair<int, int>> sizes = [] {
    std::vector<std::pair<int, int>> out = {{320, 200}};
    for (char c = 'A'; c <= 'Z'; ++c) {
      gl::VideoMode m;
      if (gl::FindVideoMode(c, m)) out.emplace_back(m.width, m.height);
    }
    for (const gl::Member& mb : Pictures().archive().members) {
      gl::Image img;
      if (gl::DecodePicture(mb.data, img).empty()) out.emplace_back(img.width, img.height);
    }
    return out;
  }();
  return std::find(sizes.begin(), sizes.end(), std::make_pair(w, h)) != sizes.end();
}

// Stops the run after kFrames frames and counts every call; waits end by
// timeout, except that every third is cut short by a key.
struct CountingStage : gl::Stage {
  long calls = 0, frames = 0, waits = 0;
  bool Show(const gl::Screen& s, gl::Moment m, uint64_t) override {
    ++calls;
    CHECK(s.Sized() && KnownSize(s.width(), s.height()),
          "a screen of " + std::to_string(s.width()) + "x" + std::to_string(s.height()));
    CHECK(s.pixels().size() == static_cast<size_t>(s.width()) * s.height(),
          "a screen whose pixels are not its size");
    bool counted = m == gl::Moment::WaitKey || m == gl::Moment::Wait || m == gl::Moment::End;
    return !counted || ++frames < kFrames;
  }
  gl::Wake Wait(int) override {
    ++calls;
    return ++waits % 3 == 0 ? gl::Wake::Key : gl::Wake::Timeout;
  }
  void Tone(int, int) override { ++calls; }
};

void CheckParsed(const gl::Script& script) {
  int last = 0;
  for (const gl::ScriptLine& l : script.lines) {
    CHECK(l.number > last, "script lines out of order");
    last = l.number;
    for (char c : l.command)
      CHECK(!(c >= 'a' && c <= 'z'), "a command word in lower case: " + l.command);
  }
  for (const auto& [label, at] : script.labels) {
    CHECK(at <= script.lines.size(), "label " + label + " beyond the end");
    for (char c : label) CHECK(!(c >= 'a' && c <= 'z'), "a label in lower case: " + label);
  }
}

FUZZ_UNTRACED void CheckReport(const std::string& said) {
  CHECK(said.empty() || said.back() == '\n', "a report that does not end its line");
  for (size_t i = 0; i < said.size(); ++i) {
    auto b = static_cast<unsigned char>(said[i]);
    CHECK(b == '\n' ? i > 0 && said[i - 1] != '\n' : b >= 0x20 && b < 0x7F,
          "byte " + std::to_string(b) + " at " + std::to_string(i) + " of the report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckParsed(gl::ParseScript(text));
  CountingStage stage;
  gl::RunReport r = gl::RunScript(Pictures(), text, stage, {kQuiet});
  CHECK(stage.calls <= (kFrames + 1) * (kQuiet + 2) * kCallsPerCommand,
        "a run of " + std::to_string(stage.calls) + " stage calls");
  CheckReport(gl::DescribeReport(r));
  return 0;
}
