// The stand-in player as a user runs it: stills written by --dump, read
// back pixel by pixel, and pictures in a real terminal (tmux).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "gl/archive.h"
#include "gl/pic_writer.h"
#include "gl/picture.h"
#include "host/png_file.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The defaulted comparison and the stream operator below serve the checks: EXPECT_EQ compares
// whole colours and a failure prints the three channels. Both stay in this namespace so that
// argument-dependent lookup finds the operator.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// These are the values expected in the stills. The palettes the tests write use 252 instead,
// because a 6-bit palette cannot hold 255.
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};  // 6-bit 63 widened

// A picture of `w` x `h`, top half colour 1 (red), bottom half 2 (blue),
// with its own palette in which colour 3 is green.
gl::Image Backdrop(int w = 320, int h = 200) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8, img.ownPalette = true;
  img.pixels.assign(static_cast<size_t>(w) * h, 1);
  // Rows run from the top here, so the fill starts at row h / 2: for 320 x 200 at pixel 320 * 100
  // = 32000. With an odd height the lower part gets the extra row.
  std::fill(img.pixels.begin() + static_cast<long>(w) * (h / 2), img.pixels.end(), 2);
  // 252 is 63 * 4, so it passes through a 6-bit palette without loss and comes out of the player
  // as 255.
  img.palette[1] = {252, 0, 0};
  img.palette[2] = {0, 0, 252};
  img.palette[3] = {0, 252, 0};
  return img;
}

// Sets no palette, so its colour number only means something on top of another picture. The tests
// pass 3, which is green in Backdrop's palette.
gl::Image Square(int w, int h, uint8_t colour) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8;
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  return img;
}

std::string Archive(const std::vector<gl::Member>& members) {
  std::string bytes;
  // WriteArchive answers with an error text, empty on success. EXPECT is used because ASSERT
  // cannot return from a function that yields a value; after a failure the caller still gets
  // whatever bytes there are.
  EXPECT_EQ(gl::WriteArchive(members, bytes), "");
  return bytes;
}

