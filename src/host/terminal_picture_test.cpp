/*
 * Checks how the display mode is chosen, where the picture's area is placed and which bytes
 * PictureCells sends for a frame. One frame test counts cursor moves to show that unchanged cells
 * cost nothing; the other feeds the bytes to Replay, a small terminal model, and compares its grid
 * with the cells PictureCells computed. Replay keeps its state between frames, so a wrong partial
 * update shows up as a differing cell. The last test uses SDL's dummy driver and needs no display.
 */
#include "host/terminal_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "host/picture_cells.h"
#include "host/sdl_window.h"

namespace host {
namespace {

// Several rows set two signals against each other to pin the order of the checks: the user's
// choice beats a kitty answer, and a locale without UTF-8 beats truecolor. For "64;14"
// ChooseCellMode searches ";64;14;" for ";4;" and finds none. A colour count of -1 means unknown
// and must not pass for fewer than 8, so "odd" gets 16 colours while 0 and 2 give Mono.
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

// The wanted sizes follow from 4:3 with cells twice as high as wide, which makes 8 columns for 3
// rows, rounded down. 25 rows give 25 * 8 / 3 = 66 columns and a left margin of (80 - 66) / 2 = 7;
// 40 columns give 15 rows and a top margin of (50 - 15) / 2 = 17.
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
    // Parameters are digits and semicolons, so the first H or m ends the sequence: "ESC [3;4H"
    // counts and "ESC [0m" does not.
    size_t end = out.find_first_of("Hm", at);
    n += end != std::string::npos && out[end] == 'H';
  }
  return n;
}

TEST(PictureCellsTest, OnlyChangedCellsAreSentAgain) {
  for (CellMode mode : {CellMode::TrueColor, CellMode::Colors256, CellMode::Colors16,
                        CellMode::Ascii, CellMode::Mono}) {
    // Left 3 and top 2 count from 0 but the terminal counts from 1, so the first move must go to
    // row 3, column 4.
    PictureCells cells(mode, 16, 6, 3, 2);
    // 64x48 pixels on 16x6 cells make 4x8 pixels a cell, so the white square below fills just the
    // last cell of the last row.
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
    // After Invalidate the same picture has to be sent whole again, one move for each of the 6
    // rows, though no cell changed.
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

// A terminal as far as the picture uses one: cursor moves, colours (SGR)
// and UTF-8 symbols written at the cursor.
struct Replay {
  // -1 is the terminal's default colour; other values are a palette index or a packed 0xRRGGBB, as
  // in PictureCells::Cell.
  struct Pen {
    int fg = -1, bg = -1;
  };
  int cols, rows;
  std::vector<PictureCells::Cell> grid;
  Pen pen;
  int x = 0, y = 0;
  Replay(int c, int r) : cols(c), rows(r), grid(static_cast<size_t>(c) * r, {' ', -1, -1}) {}

  // Applies the codes to the pen from left to right, since one sequence may carry several. 38 and
  // 48 take the codes after them as arguments: "38;5;196" sets foreground 196, "48;2;255;0;0" sets
  // background 0xFF0000.
  void Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      int v = p[k];
      if (v == 0) pen = Pen{};
      else if (v >= 30 && v <= 37) pen.fg = v - 30;
      else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
      else if (v == 39) pen.fg = -1;
      else if (v >= 40 && v <= 47) pen.bg = v - 40;
      else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
      else if (v == 49) pen.bg = -1;
      else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        (v == 38 ? pen.fg : pen.bg) = p[k + 2];
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (v == 38 ? pen.fg : pen.bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        k += 4;
      } else {
        ADD_FAILURE() << "an SGR code the picture should not send: " << v;
      }
    }
  }
  // Reads the bytes as a terminal would and keeps cursor and pen for the next call. A failed
  // ASSERT returns from Feed alone, which is why it must stay void; the calling test goes on.
  void Feed(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      if (c == 0x1B) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[') << "only CSI sequences";
        size_t j = i + 2;
        while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7E)) ++j;
        ASSERT_LT(j, out.size());
        std::vector<int> p;
        std::string params = out.substr(i + 2, j - i - 2), part;
        std::stringstream ss(params);
        while (std::getline(ss, part, ';')) p.push_back(std::atoi(part.c_str()));
        if (p.empty()) p.push_back(0);
        if (out[j] == 'm') {
          Sgr(p);
        } else {
          ASSERT_EQ(out[j], 'H');
          // The terminal counts rows and columns from 1, the grid from 0; a missing column means
          // column 1.
          y = p[0] - 1;
          x = p.size() > 1 ? p[1] - 1 : 0;
        }
        i = j + 1;
        continue;
      }
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      // The lead byte loses its length bits and each further byte adds six bits. In hex, E2 96 80
      // has length 3: E2 & 0F is 2, 2 << 6 | 16 is 96, and 96 << 6 | 0 is 2580.
      uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
      i += len;
      // Nothing wraps or scrolls in this model: a symbol past the edge is an error in the frame.
      ASSERT_TRUE(x >= 0 && x < cols && y >= 0 && y < rows) << x << "," << y;
      grid[static_cast<size_t>(y) * cols + x] = {cp, pen.fg, pen.bg};
      ++x;
    }
  }
};

