// The stand-in player's picture where users see it: the bytes it sends
// replayed by a real terminal (tmux) and read back cell by cell against the
// cells computed for the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gl/archive.h"
#include "gl/pic_writer.h"
#include "gl/picture.h"
#include "host/picture_cells.h"
#include "host/png_file.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Flat bands with edges and small dots: symbol cells beside blanks of the
// same background, and blanks before symbols.
gl::Image Bands() {
  gl::Image img;
  img.width = 320, img.height = 200, img.bits = 8, img.ownPalette = true;
  img.pixels.resize(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      img.pixels[static_cast<size_t>(y) * 320 + x] =
          (x + 2 * y) % 29 < 3 && y % 13 < 5 ? 3 : (y / 9) % 3 == 0 ? 1 : 2;
  img.palette[1] = {200, 40, 40};
  img.palette[2] = {30, 90, 160};
  img.palette[3] = {250, 250, 40};
  img.palette[4] = {20, 200, 60};
  return img;
}

gl::Image Square(int w, int h, uint8_t colour) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8;
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  for (int y = 0; y < h; ++y) img.pixels[static_cast<size_t>(y) * w + (y * 3) % w] = 3;
  return img;
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = e2e::TempDir("fdk-picture"); }
  void TearDown() override { fs::remove_all(root_); }

  // A show of three frames, each at a WAITKEY: a picture, then a clip put
  // up twice over part of it.
  std::string WriteShow() {
    std::string bytes;
    EXPECT_EQ(gl::WriteArchive({{"S.TXT", 0,
                                 "VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nWAITKEY\r\n"
                                 "CLOAD SQ,1\r\nPUTUP 40,30,1\r\nWAITKEY\r\n"
                                 "PUTUP 200,120,1\r\nWAITKEY\r\n"},
                                {"BACK.PIC", 0, gl::EncodePic(Bands(), 'L', 0x08)},
                                {"SQ.CLP", 0, gl::EncodeClip(Square(90, 50, 4), 0x08, true)}},
                               bytes),
              "");
    e2e::WriteFileBytes(root_ + "/S.GL", bytes);
    return root_ + "/S.GL";
  }

  // The frames --dump writes for the show, RGB.
  std::vector<std::vector<uint8_t>> Frames(const std::string& gl) {
    int status = 0;
    e2e::Run("'" + e2e::Program("flikplay") + "' --dump '" + root_ + "/out' '" + gl +
                 "' </dev/null >/dev/null 2>&1",
             &status);
    EXPECT_EQ(status, 0);
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 1; n <= 3; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/out/frame-%04d.png", n);
      std::vector<uint8_t> rgb;
      int w = 0, h = 0;
      EXPECT_EQ(host::ReadPng(root_ + name, rgb, w, h), "") << name;
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 200);
      frames.push_back(std::move(rgb));
    }
    return frames;
  }

  std::string root_;
};

std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Cells of the pane that differ from the cells computed, and the first few described.
int Mismatches(const e2e::Tmux& term, const host::PictureCells& cells, int left, int top,
               std::string& said) {
  // -N: blanks at a row's end are cells of the picture too.
  auto pane = e2e::ParseCapture(
      e2e::Run("tmux -S '" + term.Socket() + "' capture-pane -p -e -N -t 0"));
  const bool rgb = cells.mode() == host::CellMode::TrueColor;
  int wrong = 0;
  said.clear();
  for (int y = 0; y < cells.rows(); ++y)
    for (int x = 0; x < cells.cols(); ++x) {
      const auto& want = cells.cells()[static_cast<size_t>(y) * cells.cols() + x];
      e2e::PaneCell got{" ", -1, -1};
      if (static_cast<size_t>(top + y) < pane.size() &&
          static_cast<size_t>(left + x) < pane[top + y].size())
        got = pane[top + y][left + x];
      auto colour = [&](int c) { return c < 0 ? -1 : rgb ? (e2e::kTrueColour | c) : c; };
      bool blank = want.ch == ' ';
      bool same = got.glyph == Utf8(want.ch ? want.ch : ' ') && got.bg == colour(want.bg) &&
                  (blank || got.fg == colour(want.fg));
      if (!same && ++wrong <= 3)
        said += "cell " + std::to_string(x) + "," + std::to_string(y) + ": shows '" + got.glyph +
                "' " + std::to_string(got.fg) + "/" + std::to_string(got.bg) + ", computed '" +
                Utf8(want.ch) + "' " + std::to_string(colour(want.fg)) + "/" +
                std::to_string(colour(want.bg)) + "\n";
    }
  return wrong;
}