struct Still {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // x from the left, y from the top, as the file holds it.
  Rgb At(int x, int y) const {
    // Three bytes a pixel, row after row: in a still 320 wide, At(10, 179) reads from (179 * 320 +
    // 10) * 3 = 171870. Nothing checks the range, so callers first assert the number of stills and
    // stay inside the picture's size.
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class PlayerTest : public ::testing::Test {
 protected:
  // Each test gets its own directory, so Stills() cannot count frames that another test left
  // behind. TearDown runs after a failed ASSERT too, and removes the lot.
  void SetUp() override { root_ = e2e::TempDir("fdk-player"); }
  void TearDown() override { fs::remove_all(root_); }

  // Runs flikplay --dump; its standard output, standard error in `err`.
  std::string Dump(const std::string& file, std::string& err, int* status = nullptr) {
    // Run hands back standard output alone, so standard error goes through a file that is read
    // once the player has ended. Input comes from /dev/null, which keeps the player off the
    // terminal of whoever runs the tests.
    std::string errFile = root_ + "/err";
    std::string out = e2e::Run("'" + e2e::Program("flikplay") + "' --dump '" + root_ + "/out' '" +
                                   file + "' </dev/null 2>'" + errFile + "'",
                               status);
    err = e2e::ReadFileBytes(errFile);
    return out;
  }
  // Reads the frames Dump left, counting from 0001 until a number is missing. A gap therefore
  // shortens the list, which the size checks in the tests then notice.
  std::vector<Still> Stills() {
    std::vector<Still> out;
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/out/frame-%04d.png", n);
      Still s;
      if (!fs::exists(root_ + name)) break;
      // A still that cannot be read fails the test but is pushed all the same, so that later
      // frames keep their index.
      EXPECT_EQ(host::ReadPng(root_ + name, s.rgb, s.width, s.height), "") << name;
      out.push_back(std::move(s));
    }
    return out;
  }

  std::string root_;
};

TEST_F(PlayerTest, DumpWritesTheFramesTheScriptShows) {
  // A variable called gl does not get in the way of gl::EncodePic below: a name before :: is
  // looked up among namespaces and types only.
  const std::string gl = root_ + "/SHOW.GL";
  e2e::WriteFileBytes(gl,
                      Archive({{"SHOW.TXT", 0,
                                "; frames at each wait\r\n"
                                "VIDEO L\r\nPLOAD BACK,1\r\nCLOAD SQ,1\r\nPFADE 0,1\r\nWAITKEY\r\n"
                                "PUTUP 10,20,1\r\nWAIT 5\r\n"
                                "TILE 1,2,3\r\nGOTO \x1b]0;title\x07\r\n"
                                "OFFSET 100,0\r\nMARK 3\r\nPUTUP 0,0,1\r\nWAITKEY\r\nLOOP\r\n"
                                "PFADE 5,1,1\r\nEXIT\r\n"},
                               {"BACK.PIC", 0, gl::EncodePic(Backdrop(), 'L', 0x08)},
                               {"SQ.CLP", 0, gl::EncodeClip(Square(4, 2, 3), 0x08, true)}}));
  std::string err;
  // Starts at -1 so that a status that was never filled in cannot pass for success.
  int status = -1;
  std::string out = Dump(gl, err, &status);
  EXPECT_EQ(status, 0) << err;
  // One frame for the first WAITKEY, one for WAIT 5, three for the WAITKEY inside MARK 3 and LOOP,
  // and one for the closing PFADE: 1 + 1 + 3 + 1 = 6. PFADE 0 draws but adds no frame.
  EXPECT_NE(out.find("wrote 6 frames"), std::string::npos) << out;
  // TILE and the GOTO without a matching label must each be reported, yet neither ends the show,
  // as the later frames prove.
  EXPECT_NE(err.find("skipped 1 command the player does not play: TILE"), std::string::npos) << err;
  EXPECT_NE(err.find("GOTO: label"), std::string::npos) << err;
  // The label in the script carries an escape sequence that would set a terminal's title. The
  // message about it may name the label, but not with the raw escape byte.
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << "the script's escape bytes reach no terminal";
  std::vector<Still> s = Stills();
  // ASSERT, not EXPECT: the checks below index the vector and would run past its end if frames
  // were missing.
  ASSERT_EQ(s.size(), 6u);
  for (const Still& f : s) {
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
  }
  // The picture as PFADE 0 draws it.
  EXPECT_EQ(s[0].At(0, 0), kRed);
  EXPECT_EQ(s[0].At(319, 99), kRed);
  EXPECT_EQ(s[0].At(0, 100), kBlue);
  // The clip's lower-left corner at (10, 20) from the screen's lower left.
  EXPECT_EQ(s[1].At(10, 179), kGreen);
  // Scripts count y from the bottom and stills from the top, so y = 20 is row 199 - 20 = 179. The
  // 4 x 2 clip covers columns 10 to 13 and rows 178 to 179; the four checks after this one touch
  // the pixels just outside it on each side.
  EXPECT_EQ(s[1].At(13, 178), kGreen);
  EXPECT_EQ(s[1].At(9, 179), kBlue);
  EXPECT_EQ(s[1].At(14, 179), kBlue);
  EXPECT_EQ(s[1].At(10, 180), kBlue);
  EXPECT_EQ(s[1].At(10, 177), kBlue);
  // Three passes of the loop, the clip moved by OFFSET to the bottom row.
  for (int i = 2; i < 5; ++i) {
    // OFFSET 100,0 is added to PUTUP 0,0, which puts the clip's left column at 100 and its lower
    // row at 199.
    EXPECT_EQ(s[i].At(100, 199), kGreen) << i;
    EXPECT_EQ(s[i].At(99, 199), kBlue) << i;
    // The clip put up before the loop must stay, since nothing redraws the background in between.
    EXPECT_EQ(s[i].At(10, 179), kGreen) << i;
  }
  // The wipe ends on the picture again.
  EXPECT_EQ(s[5].rgb, s[0].rgb);
}

TEST_F(PlayerTest, DumpOfALooseScriptStopsWhenItsLoopComesRound) {
  const std::string dir = root_ + "/loose";
  fs::create_directories(dir);
  // The script asks for BACK and SQ, while the files are back.pic and Sq.Clp: loose members have
  // to be found whatever their case, also on a file system that tells cases apart.
  e2e::WriteFileBytes(dir + "/back.pic", gl::EncodePic(Backdrop(64, 48), 'L', 0x08));
  e2e::WriteFileBytes(dir + "/Sq.Clp", gl::EncodeClip(Square(2, 2, 3), 0x08, false));
  e2e::WriteFileBytes(dir + "/ANIM.TXT",
                      "PLOAD BACK,1\r\nCLOAD SQ,1\r\nAGAIN:\r\nPFADE 0,1\r\nWAIT 10\r\n"
                      "PUTUP 0,0,1\r\nWAIT 10\r\nGOTO AGAIN\r\n");
  std::string err;
  std::string out = Dump(dir + "/ANIM.TXT", err);
  // PFADE at the top of each pass wipes out the clip, so the second pass would only repeat the
  // first. The dump has to notice this and stop after the two WAITs, or a GOTO loop like this one
  // would never end.
  EXPECT_NE(out.find("wrote 2 frames"), std::string::npos) << out << err;
  EXPECT_NE(out.find("loop came round"), std::string::npos) << out;
  std::vector<Still> s = Stills();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].width, 64) << "no VIDEO: the first picture's size";
  EXPECT_EQ(s[0].At(0, 47), kBlue);
  // The 2 x 2 clip at 0,0 covers rows 46 and 47 of the 48, so the same corner pixel is blue before
  // PUTUP and green after it.
  EXPECT_EQ(s[1].At(0, 47), kGreen);
}