// Pictures of flat colour with edges and fine detail: symbol cells beside
// blanks of the same background, and blanks before symbols.
std::vector<uint8_t> Scene(int w, int h, int step) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Bands are 9 pixels high and one in three is dark; `step` moves them, so between frames
      // some rows change and others stay.
      bool band = (y / 9 + step) % 3 == 0;
      bool dot = (x + 3 * step) % 23 < 4 && y % 17 < 6;
      p[0] = dot ? 250 : band ? 30 : 200;
      p[1] = dot ? 250 : band ? 90 : 40;
      p[2] = dot ? 40 : band ? 160 : 40;
      if (x > w / 2 && y > h / 2 && step == 2) p[0] = p[1] = p[2] = 0;  // a corner turns black
    }
  return rgb;
}

TEST(PictureCellsTest, TheTerminalShowsTheComputedCellsAfterEveryFrame) {
  struct Size {
    int cols, rows;
  } sizes[] = {{64, 24}, {133, 50}, {37, 14}};
  for (CellMode mode :
       {CellMode::TrueColor, CellMode::Colors256, CellMode::Colors16, CellMode::Ascii}) {
    for (Size size : sizes) {
      PictureCells cells(mode, size.cols, size.rows, 2, 1);
      Replay term(size.cols + 4, size.rows + 2);
      int symbolThenBlank = 0, blankThenSymbol = 0, rowStarts = 0;
      // The fourth frame repeats scene 0 after scene 2, so the black corner has to be painted over
      // again.
      for (int step = 0; step < 4; ++step) {
        std::vector<uint8_t> rgb = Scene(320, 200, step % 3);
        term.Feed(cells.Frame(rgb.data(), 320, 200));
        int wrong = 0;
        for (int y = 0; y < size.rows; ++y)
          for (int x = 0; x < size.cols; ++x) {
            const PictureCells::Cell& want = cells.cells()[static_cast<size_t>(y) * size.cols + x];
            const PictureCells::Cell& got = term.grid[static_cast<size_t>(y + 1) * term.cols + x + 2];
            bool blank = want.ch == ' ';
            // A space shows only its background, so a differing foreground cannot be seen and is
            // no error.
            bool same = got.ch == want.ch && got.bg == want.bg && (blank || got.fg == want.fg);
            if (!same && wrong++ < 3)
              ADD_FAILURE() << CellModeName(mode) << " " << size.cols << "x" << size.rows
                            << " frame " << step << ": cell " << x << "," << y << " shows "
                            << got.ch << " " << got.fg << "/" << got.bg << ", computed "
                            << want.ch << " " << want.fg << "/" << want.bg;
            if (x > 0) {
              const PictureCells::Cell& before =
                  cells.cells()[static_cast<size_t>(y) * size.cols + x - 1];
              // Counts neighbouring cells of the kinds the update must get right; the checks after
              // the loop make sure the scene really holds some, so that the test cannot pass for
              // lack of them.
              symbolThenBlank += blank && before.ch != ' ' && before.bg == want.bg;
              blankThenSymbol += !blank && before.ch == ' ';
            } else {
              rowStarts += want.bg >= 0;
            }
          }
        EXPECT_EQ(wrong, 0) << CellModeName(mode) << " frame " << step;
      }
      // The scene holds the cases that went wrong before.
      EXPECT_GT(symbolThenBlank, 0) << CellModeName(mode);
      EXPECT_GT(blankThenSymbol, 0) << CellModeName(mode);
      EXPECT_GT(rowStarts, 0) << CellModeName(mode);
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