TEST_F(PictureTest, TheTerminalShowsTheComputedCellsInEveryFrameAtEveryColourDepth) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "no tmux";
  const std::string gl = WriteShow();
  const auto frames = Frames(gl);
  ASSERT_EQ(frames.size(), 3u);
  struct Mode {
    const char* choice;
    host::CellMode mode;
  } modes[] = {{"truecolor", host::CellMode::TrueColor},
               {"256", host::CellMode::Colors256},
               {"16", host::CellMode::Colors16}};
  struct Size {
    int cols, rows;
  } sizes[] = {{80, 24}, {200, 60}, {101, 37}};
  for (const Mode& m : modes) {
    for (const Size& size : sizes) {
      const std::string what = std::string(m.choice) + " at " + std::to_string(size.cols) + "x" +
                               std::to_string(size.rows);
      int cols, rows, left, top;
      host::FitPicture(size.cols, size.rows, cols, rows, left, top);
      host::PictureCells cells(m.mode, cols, rows, left, top);
      e2e::Tmux term("'" + e2e::Program("flikplay") + "' S.GL; echo rc=$?", root_, size.cols,
                     size.rows, {std::string("FLIKPLAY_GRAPHICS=") + m.choice});
      int symbolThenBlank = 0, blankThenSymbol = 0, symbolFirst = 0;
      for (size_t f = 0; f < frames.size(); ++f) {
        cells.Frame(frames[f].data(), 320, 200);
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < cols; ++x) {
            const auto& c = cells.cells()[static_cast<size_t>(y) * cols + x];
            if (x == 0) {
              symbolFirst += c.ch != ' ';
              continue;
            }
            const auto& b = cells.cells()[static_cast<size_t>(y) * cols + x - 1];
            symbolThenBlank += c.ch == ' ' && b.ch != ' ' && b.bg == c.bg;
            blankThenSymbol += c.ch != ' ' && b.ch == ' ';
          }
        std::string said;
        bool match = e2e::Eventually(
            [&] { return Mismatches(term, cells, left, top, said) == 0; }, 10s);
        EXPECT_TRUE(match) << what << ", frame " << f + 1 << ": "
                           << Mismatches(term, cells, left, top, said) << " cells differ\n"
                           << said;
        term.SendKeys({"Space"});
      }
      EXPECT_TRUE(term.WaitFor("rc=0", 10s)) << what << "\n" << term.Capture();
      EXPECT_GT(symbolThenBlank, 0) << what << ": the show has a symbol before a blank";
      EXPECT_GT(blankThenSymbol, 0) << what << ": and a blank before a symbol";
      EXPECT_GT(symbolFirst, 0) << what << ": and rows that start with a symbol";
    }
  }
}

// Shows that fail say what failed and exit 1; a .PIC is refused as a
// picture, not as the clip it was retried as.
TEST_F(PictureTest, FailuresExitOneAndNameTheRealFault) {
  const std::string notPic = "no picture at all, only words";
  struct Case {
    const char* what;
    std::vector<gl::Member> members;
    int status;
    std::vector<std::string> said;  // lines standard error must hold
  } cases[] = {
      {"every picture of the script refused",
       {{"S.TXT", 0, "VIDEO L\r\nPLOAD BAD,1\r\nPFADE 0,1\r\nWAITKEY\r\n"}, {"BAD.PIC", 0, notPic}},
       1,
       {"BAD.PIC: not a PIC picture (no 0x1234 at the start)",
        "S.GL: nothing of the show could be shown"}},
      {"no script, every picture refused",
       {{"A.PIC", 0, notPic}, {"B.CLP", 0, std::string("\x05\x00\x01", 3)}},
       1,
       {"A.PIC: not a PIC picture (no 0x1234 at the start)", "B.CLP: clip header cut short",
        "S.GL: nothing of the show could be shown"}},
      {"a loop that never waits",
       {{"S.TXT", 0, "VIDEO L\r\nBOX 0,0,10,10\r\nTOP:\r\nGOTO TOP\r\n"}},
       1,
       {"the script runs on without showing a frame; stopped after 5000000 commands"}},
      {"one picture of two refused: the show goes on",
       {{"S.TXT", 0, "VIDEO L\r\nPLOAD BAD,1\r\nPFADE 0,1\r\nPLOAD GOOD,2\r\nPFADE 0,2\r\n"},
        {"BAD.PIC", 0, notPic},
        {"GOOD.PIC", 0, gl::EncodePic(Bands(), 'L', 0x08)}},
       0,
       {"BAD.PIC: not a PIC picture (no 0x1234 at the start)"}},
  };
  for (const Case& c : cases) {
    std::string bytes;
    ASSERT_EQ(gl::WriteArchive(c.members, bytes), "") << c.what;
    e2e::WriteFileBytes(root_ + "/S.GL", bytes);
    fs::remove_all(root_ + "/out");
    int status = -1;
    e2e::Run("'" + e2e::Program("flikplay") + "' --dump '" + root_ + "/out' '" + root_ +
                 "/S.GL' </dev/null >/dev/null 2>'" + root_ + "/err'",
             &status);
    std::string err = e2e::ReadFileBytes(root_ + "/err");
    EXPECT_EQ(status, c.status) << c.what << "\n" << err;
    for (const std::string& line : c.said)
      EXPECT_NE(err.find(line), std::string::npos) << c.what << ": " << line << "\n" << err;
    EXPECT_EQ(err.find("clip says it holds"), std::string::npos) << c.what << "\n" << err;
    if (c.status == 0) {
      EXPECT_EQ(err.find("nothing of the show"), std::string::npos) << c.what << "\n" << err;
    }
  }
}