// With no script in the archive the pictures are shown in turn, one frame each. NOTE.DOC is there
// to be passed over: three members give two frames.
TEST_F(PlayerTest, DumpWithoutAScriptShowsEachPicture) {
  const std::string gl = root_ + "/NOSCRIPT.GL";
  e2e::WriteFileBytes(gl, Archive({{"ONE.PIC", 0, gl::EncodePic(Backdrop(80, 60), 'L', 0x08)},
                                   {"NOTE.DOC", 0, "not a picture"},
                                   {"TWO.PIC", 0, gl::EncodePic(Backdrop(40, 30), 'L', 0x08)}}));
  std::string err;
  std::string out = Dump(gl, err);
  EXPECT_NE(out.find("wrote 2 frames"), std::string::npos) << out << err;
  std::vector<Still> s = Stills();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].width, 80) << "the first picture's size";
  EXPECT_EQ(s[1].At(0, 59), kBlue);
  // The 40 x 30 picture sits in the 80 x 60 screen at columns 0 to 39 and rows 30 to 59. Row 30 is
  // its own top row, hence red, and row 59 its last, hence blue.
  EXPECT_EQ(s[1].At(0, 30), kRed) << "the smaller picture at the lower left";
  EXPECT_EQ(s[1].At(39, 59), kBlue);
  // Row 29 is just above the smaller picture and column 40 just right of it. Black there shows
  // that the first picture was cleared, not left showing around the second.
  EXPECT_EQ(s[1].At(0, 29), (Rgb{0, 0, 0}));
  EXPECT_EQ(s[1].At(40, 59), (Rgb{0, 0, 0}));
}

