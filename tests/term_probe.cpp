// A small program for the terminal tests: draws a known screen through the
// terminal backend and reports every decoded event, on row 25 and as one line
// of a log file (the first argument). Keys: 'c' runs a child program around
// Suspend/Resume, 'q' ends with a console text left on the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/terminal_backend.h"
#include "kit/console.h"
#include "kit/screen.h"

namespace {

void DrawKnownScreen(kit::Screen& s) {
  s.Fill(0x0F, 0xB0);
  // A single-line frame in yellow on blue, 30x8 at (5,3).
  const int x1 = 5, y1 = 3, x2 = 34, y2 = 10;
  s.FillRect(x1, y1, x2, y2, 0x1E, ' ');
  for (int x = x1 + 1; x < x2; ++x) s.At(x, y1).ch = s.At(x, y2).ch = 0xC4;
  for (int y = y1 + 1; y < y2; ++y) s.At(x1, y).ch = s.At(x2, y).ch = 0xB3;
  s.At(x1, y1).ch = 0xDA;
  s.At(x2, y1).ch = 0xBF;
  s.At(x1, y2).ch = 0xC0;
  s.At(x2, y2).ch = 0xD9;
  s.Write(x1 + 2, y1 + 1, 0x1E, "PROBE READY");
  // A 0x4F box with the check mark in it.
  s.FillRect(40, 3, 70, 10, 0x4F, ' ');
  s.At(50, 6).ch = 0xFB;
  // The glyphs of the control range and 0x7F, in grey on black.
  const uint8_t low[] = {0x01, 0x02, 0x03, 0x10, 0x11, 0x1E, 0x1F, 0x7F};
  for (int i = 0; i < 8; ++i) s.At(5 + i, 12) = kit::Cell{low[i], 0x07};
  s.SetCursorShape(kit::CursorShape::kHidden);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto term = host::TerminalBackend::Open(error);
  if (!term) {
    std::fprintf(stderr, "term_probe: %s\n", error.c_str());
    return 1;
  }
  FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  if (log) {
    std::fprintf(log, "pid %d colours %d\n", static_cast<int>(getpid()), term->Colours());
    std::fflush(log);
  }
  kit::Screen screen;
  kit::Console console(screen);
  DrawKnownScreen(screen);
  term->Present(screen);
  int count = 0;
  for (;;) {
    kit::Event e = term->NextEvent(-1);
    if (e.type == kit::Event::Type::kNone) continue;
    std::string name = kit::Describe(e);
    if (log) {
      std::fprintf(log, "%s\n", name.c_str());
      std::fflush(log);
    }
    if (e.IsKey('q')) break;
    if (e.IsKey('c')) {
      console.GotoXY(1, 13);
      console.WriteLn("About to run the child");
      term->Present(screen);  // as the shell does before EXEC: the child gets this screen
      term->Suspend(&console);
      int rc = std::system("printf 'CHILD RAN\\n'; sleep 1");
      term->Resume();
      name += rc == 0 ? " child done" : " child failed";
    }
    screen.FillRect(1, 25, 80, 25, 0x70, ' ');
    screen.Write(1, 25, 0x70, std::to_string(++count) + " " + name);
    term->Present(screen);
  }
  console.ClrScr();
  console.WriteLn("Have a nice day!");
  term->Present(screen);
  term->Close(&console);
  if (log) std::fclose(log);
  return 0;
}