// On a terminal a show of which nothing could be shown waits for a key
// after its lines, as a show that cannot start does.
TEST_F(PictureTest, NothingShownWaitsForAKeyOnATerminal) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "no tmux";
  std::string bytes;
  ASSERT_EQ(gl::WriteArchive({{"A.PIC", 0, "no picture at all"}}, bytes), "");
  e2e::WriteFileBytes(root_ + "/S.GL", bytes);
  e2e::Tmux term("'" + e2e::Program("flikplay") + "' S.GL; echo rc=$?", root_, 80, 24,
                 {"FLIKPLAY_GRAPHICS=16"});
  ASSERT_TRUE(term.WaitFor("Press any key to continue . . .")) << term.Capture();
  std::string screen = term.Capture();
  EXPECT_NE(screen.find("flikplay: A.PIC: not a PIC picture"), std::string::npos) << screen;
  EXPECT_NE(screen.find("flikplay: S.GL: nothing of the show could be shown"), std::string::npos)
      << screen;
  EXPECT_TRUE(term.Running());
  term.SendKeys({"Space"});
  EXPECT_TRUE(term.WaitFor("rc=1")) << term.Capture();
}

// The player's memory map while it shows the pane's picture; "" before it runs.
std::string PlayerMaps(const e2e::Tmux& term) {
  std::string pid = term.ProcessOf(e2e::Program("flikplay"));
  return pid.empty() ? "" : e2e::ReadFileBytes("/proc/" + pid + "/maps");
}

// Symbols are the player's own: chafa, GLib and PCRE2 are loaded only for
// what chafa draws (here ASCII).
TEST_F(PictureTest, OnlyWhatChafaDrawsMapsChafa) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "no tmux";
  WriteShow();
  for (const char* choice : {"256", "truecolor", "ascii"}) {
    e2e::Tmux term("'" + e2e::Program("flikplay") + "' S.GL; echo rc=$?", root_, 80, 24,
                   {std::string("FLIKPLAY_GRAPHICS=") + choice});
    std::string maps;
    ASSERT_TRUE(e2e::Eventually(
        [&] {
          maps = PlayerMaps(term);
          return maps.find("flikplay") != std::string::npos &&
                 term.Capture().find_first_not_of(" \n") != std::string::npos;
        },
        10s))
        << choice;
    const bool chafa = maps.find("libchafa") != std::string::npos;
    EXPECT_EQ(chafa, std::string(choice) == "ascii") << choice << "\n" << maps;
    if (!chafa) {
      EXPECT_EQ(maps.find("libglib"), std::string::npos) << choice << "\n" << maps;
    }
    term.SendKeys({"Escape"});
    EXPECT_TRUE(term.WaitFor("rc=0", 10s)) << choice << "\n" << term.Capture();
  }
}