TEST_F(PlayerTest, ArchivesOfTextScreenClipsAreListedAndDrawnAsBefore) {
  gl::Picture card = gl::BlankPicture(20, 3, 0x1F);
  gl::PutText(card, 2, 1, "Hello from a clip", 0x1E);
  const std::string gl = root_ + "/OLD.GL";
  e2e::WriteFileBytes(gl, Archive({{"OLD.TXT", 0, "VIDEO A\r\nPLOAD OLD.CLP,1\r\nWAITKEY\r\n"},
                                   {"OLD.CLP", 0, gl::WritePicture(card)}}));
  int status = -1;
  // Without a terminal the player must list, draw and leave by itself; a wait for a key here would
  // hang the test.
  std::string out = e2e::Run("'" + e2e::Program("flikplay") + "' '" + gl + "' </dev/null", &status);
  EXPECT_EQ(status, 0);
  for (const char* says : {"OLD.CLP", "Script OLD.TXT:", "PLOAD OLD.CLP,1", "Hello from a clip"})
    EXPECT_NE(out.find(says), std::string::npos) << says << " in:\n" << out;
  EXPECT_EQ(out.find("Press any key"), std::string::npos) << "no terminal, no wait";

  // The player starts in root_, so a bare file name will do. The echo puts the exit code on the
  // screen, where WaitFor can see it.
  e2e::Tmux term("'" + e2e::Program("flikplay") + "' OLD.GL; echo rc=$?", root_);
  ASSERT_TRUE(term.WaitFor("Press any key to go on.")) << term.Capture();
  EXPECT_NE(term.Capture().find("Hello from a clip"), std::string::npos) << term.Capture();
  term.SendKeys({"Space"});
  EXPECT_TRUE(term.WaitFor("rc=0")) << term.Capture();
}

// A show that cannot start is read before the caller's screen comes back:
// on a terminal the player waits for a key after its one line.
TEST_F(PlayerTest, AShowThatCannotStartWaitsForAKeyOnATerminal) {
  e2e::WriteFileBytes(root_ + "/BAD.GL", "no archive at all");
  // Two ways to fail: BAD.GL exists but holds no archive, and NONE.GL is never written. Both must
  // give one line naming the file, then wait, then exit with 1.
  for (const char* name : {"BAD.GL", "NONE.GL"}) {
    e2e::Tmux term("'" + e2e::Program("flikplay") + "' " + name + "; echo rc=$?", root_);
    ASSERT_TRUE(term.WaitFor("Press any key to continue . . .")) << term.Capture();
    EXPECT_NE(term.Capture().find(std::string("flikplay: ") + name + ": "), std::string::npos)
        << term.Capture();
    EXPECT_TRUE(term.Running()) << "it waits for the key";
    term.SendKeys({"Space"});
    EXPECT_TRUE(term.WaitFor("rc=1")) << term.Capture();
  }
}

// The number of cells that show something other than a blank.
int Drawn(const std::string& screen, bool ascii) {
  int n = 0;
  // In UTF-8 only bytes from 0xE0 up count: these lead the three- and four-byte characters, so a
  // block symbol such as E2 96 80 counts once and plain shell text not at all. In ASCII every
  // printable character but the space counts. The unsigned type matters, as a signed char would
  // make the high bytes negative.
  for (unsigned char c : screen) n += ascii ? (c > 0x20 && c < 0x7F) : (c >= 0xE0);
  return n;
}

