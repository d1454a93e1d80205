// What the terminal backend sends to a terminal (a pty): the bytes of moving
// a menu's highlight, and the flushes and write() calls of a full first frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "host/pty_fixture.h"
#include "host/terminal_backend.h"
#include "kit/screen.h"

namespace {

// write() calls this process made so far (Linux: syscw in /proc/self/io).
long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// The main menu's look: the shaded background, a framed box, entries, one highlighted.
constexpr int kMenuX1 = 27, kMenuY1 = 7, kMenuX2 = 53, kMenuY2 = 17;
constexpr int kEntries = 8;

void DrawMenu(kit::Screen& s, int highlighted) {
  s.Fill(0x0F, 0xB0);
  s.FillRect(1, 1, 80, 1, 0x1F, ' ');
  s.Write(30, 1, 0x1F, "FlikDeck");
  s.FillRect(kMenuX1, kMenuY1, kMenuX2, kMenuY2, 0x1E, ' ');
  for (int x = kMenuX1; x <= kMenuX2; ++x) s.At(x, kMenuY1).ch = s.At(x, kMenuY2).ch = 0xCD;
  for (int y = kMenuY1; y <= kMenuY2; ++y) s.At(kMenuX1, y).ch = s.At(kMenuX2, y).ch = 0xBA;
  for (int i = 0; i < kEntries; ++i) {
    int y = kMenuY1 + 1 + i;
    s.Write(kMenuX1 + 2, y, 0x1E, " Menu entry number " + std::to_string(i + 1) + "  ");
    if (i == highlighted) s.Recolor(kMenuX1 + 1, y, kMenuX2 - 1, y, 0x70);
  }
  s.SetCursorShape(kit::CursorShape::kHidden);
}

void BM_MenuHighlightMove(benchmark::State& state) {
  host::Pty pty;
  std::string error;
  auto term = host::TerminalBackend::OpenOn(pty.slave(), pty.slave(), "xterm-256color", error);
  if (!term) {
    state.SkipWithError(error.c_str());
    return;
  }
  kit::Screen screen;
  DrawMenu(screen, 0);
  term->Present(screen);
  pty.Take();
  int highlighted = 0;
  long moves = 0;
  for (auto _ : state) {
    highlighted = (highlighted + 1) % kEntries;
    DrawMenu(screen, highlighted);  // the kit redraws the whole menu; one row pair changes
    term->Present(screen);
    ++moves;
  }
  double bytes = static_cast<double>(pty.Take().size()) / static_cast<double>(moves);
  state.counters["bytes_per_move"] = bytes;
  if (bytes >= 300) state.SkipWithError("moving the highlight sends 300 bytes or more");
}
BENCHMARK(BM_MenuHighlightMove)->Iterations(200);

void BM_FullFirstFrame(benchmark::State& state) {
  host::Pty pty;
  kit::Screen screen;
  DrawMenu(screen, 0);
  long flushes = 0, writes = 0, bytes = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string error;
    auto term = host::TerminalBackend::OpenOn(pty.slave(), pty.slave(), "xterm-256color", error);
    if (!term) {
      state.SkipWithError(error.c_str());
      return;
    }
    pty.Take();
    state.ResumeTiming();
    long before = WriteCalls();
    term->Present(screen);
    writes += WriteCalls() - before;
    flushes += term->GetStats().flushes;
    state.PauseTiming();
    bytes += static_cast<long>(pty.Take().size());
    ++frames;
    term->Close();
    pty.Take();
    state.ResumeTiming();
  }
  state.counters["flushes_per_frame"] = static_cast<double>(flushes) / frames;
  state.counters["write_calls_per_frame"] = static_cast<double>(writes) / frames;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
  if (flushes != frames) state.SkipWithError("a full first frame took more than one flush");
}
BENCHMARK(BM_FullFirstFrame)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