// The player asks the terminal what it can draw; inside tmux that must not
// leave the pane with another title.
TEST_F(PictureTest, ThePaneTitleStaysAsItWas) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "no tmux";
  const std::string gl = WriteShow();
  e2e::Tmux term("printf '\\033]2;before the show\\033\\\\'; read go; '" +
                     e2e::Program("flikplay") + "' S.GL; echo rc=$?; read go",
                 root_, 80, 24);
  auto title = [&] {
    return e2e::Run("tmux -S '" + term.Socket() + "' display -p -t 0 '#{pane_title}'");
  };
  ASSERT_TRUE(e2e::Eventually([&] { return title() == "before the show\n"; })) << title();
  // Each screen is taken before the key that moves the show on: taken
  // after it, the next frame may already stand there, and no change comes.
  std::string was = term.Capture();
  term.SendKeys({"Enter"});
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(e2e::Eventually([&] { return term.Capture() != was; }, 10s)) << frame;
    was = term.Capture();
    term.SendKeys({"Space"});
  }
  ASSERT_TRUE(term.WaitFor("rc=0", 10s)) << term.Capture();
  EXPECT_EQ(title(), "before the show\n");
}

// A headless X server of the test's own, on a display number it picks
// itself (-displayfd), ended with the test. It never resets (-noreset): a
// server resets when its last client leaves, and a client that connects
// in that moment (a program after a grab) finds no display.
class XServer {
 public:
  explicit XServer(const std::string& dir) {
    tools_ = e2e::Run("command -v Xvfb >/dev/null && command -v xwd >/dev/null && "
                      "command -v xwininfo >/dev/null && echo yes") == "yes\n";
    if (!tools_) return;
    const std::string file = dir + "/display";
    pid_ = e2e::Run("Xvfb -displayfd 1 -noreset -screen 0 1280x1024x24 -nolisten tcp >'" + file +
                    "' 2>/dev/null & echo $!");
    while (!pid_.empty() && pid_.back() == '\n') pid_.pop_back();
    e2e::Eventually([&] { return e2e::ReadFileBytes(file).find('\n') != std::string::npos; }, 10s);
    std::string n = e2e::ReadFileBytes(file);
    if (!n.empty() && n.back() == '\n') display_ = ":" + n.substr(0, n.size() - 1);
  }
  ~XServer() {
    if (!pid_.empty()) e2e::Run("kill " + pid_ + " 2>/dev/null");
  }
  bool tools() const { return tools_; }
  const std::string& display() const { return display_; }

  // The window of that title: its id, or "" while there is none.
  std::string Window(const std::string& title) const {
    std::string tree = e2e::Run("DISPLAY=" + display_ + " xwininfo -root -tree 2>/dev/null");
    size_t at = tree.find("\"" + title + "\"");
    if (at == std::string::npos) return "";
    // "     0x200008 "title": ..." : the id is the line's first word.
    size_t start = tree.rfind('\n', at) + 1;
    std::string line = tree.substr(start, at - start);
    size_t id = line.find("0x");
    return id == std::string::npos ? "" : line.substr(id, line.find(' ', id) - id);
  }

  // The window's contents as the X server holds them (xwd), RGB.
  // `border`: the width of the X border round the contents, part of the grab.
  bool Grab(const std::string& id, std::vector<uint8_t>& rgb, int& w, int& h,
            int* border = nullptr) const {
    std::string d = e2e::Run("DISPLAY=" + display_ + " xwd -id " + id + " -silent 2>/dev/null");
    auto u32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 |
             static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 8 |
             static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3]));
    };
    if (d.size() < 100) return false;
    const uint32_t header = u32(0), format = u32(8), bpp = u32(44), line = u32(48),
                   lsbFirst = u32(28) == 0, colours = u32(76);
    w = static_cast<int>(u32(16));
    h = static_cast<int>(u32(20));
    if (border) *border = static_cast<int>(u32(96));
    const size_t data = header + colours * 12;
    if (format != 2 || bpp != 32 || d.size() < data + static_cast<size_t>(line) * h) return false;
    const uint32_t masks[3] = {u32(56), u32(60), u32(64)};
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = data + static_cast<size_t>(y) * line + static_cast<size_t>(x) * 4;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
          v |= static_cast<uint32_t>(static_cast<uint8_t>(d[at + k])) << (lsbFirst ? 8 * k : 24 - 8 * k);
        for (int c = 0; c < 3; ++c) {
          uint32_t m = masks[c], shifted = v & m;
          while (m && !(m & 1)) m >>= 1, shifted >>= 1;
          rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(shifted);
        }
      }
    return true;
  }

 private:
  e2e::XServerTurn turn_;  // first in, last out: held while the server lives
  bool tools_ = false;
  std::string pid_, display_;
};