TEST_F(PlayerTest, TerminalShowsThePictureKeysGoOnEscEndsAndTheTerminalIsRestored) {
  const std::string gl = root_ + "/T.GL";
  gl::Image checks = Backdrop();  // squares of red and blue: symbols, not only colours
  // Squares of 7 x 11 pixels: (0, 0) gives 0 and blue, (7, 0) gives 1 and red, (7, 11) gives 2 and
  // blue again.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      checks.pixels[static_cast<size_t>(y) * 320 + x] = (x / 7 + y / 11) % 2 ? 1 : 2;
  e2e::WriteFileBytes(gl,
                      Archive({{"T.TXT", 0,
                                "VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nWAITKEY\r\n"
                                "CLOAD SQ,1\r\nPUTUP 0,0,1\r\nWAIT 3000\r\n"},
                               {"BACK.PIC", 0, gl::EncodePic(checks, 'L', 0x08)},
                               {"SQ.CLP", 0, gl::EncodeClip(Square(320, 100, 3), 0x08, true)}}));
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool ascii;
  } cases[] = {
      {"UTF-8", {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}, false},
      {"not UTF-8", {"LANG=C", "LC_ALL=C"}, true},
  };
  for (const Case& c : cases) {
    // stty -g saves the terminal's modes before and after for comparison. The exit code goes into
    // rc at once, because the second stty would replace $?. EARLIER TEXT marks the normal screen,
    // which has to vanish during the show and return afterwards.
    e2e::Tmux term("stty -g > before; echo EARLIER TEXT; '" + e2e::Program("flikplay") +
                       "' T.GL 2>err; rc=$?; stty -g > after; echo rc=$rc",
                   root_, 80, 24, c.env);
    // The player draws in its own time, so the screen is polled. 500 of the 80 * 24 = 1920 cells
    // is far more than the shell's own text could fill.
    ASSERT_TRUE(e2e::Eventually([&] { return Drawn(term.Capture(), c.ascii) > 500; }))
        << c.what << ":\n"
        << term.Capture();
    EXPECT_EQ(term.Capture().find("EARLIER TEXT"), std::string::npos) << "the alternate screen";
    if (c.ascii) {
      std::string shown = term.Capture();
      EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](char ch) { return ch & 0x80; }))
          << "ASCII only where the locale is not UTF-8";
    }
    if (!c.ascii) {
      // A larger terminal gets the picture again, fitted to its new size.
      e2e::Run("tmux -S '" + term.Socket() + "' resize-window -x 120 -y 30");
      // Row 29 is the last of 30 and did not exist in the 24-row window, so symbols there can only
      // come from a redraw at the new size.
      ASSERT_TRUE(e2e::Eventually([&] {
        auto rows = term.Rows();
        return rows.size() == 30 && Drawn(rows[29], false) > 60;
      })) << term.Capture();
    }
    // Taken after the resize has settled; otherwise the redraw itself could pass for the effect of
    // the key.
    std::string first = term.Capture();
    // An arrow key reaches the player as a sequence that starts with the Esc byte. It must count
    // neither as Esc, which would end the show, nor as several keys, which would also cut short
    // the WAIT that follows.
    term.SendKeys({"Right"});  // a key of several bytes goes on, once
    ASSERT_TRUE(e2e::Eventually([&] { return term.Capture() != first; }))
        << c.what << ": the clip covers the lower half";
    EXPECT_TRUE(term.Running()) << c.what << ": now in the long WAIT";
    term.SendKeys({c.ascii ? "C-c" : "Escape"});  // Ctrl-C ends as Esc does
    ASSERT_TRUE(term.WaitFor("rc=0", 5s)) << c.what << ":\n" << term.Capture();
    EXPECT_NE(term.Capture().find("EARLIER TEXT"), std::string::npos) << c.what;
    EXPECT_EQ(e2e::ReadFileBytes(root_ + "/before"), e2e::ReadFileBytes(root_ + "/after"))
        << c.what << ": the terminal's modes";
    EXPECT_EQ(e2e::ReadFileBytes(root_ + "/err"), "") << c.what;
  }
}

// A GIF of `w` x `h` in four colours, written by giflib: red, blue, green,
// white; pixel (x, y) from the top left has colour (x + y) % 4.
int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  // UserData is the string given to EGifOpen. giflib takes any return value other than the number
  // of bytes it passed as a failed write.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}
