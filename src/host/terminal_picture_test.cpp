#include "host/terminal_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/chafa_cells.h"
#include "host/sdl_window.h"

namespace host {
namespace {

TEST(CellModeTest, TheTerminalsAnswerAndSettingsChoose) {
  const std::string da = "\x1b[?62;22c", daSixel = "\x1b[?62;4;22c";
  const std::string kitty = "\x1b_Gi=31;OK\x1b\\" + da;
  struct Case {
    const char* what;
    std::string answer, term, colorterm;
    int colors;
    bool utf8;
    std::string choice;
    CellMode want;
  } cases[] = {
      {"kitty answers", kitty, "xterm-kitty", "truecolor", 256, true, "", CellMode::Kitty},
      {"sixels in the attributes", daSixel, "xterm", "", 256, true, "", CellMode::Sixel},
      {"a 4 only inside a number is no sixel", "\x1b[?64;14c", "xterm", "", 8, true, "",
       CellMode::Colors16},
      {"true colour", da, "xterm-256color", "truecolor", 256, true, "", CellMode::TrueColor},
      {"24bit", da, "xterm", "24bit", 8, true, "", CellMode::TrueColor},
      {"256 colours", da, "xterm-256color", "", 256, true, "", CellMode::Colors256},
      {"16 colours", da, "linux", "", 8, true, "", CellMode::Colors16},
      {"no answer at all", "", "xterm-256color", "", 256, true, "", CellMode::Colors256},
      {"not UTF-8", da, "xterm-256color", "truecolor", 256, false, "", CellMode::Ascii},
      {"terminfo has no colours", da, "vt100", "", 0, true, "", CellMode::Mono},
      {"terminfo unknown", da, "odd", "", -1, true, "", CellMode::Colors16},
      {"terminfo says two colours", da, "vt100", "", 2, true, "", CellMode::Mono},
      {"dumb", "", "dumb", "", -1, true, "", CellMode::Mono},
      {"the user's choice", kitty, "xterm", "", 256, true, "ascii", CellMode::Ascii},
      {"an unknown choice is ignored", da, "xterm", "", 256, true, "pretty", CellMode::Colors256},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseCellMode(c.answer, c.term, c.colorterm, c.colors, c.utf8, c.choice), c.want)
        << c.what;
}

TEST(FitPictureTest, FourToThreeCentred) {
  struct Case {
    int termCols, termRows, cols, rows, left, top;
  } cases[] = {
      {80, 24, 64, 24, 8, 0},
      {80, 25, 66, 25, 7, 0},
      {200, 50, 133, 50, 33, 0},
      {40, 50, 40, 15, 0, 17},
  };
  for (const Case& c : cases) {
    int cols, rows, left, top;
    FitPicture(c.termCols, c.termRows, cols, rows, left, top);
    EXPECT_EQ(cols, c.cols) << c.termCols << "x" << c.termRows;
    EXPECT_EQ(rows, c.rows) << c.termCols << "x" << c.termRows;
    EXPECT_EQ(left, c.left) << c.termCols << "x" << c.termRows;
    EXPECT_EQ(top, c.top) << c.termCols << "x" << c.termRows;
  }
}

std::vector<uint8_t> Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  return rgb;
}

// The cursor moves in a frame: "ESC [ row ; col H".
int Moves(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = out.find_first_of("Hm", at);
    n += end != std::string::npos && out[end] == 'H';
  }
  return n;
}

TEST(ChafaCellsTest, OnlyChangedCellsAreSentAgain) {
  for (CellMode mode : {CellMode::TrueColor, CellMode::Colors256, CellMode::Colors16,
                        CellMode::Ascii, CellMode::Mono}) {
    ChafaCells cells(mode, 16, 6, 3, 2);
    std::vector<uint8_t> red = Picture(64, 48, 255, 0, 0), changed = red;
    // One square of white in the lower right: a cell or two change.
    for (int y = 40; y < 48; ++y)
      for (int x = 60; x < 64; ++x)
        for (int c = 0; c < 3; ++c) changed[(static_cast<size_t>(y) * 64 + x) * 3 + c] = 255;
    std::string first = cells.Frame(red.data(), 64, 48);
    EXPECT_EQ(Moves(first), 6) << CellModeName(mode) << ": one move a row";
    EXPECT_NE(first.find("\x1b[3;4H"), std::string::npos) << "the area's top left";
    EXPECT_EQ(cells.Frame(red.data(), 64, 48), "") << CellModeName(mode) << ": nothing changed";
    std::string step = cells.Frame(changed.data(), 64, 48);
    EXPECT_GE(Moves(step), 1) << CellModeName(mode);
    EXPECT_LE(Moves(step), 2) << CellModeName(mode);
    EXPECT_LT(step.size(), first.size() / 4) << CellModeName(mode);
    cells.Invalidate();
    EXPECT_EQ(Moves(cells.Frame(changed.data(), 64, 48)), 6) << CellModeName(mode);
    if (mode == CellMode::Ascii || mode == CellMode::Mono) {
      for (char c : first) EXPECT_EQ(c & 0x80, 0) << CellModeName(mode) << ": ASCII only";
    }
    if (mode == CellMode::Mono) {
      EXPECT_EQ(first.find('m'), std::string::npos) << "no colours";
    }
  }
}

TEST(SdlWindowTest, PresentsOnTheDummyDriverAndWaitsItsTime) {
  if (!SdlWindow::BuiltIn()) GTEST_SKIP() << "built without SDL2";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string why;
  EXPECT_EQ(SdlWindow::Open("test", why), nullptr) << "the dummy driver is no display";
  auto w = SdlWindow::Open("test", why, true);
  ASSERT_NE(w, nullptr) << why;
  std::vector<uint8_t> rgb = Picture(320, 200, 1, 2, 3);
  w->Show(rgb.data(), 320, 200);
  w->Show(rgb.data(), 64, 40);  // another size
  EXPECT_EQ(w->Poll(0), ViewKey::None);
  EXPECT_EQ(w->Poll(20), ViewKey::None);
}

}  // namespace
}  // namespace host