// Without the X tools the test is skipped, except on CI, which installs them.
#define NEED_X_SERVER(x)                                                  \
  do {                                                                    \
    if (!(x).tools()) {                                                   \
      if (std::getenv("CI")) FAIL() << "CI lacks Xvfb, xwd or xwininfo"; \
      GTEST_SKIP() << "no Xvfb, xwd or xwininfo";                         \
    }                                                                     \
    ASSERT_FALSE((x).display().empty()) << "Xvfb did not start";          \
  } while (0)

// The frame scaled nearest-neighbour into the largest 4:3 area of a window
// of `ww` x `wh`, centred, black around it; the source pixel of each window
// pixel is the one under its centre.
std::vector<uint8_t> Scaled(const std::vector<uint8_t>& frame, int fw, int fh, int ww, int wh) {
  int w = std::min(ww, wh * 4 / 3), h = std::min(wh, w * 3 / 4);
  int left = (ww - w) / 2, top = (wh - h) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(ww) * wh * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = static_cast<int>((2 * x + 1) * static_cast<int64_t>(fw) / (2 * w)),
          sy = static_cast<int>((2 * y + 1) * static_cast<int64_t>(fh) / (2 * h));
      std::memcpy(&out[(static_cast<size_t>(top + y) * ww + left + x) * 3],
                  &frame[(static_cast<size_t>(sy) * fw + sx) * 3], 3);
    }
  return out;
}

TEST_F(PictureTest, TheWindowShowsTheDumpedFrameScaledToItsLargestFourToThreeArea) {
  XServer x(root_);
  NEED_X_SERVER(x);
  const std::string gl = WriteShow();
  const auto frames = Frames(gl);
  ASSERT_FALSE(frames.empty());
  const std::string pid = e2e::Run("cd '" + root_ +
                                   "' && env -u SDL_VIDEODRIVER -u FLIKPLAY_GRAPHICS DISPLAY=" +
                                   x.display() + " '" + e2e::Program("flikplay") +
                                   "' S.GL </dev/null >/dev/null 2>'" + root_ +
                                   "/err' & echo $!");
  std::string id;
  ASSERT_TRUE(e2e::Eventually([&] { return !(id = x.Window("flikplay: S.GL")).empty(); }, 20s))
      << e2e::ReadFileBytes(root_ + "/err");
  std::vector<uint8_t> shot, want;
  int w = 0, h = 0;
  size_t wrong = 0;
  // The first WAITKEY: the picture stays until a key.
  bool same = e2e::Eventually(
      [&] {
        // SDL may make the window anew for its renderer: the id is looked up each time.
        id = x.Window("flikplay: S.GL");
        if (id.empty() || !x.Grab(id, shot, w, h)) return false;
        want = Scaled(frames[0], 320, 200, w, h);
        wrong = 0;
        for (size_t i = 0; i < shot.size(); i += 3)
          wrong += std::memcmp(&shot[i], &want[i], 3) != 0;
        return wrong == 0;
      },
      20s);
  EXPECT_TRUE(same) << wrong << " of " << w * h << " window pixels differ from the scaled frame";
  EXPECT_GT(w, 0);
  e2e::Run("kill " + pid + " 2>/dev/null");
}