// The order is the GIF's palette order, so tests can index this array with the same (x + y) % 4
// that Gif() writes.
const Rgb kGifColours[] = {kRed, kBlue, kGreen, {255, 255, 255}};
std::string Gif(int w, int h) {
  std::string out;
  int error = 0;
  // giflib keeps the pointer to `out` and writes through it until EGifCloseFile, so the string is
  // complete only after that call.
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  GifColorType colours[4];
  for (int i = 0; i < 4; ++i)
    colours[i] = {static_cast<GifByteType>(kGifColours[i].r),
                  static_cast<GifByteType>(kGifColours[i].g),
                  static_cast<GifByteType>(kGifColours[i].b)};
  // giflib accepts only a power of two as the number of colours. The screen description takes its
  // own copy of the map, so this one has to be freed separately at the end.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[x] = static_cast<GifPixelType>((x + y) % 4);
    EGifPutLine(gif, row.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// A font of the original layout: 'A', 3x3, all set. Length, count, first,
// width, height, bytes per glyph, then one byte a row.
std::string SolidFont() { return std::string{10, 0, 1, 'A', 3, 3, 3, '\xE0', '\xE0', '\xE0'}; }

// Moving from x = 0 to 40 in steps of 20 gives three positions: 0, 20 and 40. The same path is run
// with FLY and with FLOAT, and PFADE in between restores the clean background.
TEST_F(PlayerTest, DumpShowsFlyLeavingATrailAndFloatPuttingTheBackgroundBack) {
  const std::string gl = root_ + "/MOVE.GL";
  e2e::WriteFileBytes(
      gl, Archive({{"MOVE.TXT", 0,
                    "VIDEO L\r\nPLOAD BACK,1\r\nCLOAD SQ,1\r\nPFADE 0,1\r\n"
                    "FLY 0,0,40,0,20,5,1\r\nFLY 0,10,40,10,20,0,1\r\nWAITKEY\r\n"
                    "PFADE 0,1\r\nFLOAT 0,0,40,0,20,5,1\r\nWAITKEY\r\n"},
                   {"BACK.PIC", 0, gl::EncodePic(Backdrop(), 'L', 0x08)},
                   {"SQ.CLP", 0, gl::EncodeClip(Square(4, 2, 3), 0x08, true)}}));
  std::string err;
  std::string out = Dump(gl, err);
  // Three steps that wait and the WAITKEY, twice; the steps without a delay are no frames.
  EXPECT_NE(out.find("wrote 8 frames"), std::string::npos) << out << err;
  std::vector<Still> s = Stills();
  ASSERT_EQ(s.size(), 8u);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Step k is at column 20 * k. In frame i FLY has left the clip at every step up to i, while
      // FLOAT shows it at step i alone. FLOAT's frames start at index 4, after FLY's three and the
      // first WAITKEY.
      EXPECT_EQ(s[i].At(20 * k, 199), k <= i ? kGreen : kBlue) << "FLY, frame " << i << ", step " << k;
      EXPECT_EQ(s[4 + i].At(20 * k, 199), k == i ? kGreen : kBlue)
          << "FLOAT, frame " << i << ", step " << k;
    }
  }
  EXPECT_EQ(s[3].At(20, 189), kGreen) << "the FLY without a delay drew all the same";
  // The clip is 4 wide, so column 4 lies between the first and second positions: the trail is made
  // of separate copies, not a smear.
  EXPECT_EQ(s[3].At(4, 199), kBlue);
  // The clip stays at its last position when FLOAT ends; the WAITKEY frame equals the last moving
  // one.
  EXPECT_EQ(s[7].rgb, s[6].rgb);
}

TEST_F(PlayerTest, DumpPlaysTextAndGifsAndRefusesBadOnesTheShowGoingOn) {
  const std::string gl = root_ + "/MIXED.GL";
  std::string bad = Gif(8, 8);
  // Half a file still begins as a GIF does, so it is the decoding that has to fail, not the search
  // for the member.
  bad.resize(bad.size() / 2);
  e2e::WriteFileBytes(
      gl, Archive({{"MIXED.TXT", 0,
                    "VIDEO L\r\nFLOAD BAD\r\nPLOAD BROKEN.GIF,2\r\nPLOAD LOGO,1\r\nPFADE 0,1\r\n"
                    "FLOAD A.FNT\r\nCOLOR 2\r\nFGAPS 1\r\nTEXT 100,100,AA\r\n"
                    "WAITKEY\r\nIFKEY 32,YES\r\nNOSUCH1\r\nEXIT\r\nYES:\r\nNOSUCH2\r\n"},
                   {"LOGO.GIF", 0, Gif(320, 200)},
                   {"BROKEN.GIF", 0, bad},
                   {"BAD.SET", 0, "\x10\x20\x30"},
                   {"A.FNT", 0, SolidFont()}}));
  std::string err;
  std::string out = Dump(gl, err);
  // The only WAITKEY gives the only frame. The two loads that fail must neither stop the script
  // nor add a frame.
  EXPECT_NE(out.find("wrote 1 frame"), std::string::npos) << out << err;
  EXPECT_NE(err.find("line 2: FLOAD: BAD.SET: not a font: "), std::string::npos) << err;
  EXPECT_NE(err.find("line 3: PLOAD: BROKEN.GIF: not a readable GIF: "), std::string::npos) << err;
  // No key is recorded in a dump, so IFKEY 32 does not jump: NOSUCH1 is reached and EXIT ends the
  // script before the YES label.
  EXPECT_NE(err.find("NOSUCH1"), std::string::npos) << "no key is pressed in the stills: " << err;
  std::vector<Still> s = Stills();
  ASSERT_EQ(s.size(), 1u);
  for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {0, 7}, {319, 199}, {200, 50}})
    EXPECT_EQ(s[0].At(x, y), kGifColours[(x + y) % 4]) << x << "," << y;
  // Two glyphs of 3x3 on their lower-left corner at (100, 100), one column apart.
  for (int x = 100; x < 107; ++x)
    for (int y = 97; y <= 99; ++y)
      EXPECT_EQ(s[0].At(x, y), x == 103 ? kGifColours[(x + y) % 4] : kGreen) << x << "," << y;
  // The text covers rows 97 to 99 and columns 100 to 106, two glyphs of three plus the FGAPS
  // column at 103. The pixels just above and below must keep the background, which is red at both
  // places and so cannot be mistaken for green text.
  EXPECT_EQ(s[0].At(100, 96), kGifColours[(100 + 96) % 4]);
  EXPECT_EQ(s[0].At(100, 100), kGifColours[(100 + 100) % 4]);
}

