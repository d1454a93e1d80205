// The stand-in player's speeds: decoding a full-screen 256-colour PIC, and a
// small clip moved across a picture by PUTUP, presented in an SDL window
// (dummy video driver) and as terminal symbols at 80x24 (bytes sent per
// frame counted), and what a change of the whole picture costs there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/pic.h"
#include "gl/pic_writer.h"
#include "gl/screen.h"
#include "host/picture_cells.h"
#include "host/sdl_window.h"

namespace {

// A 320x200 picture in 256 colours as a paint program leaves it: smooth
// bands with detail, so the run-length coding has both runs and literals.
gl::Image Landscape(int seed = 0) {
  gl::Image img;
  img.width = 320, img.height = 200, img.bits = 8, img.ownPalette = true;
  img.palette = gl::DefaultPalette(8);
  img.pixels.resize(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int hill = 120 + static_cast<int>(20 * std::sin((x + seed * 40) / 30.0));
      int v = y < hill ? 32 + y / 8 : 104 + (x * 7 + y * 3 + seed) % 40;
      img.pixels[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(v);
    }
  return img;
}

gl::Image Ball() {
  gl::Image img;
  img.width = 24, img.height = 24, img.bits = 8;
  img.pixels.resize(24 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      img.pixels[static_cast<size_t>(y) * 24 + x] =
          (x - 12) * (x - 12) + (y - 12) * (y - 12) < 120 ? 15 : 1;
  return img;
}

void BM_DecodePic320x200x256(benchmark::State& state) {
  const std::string file = gl::EncodePic(Landscape(), 'L', 0x08);
  gl::Image out;
  for (auto _ : state) {
    std::string why = gl::DecodePic(file, out);
    benchmark::DoNotOptimize(out.pixels.data());
    if (!why.empty()) state.SkipWithError(why.c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecodePic320x200x256)->Unit(benchmark::kMillisecond);

// One PUTUP step: the picture again where the ball was, the ball one step on.
struct Putup {
  gl::Screen screen;
  gl::Image back = Landscape(), ball = Ball();
  std::vector<uint8_t> rgb;
  int step = 0;
  Putup() {
    screen.Reset(320, 200, 8);
    screen.palette() = back.palette;
    screen.Draw(back, 0, 0);
  }
  void Next() {
    int x = (step * 3) % 296, y = 40 + (step * 2) % 120;
    screen.Draw(back, 0, 0);
    screen.Draw(ball, x, y);
    screen.ToRgb(rgb);
    ++step;
  }
};

void BM_PutupLoopSdl(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::string why;
  auto window = host::SdlWindow::Open("bench", why, true);
  if (!window) {
    state.SkipWithError(why.c_str());
    return;
  }
  Putup p;
  for (auto _ : state) {
    p.Next();
    window->Show(p.rgb.data(), 320, 200);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PutupLoopSdl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture area of an 80x24 terminal, in the given symbol mode.
void TerminalLoop(benchmark::State& state, host::CellMode mode, bool wholePicture,
                  bool noise = false) {
  int cols, rows, left, top;
  host::FitPicture(80, 24, cols, rows, left, top);
  host::PictureCells cells(mode, cols, rows, left, top);
  Putup p;
  gl::Image other = Landscape(3);
  if (noise) {  // the worst case: every pixel unlike its neighbours and unlike the last frame
    uint32_t r = 12345;
    for (uint8_t& v : other.pixels) v = static_cast<uint8_t>((r = r * 1103515245 + 12345) >> 16);
  }
  std::vector<uint8_t> otherRgb;
  gl::Screen alt;
  alt.Reset(320, 200, 8);
  alt.Draw(other, 0, 0);
  alt.ToRgb(otherRgb);
  p.Next();
  cells.Frame(p.rgb.data(), 320, 200);  // the first frame sends every cell
  size_t bytes = 0, most = 0, frame = 0;
  for (auto _ : state) {
    const uint8_t* rgb;
    if (wholePicture) {
      rgb = ++frame % 2 ? otherRgb.data() : p.rgb.data();
    } else {
      p.Next();
      rgb = p.rgb.data();
    }
    std::string out = cells.Frame(rgb, 320, 200);
    bytes += out.size();
    most = std::max(most, out.size());
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.counters["most_bytes"] = static_cast<double>(most);
}

void BM_PutupLoopTerminalTrueColor(benchmark::State& s) {
  TerminalLoop(s, host::CellMode::TrueColor, false);
}
void BM_PutupLoopTerminal256(benchmark::State& s) {
  TerminalLoop(s, host::CellMode::Colors256, false);
}
void BM_WholePictureTerminalTrueColor(benchmark::State& s) {
  TerminalLoop(s, host::CellMode::TrueColor, true);
}
void BM_WholePictureTerminal256(benchmark::State& s) {
  TerminalLoop(s, host::CellMode::Colors256, true);
}
void BM_WholePictureNoiseTrueColor(benchmark::State& s) {
  TerminalLoop(s, host::CellMode::TrueColor, true, true);
}
BENCHMARK(BM_PutupLoopTerminalTrueColor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutupLoopTerminal256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholePictureTerminalTrueColor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholePictureTerminal256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholePictureNoiseTrueColor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