// A terminal window of `cols` x `rows` cells titled `title` shows `frame`
// (320x200) where the player fits its picture. chafa scales the picture and
// maps it to a palette of its own, so the screenshot is compared with the
// frame within a stated tolerance: every channel within kTolerance of the
// frame's colour, at each window pixel whose picture pixel has the same
// colour all round it (at edges chafa's scaling mixes the colours).
void ExpectTerminalShowsFrame(const XServer& x, const std::string& title,
                              const std::vector<uint8_t>& f, int kCols, int kRows) {
  constexpr int kTolerance = 16;
  int cols, rows, left, top;
  host::FitPicture(kCols, kRows, cols, rows, left, top);
  auto frameAt = [&](int px, int py) { return &f[(static_cast<size_t>(py) * 320 + px) * 3]; };
  auto flat = [&](int px, int py) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int qx = std::clamp(px + dx, 0, 319), qy = std::clamp(py + dy, 0, 199);
        if (std::memcmp(frameAt(qx, qy), frameAt(px, py), 3) != 0) return false;
      }
    return true;
  };
  std::vector<uint8_t> shot;
  int w = 0, h = 0, compared = 0, wrong = 0;
  std::string said;
  bool same = e2e::Eventually(
      [&] {
        int border = 0;
        std::string id = x.Window(title);
        if (id.empty() || !x.Grab(id, shot, w, h, &border)) return false;
        const int cw = (w - 2 * border) / kCols, ch = (h - 2 * border) / kRows;
        compared = wrong = 0;
        said.clear();
        for (int wy = 0; wy < rows * ch; ++wy)
          for (int wx = 0; wx < cols * cw; ++wx) {
            int px = wx * 320 / (cols * cw), py = wy * 200 / (rows * ch);
            if (!flat(px, py)) continue;
            ++compared;
            const uint8_t* got =
                &shot[(static_cast<size_t>(border + top * ch + wy) * w + border + left * cw + wx) * 3];
            const uint8_t* want = frameAt(px, py);
            bool ok = true;
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(got[c] - want[c]) <= kTolerance;
            if (!ok && ++wrong <= 3)
              said += "at " + std::to_string(wx) + "," + std::to_string(wy) + ": " +
                      std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                      std::to_string(got[2]) + " for " + std::to_string(want[0]) + "," +
                      std::to_string(want[1]) + "," + std::to_string(want[2]) + "\n";
          }
        return compared > 0 && wrong == 0;
      },
      20s);
  EXPECT_TRUE(same) << wrong << " of " << compared << " pixels off by more than " << kTolerance
                    << "\n" << said;
  EXPECT_GT(compared, 100000) << "most of the picture is compared";
}

// Sixels in a real terminal that has them: xterm as a VT340 on the
// headless X server.
TEST_F(PictureTest, SixelsInXtermShowTheDumpedFrame) {
  XServer x(root_);
  NEED_X_SERVER(x);
  E2E_NEED_TOOLS("xterm");
  constexpr int kCols = 100, kRows = 40;
  const std::string gl = WriteShow();
  const auto frames = Frames(gl);
  ASSERT_FALSE(frames.empty());
  const std::string pid = e2e::Run(
      "cd '" + root_ + "' && env -u SDL_VIDEODRIVER DISPLAY=" + x.display() +
      " xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -b 0 -geometry " +
      std::to_string(kCols) + "x" + std::to_string(kRows) +
      " -fn fixed -T sixels -e env FLIKPLAY_GRAPHICS=sixel '" + e2e::Program("flikplay") +
      "' S.GL </dev/null >/dev/null 2>'" + root_ + "/xterm.err' & echo $!");
  ASSERT_TRUE(e2e::Eventually([&] { return !x.Window("sixels").empty(); }, 20s))
      << "xterm said: " << e2e::ReadFileBytes(root_ + "/xterm.err");
  ExpectTerminalShowsFrame(x, "sixels", frames[0], kCols, kRows);
  e2e::Run("kill " + pid + " 2>/dev/null");
}

// Kitty graphics in kitty itself, drawn by Mesa's software renderer on the
// headless X server; the user's kitty configuration is not read.
TEST_F(PictureTest, KittyGraphicsInKittyShowTheDumpedFrame) {
  XServer x(root_);
  NEED_X_SERVER(x);
  E2E_NEED_TOOLS("kitty");
  constexpr int kCols = 100, kRows = 40;
  const std::string gl = WriteShow();
  const auto frames = Frames(gl);
  ASSERT_FALSE(frames.empty());
  const std::string pid = e2e::Run(
      "cd '" + root_ + "' && env -u SDL_VIDEODRIVER HOME='" + root_ + "' XDG_CONFIG_HOME='" +
      root_ + "' XDG_CACHE_HOME='" + root_ + "' LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=" + x.display() +
      " kitty --config NONE -o linux_display_server=x11 -o initial_window_width=" +
      std::to_string(kCols) + "c -o initial_window_height=" + std::to_string(kRows) +
      "c -o remember_window_size=no -o window_padding_width=0 -o placement_strategy=top-left"
      " -T kittyshow env FLIKPLAY_GRAPHICS=kitty '" + e2e::Program("flikplay") +
      "' S.GL </dev/null >/dev/null 2>'" + root_ + "/kitty.err' & echo $!");
  ASSERT_TRUE(e2e::Eventually([&] { return !x.Window("kittyshow").empty(); }, 20s))
      << "kitty said: " << e2e::ReadFileBytes(root_ + "/kitty.err");
  ExpectTerminalShowsFrame(x, "kittyshow", frames[0], kCols, kRows);
  e2e::Run("kill " + pid + " 2>/dev/null");
}

}  // namespace