// IFKEY in the live player: the key sent to the terminal decides the branch.
TEST_F(PlayerTest, IfKeyInTheTerminalJumpsOnTheKeyPressed) {
  // Each script ends in two made-up commands. The one the player complains about tells which way
  // IFKEY went: NOSUCH2 after a jump to YES, NOSUCH1 without one. 97 and 120 are the ASCII codes
  // of a and x. The last case has no WAITKEY, so IFKEY itself must pick up the key while the loop
  // runs.
  struct Case {
    const char* what;
    const char* script;
    const char* key;
    const char* branch;
  } cases[] = {
      {"the key WAITKEY took", "WAITKEY\r\nIFKEY 97,YES\r\n", "a", "NOSUCH2"},
      {"another key", "WAITKEY\r\nIFKEY 97,YES\r\n", "b", "NOSUCH1"},
      {"an arrow", "WAITKEY\r\nIFKEY 333,YES\r\n", "Right", "NOSUCH2"},
      {"a key that waits", "AGAIN:\r\nPOINT 1,1\r\nIFKEY 120,YES\r\nGOTO AGAIN\r\n", "x", "NOSUCH2"},
  };
  gl::Image checks = Backdrop();  // squares of red and blue: symbols, not only colours
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      checks.pixels[static_cast<size_t>(y) * 320 + x] = (x / 7 + y / 11) % 2 ? 1 : 2;
  for (const Case& c : cases) {
    e2e::WriteFileBytes(root_ + "/K.GL",
                        Archive({{"K.TXT", 0,
                                  std::string("VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\n") + c.script +
                                      "NOSUCH1\r\nEXIT\r\nYES:\r\nNOSUCH2\r\n"},
                                 {"BACK.PIC", 0, gl::EncodePic(checks, 'L', 0x08)}}));
    e2e::Tmux term("'" + e2e::Program("flikplay") + "' K.GL 2>err; echo rc=$?", root_, 80, 24,
                   {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "FLIKPLAY_GRAPHICS=256"});
    // The key is sent only once the picture is up, so that it arrives when the player is already
    // running the script.
    ASSERT_TRUE(e2e::Eventually([&] { return Drawn(term.Capture(), false) > 500; }))
        << c.what << ":\n"
        << term.Capture();
    term.SendKeys({c.key});
    ASSERT_TRUE(term.WaitFor("rc=0", 10s)) << c.what << ":\n" << term.Capture();
    std::string err = e2e::ReadFileBytes(root_ + "/err");
    // An unknown command is reported but is no failure, so the exit code above is 0 on both
    // branches and only this message tells them apart.
    EXPECT_NE(err.find(std::string("play: ") + c.branch), std::string::npos) << c.what << ": " << err;
  }
}

}  // namespace
