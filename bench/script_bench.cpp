// The script commands that draw as they go: TEXT of 40 characters in an 8x8
// font, and each step of a FLOAT of a 32x32 clip across a 320x200 screen
// (delay 0) through the runner, shown at every step in an SDL window (dummy
// video driver) or as 256-colour symbols of an 80x24 terminal written to a
// pseudo-terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gl/archive.h"
#include "gl/font.h"
#include "gl/font_writer.h"
#include "gl/pic_writer.h"
#include "gl/runner.h"
#include "host/picture_cells.h"
#include "host/sdl_window.h"

namespace {

constexpr int kTexts = 1000;  // TEXT commands in one run of the loop
const std::string kForty = "THE QUICK BROWN FOX JUMPS OVER 12345678";  // 40 with the blank

// An 8x8 font of the original layout, every code from the space to '~' a
// pattern of its own.
std::string Font8x8() {
  gl::Font f;
  f.height = 8;
  f.cellWidth = 8;
  for (int c = ' '; c <= '~'; ++c) {
    gl::Glyph& g = f.glyphs[c];
    g.width = 8;
    g.bits.resize(64);
    for (int i = 0; i < 64; ++i) g.bits[i] = (i * 13 + c * 7) % 5 < 2;
  }
  return gl::EncodeFont(f, ' ', '~' - ' ' + 1);
}

gl::Image Picture(int w, int h, int seed) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8, img.ownPalette = true;
  img.palette = gl::DefaultPalette(8);
  img.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(32 + (x / 9 + y / 7 + seed) % 64);
  return img;
}

gl::Library Lib() {
  gl::Archive a;
  a.members = {{"F8.SET", 0, Font8x8()},
               {"BACK.PIC", 0, gl::EncodePic(Picture(320, 200, 0), 'L', 0x08)},
               {"C.CLP", 0, gl::EncodeClip(Picture(32, 32, 17), 0x08, true)}};
  return gl::Library(a, "");
}

// Every screen the runner shows goes to `present`; no wait waits.
struct EveryStep : gl::Stage {
  std::function<void(const gl::Screen&)> present;
  long shown = 0;
  bool Show(const gl::Screen& s, gl::Moment, uint64_t) override {
    if (present) present(s);
    ++shown;
    return true;
  }
  gl::Wake Wait(int) override { return gl::Wake::Timeout; }
  void Tone(int, int) override {}
};

void BM_Text40CharactersFont8x8(benchmark::State& state) {
  gl::Library lib = Lib();
  std::string script = "VIDEO L\r\nFLOAD F8\r\nCOLOR 15\r\nFGAPS 0\r\nMARK " +
                       std::to_string(kTexts) + "\r\nTEXT 2,100," + kForty + "\r\nLOOP\r\n";
  EveryStep stage;
  std::chrono::duration<double, std::micro> spent{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    gl::RunReport r = gl::RunScript(lib, script, stage);
    spent += std::chrono::steady_clock::now() - start;
    if (!r.problems.empty()) state.SkipWithError(r.problems[0].c_str());
  }
  // Time per TEXT command: each run plays kTexts of them (the set-up and
  // the LOOPs are counted in, so this errs on the slow side).
  state.counters["us_per_TEXT"] = spent.count() / (static_cast<double>(state.iterations()) * kTexts);
}
BENCHMARK(BM_Text40CharactersFont8x8)->Unit(benchmark::kMillisecond);

// FLOAT 0,0 to 288,168 one pixel a step: 289 steps, each composed (the
// background put back, the clip drawn) and shown.
const char* kFloat =
    "VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nCLOAD C,1\r\nFLOAT 0,0,288,168,1,0,1\r\n";
constexpr int kSteps = 289;

void RunFloat(benchmark::State& state, EveryStep& stage) {
  gl::Library lib = Lib();
  std::chrono::duration<double, std::milli> spent{};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    gl::RunReport r = gl::RunScript(lib, kFloat, stage);
    spent += std::chrono::steady_clock::now() - start;
    if (!r.problems.empty()) state.SkipWithError(r.problems[0].c_str());
  }
  state.counters["ms_per_step"] = spent.count() / (static_cast<double>(state.iterations()) * kSteps);
}

void BM_FloatStepWindow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::string why;
  auto window = host::SdlWindow::Open("bench", why, true);
  if (!window) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<uint8_t> rgb;
  EveryStep stage;
  stage.present = [&](const gl::Screen& s) {
    s.ToRgb(rgb);
    window->Show(rgb.data(), s.width(), s.height());
  };
  RunFloat(state, stage);
}
BENCHMARK(BM_FloatStepWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloatStepTerminal256(benchmark::State& state) {
  int master = -1, slave = -1;
  winsize size{24, 80, 0, 0};
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // A reader on the other side, as the terminal would be.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buf[65536];
    while (!done)
      if (::read(master, buf, sizeof buf) <= 0) break;
  });
  int cols, rows, left, top;
  host::FitPicture(80, 24, cols, rows, left, top);
  host::PictureCells cells(host::CellMode::Colors256, cols, rows, left, top);
  std::vector<uint8_t> rgb;
  size_t bytes = 0, most = 0;
  EveryStep stage;
  stage.present = [&](const gl::Screen& s) {
    s.ToRgb(rgb);
    std::string out = cells.Frame(rgb.data(), s.width(), s.height());
    for (size_t at = 0; at < out.size();) {
      ssize_t n = ::write(slave, out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    bytes += out.size();
    most = std::max(most, out.size());
  };
  RunFloat(state, stage);
  state.counters["bytes_per_step"] =
      static_cast<double>(bytes) / static_cast<double>(stage.shown ? stage.shown : 1);
  state.counters["most_bytes"] = static_cast<double>(most);
  done = true;
  ::close(slave);
  reader.join();
  ::close(master);
}
BENCHMARK(BM_FloatStepTerminal256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
