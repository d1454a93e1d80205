// The script's commands for text, motion, drawing, colours and keys, each
// run on a stage that keeps the frames and answers the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "gl/font.h"
#include "gl/pic_writer.h"
#include "gl/runner.h"
#include "gl/stages.h"

namespace gl {
namespace {

// Stands in for a player's window: RunScript calls Show for what is drawn and Wait for the pauses,
// and this stage answers at once from two key queues, so no test really sleeps. Tests fill the
// queues before the run and read the frames and waits after it.
struct KeyStage : Stage {
  struct Frame {
    Moment moment;
    // A copy of the screen, not a reference, so what the script draws later leaves an earlier
    // frame as it was.
    Screen screen;
  };
  std::vector<Frame> frames;
  std::vector<int> waits;           // every wait but the polls
  std::deque<int> keys;             // keys for the waits that are not polls, in turn; then none
  std::deque<int> pending;          // keys a poll finds waiting, in turn (-1: none that time)
  // Stays -1 until the first key is taken; after that it keeps the last one, even across waits
  // that time out.
  int key = -1;

  bool Show(const Screen& s, Moment m, uint64_t) override {
    // Plain drawing steps arrive as Moment::Drawn and are not kept, so a frame index counts only
    // the waits of the script.
    if (m == Moment::WaitKey || m == Moment::Wait) frames.push_back({m, s});
    // False tells the runner to end the show. A script that loops over a wait therefore stops at
    // its 200th frame instead of filling memory.
    return frames.size() < 200;
  }
  Wake Wait(int ms) override {
    // A wait of 0 is a poll, such as the one IFKEY makes. It has its own queue so that a test can
    // say whether a key goes to a real wait or to a poll.
    std::deque<int>& from = ms == 0 ? pending : keys;
    // A WAITKEY without a time arrives as -1 and is recorded too.
    if (ms != 0) waits.push_back(ms);
    // An empty queue times out even a wait without end, so a WAITKEY cannot hang a test.
    if (from.empty()) return Wake::Timeout;
    int next = from.front();
    from.pop_front();
    // The -1 is used up by this one poll, and the key taken before it stays in `key`. With {-1,
    // 27} the first poll finds nothing and the second finds Esc.
    if (next < 0) return Wake::Timeout;
    // Stored before the answer is chosen, so Key() gives 27 after an Escape as well.
    key = next;
    return key == 27 ? Wake::Escape : Wake::Key;
  }
  int Key() const override { return key; }
  void Tone(int, int) override {}
};

Image Solid(int w, int h, uint8_t colour) {
  Image img;
  img.width = w, img.height = h, img.bits = 8;
  // One byte a pixel. The width is widened before the product, so the size is not computed in int.
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  return img;
}

// Low byte first: 13 becomes the bytes 0D 00.
std::string U16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// A font of the original layout, 3x3 glyphs 'A' and 'B', one byte a row:
// length, count, first, width, height, bytes per glyph, then the rows.
std::string TinyFont() {
  const char* a[] = {"###", "#.#", "#.#"};
  const char* b[] = {"##.", "###", "##."};
  // The length counts itself: 2 bytes for it, 5 for the other header fields and 2 glyphs of 3
  // rows, 13 in all. The braces after it make a string of five bytes: count 2, first code 'A',
  // then 3, 3, 3.
  std::string f = U16(7 + 2 * 3) + std::string{2, 'A', 3, 3, 3};
  for (const char** g : {a, b})
    for (int r = 0; r < 3; ++r) {
      // The art above is written top row first. The reader's own constant decides the order in the
      // file, so the glyphs come out upright whichever way it is set.
      const char* row = g[kGlyphRowsTopDown ? r : 2 - r];
      int v = 0;
      // The leftmost column is the top bit: "#.#" gives 0x80 | 0x20 = 0xA0.
      for (int c = 0; c < 3; ++c) v |= row[c] == '#' ? 0x80 >> c : 0;
      f += static_cast<char>(v);
    }
  return f;
}

// Its 64x48 differs from the 320x200 of BACK.PIC, so a test can tell that the screen took its size
// from this picture.
Image SmallPicture() {
  Image img = Solid(64, 48, 2);
  img.ownPalette = true;
  return img;
}

// The archive the scripts load from. One font is stored as .SET and one as .FNT to exercise the
// search under both names, and LOGO.GIF holds little more than a signature because the decoding is
// done by a hook in the test. The order of the members matters: the GIF test picks a frame by it.
Library Lib() {
  Image back = Solid(320, 200, 1);
  back.ownPalette = true;
  // Values a 6-bit DAC holds, so that they come back as they went in.
  for (int i = 0; i < 256; ++i) back.palette[i] = {static_cast<uint8_t>((i & 63) << 2), 0, 0};
  Archive a;
  a.members = {{"BACK.PIC", 0, EncodePic(back, 'L', 0x08)},
               {"BOX.CLP", 0, EncodeClip(Solid(16, 8, 9), 0x08, true)},
               {"DOT.CLP", 0, EncodeClip(Solid(1, 1, 12), 0x08, false)},
               {"RING.CLP", 0, EncodeClip(Solid(1, 1, 13), 0x08, false)},
               {"TINY.SET", 0, TinyFont()},
               {"OTHER.FNT", 0, TinyFont()},
               {"BROKEN.SET", 0, "\x05\x00\x01\x02"},
               {"LOGO.GIF", 0, "GIF89a and the rest"},
               {"SMALL.PIC", 0, EncodePic(SmallPicture(), 'L', 0x08)}};
  return Library(a, "");
}

// Runs a script on a fresh library and stage and hands back the stage with what it recorded. Keys
// go to real waits and `pending` to polls. With the default options there is no GIF decoder.
KeyStage Play(const std::string& script, RunReport* report = nullptr, std::deque<int> keys = {},
              std::deque<int> pending = {}, RunOptions options = {}) {
  KeyStage stage;
  stage.keys = std::move(keys);
  stage.pending = std::move(pending);
  RunReport r = RunScript(Lib(), script, stage, options);
  if (report) *report = r;
  return stage;
}

// The pixels of rows top..bottom (lower-left y), columns [x0, x1]: '#' for `colour`.
std::vector<std::string> Rows(const Screen& s, int top, int bottom, int x0, int x1,
                              uint8_t colour) {
  std::vector<std::string> out;
  // From the top down, since y grows upwards: the strings then read like the picture on the
  // screen.
  for (int y = top; y >= bottom; --y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += s.At(x, y) == colour ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

// Each case puts its first glyph at x = 10, y = 10. Without a gap A fills columns 10 to 12 and B
// 13 to 15; with a gap of 2, B starts at 15. In "A;B" the ';' has no glyph but still takes 3
// columns, so B starts at 16.
TEST(TextTest, GlyphsStandOnTheirLowerLeftCornerWithTheGaps) {
  struct Case {
    const char* what;
    const char* lines;
    std::vector<std::string> rows;  // y 12..10, x 10..25
  } cases[] = {
      {"no gap", "FLOAD TINY\r\nTEXT 10,10,AB",
       {"#####...........", "#.####..........", "#.###..........."}},
      {"gap 2", "FLOAD TINY\r\nFGAPS 2,5\r\nTEXT 10,10,AB",
       {"###..##.........", "#.#..###........", "#.#..##........."}},
      // ';' and ',' are text; a code without a glyph moves the pen a cell on.
      {"to the end of the line", "FLOAD TINY.SET\r\nTEXT 10,10,A;B, 5",
       {"###...##........", "#.#...###.......", "#.#...##........"}},
      {"quoted, then a delay", "FLOAD TINY\r\nTEXT 10 10 \"A B\",2",
       {"###...##........", "#.#...###.......", "#.#...##........"}},
      {"the other font name", "FLOAD OTHER\r\nTEXT 10,10,B",
       {"##..............", "###.............", "##.............."}},
      {"offset", "FLOAD OTHER.SET\r\nOFFSET 3,0\r\nTEXT 7,10,A",
       {"###.............", "#.#.............", "#.#............."}},
  };
  for (const Case& c : cases) {
    RunReport r;
    KeyStage s = Play(std::string("VIDEO L\r\nCOLOR 4\r\n") + c.lines + "\r\nWAITKEY\r\n", &r);
    ASSERT_FALSE(s.frames.empty()) << c.what;
    EXPECT_EQ(Rows(s.frames[0].screen, 12, 10, 10, 25, 4), c.rows) << c.what;
    // The row just above the glyphs has to be bare over columns 0 to 40, which catches text set
    // too high or rows too many.
    EXPECT_EQ(Rows(s.frames[0].screen, 13, 13, 0, 40, 4)[0], std::string(41, '.')) << c.what;
    EXPECT_EQ(r.problems, std::vector<std::string>()) << c.what;
  }
  // Only the quoted text waits between its characters.
  KeyStage slow = Play("VIDEO L\r\nFLOAD TINY\r\nTEXT 10,10,\"AB\",3\r\nTEXT 1,1,AB, 3\r\n");
  // Two characters have one gap between them, hence one wait. In the second TEXT the ", 3" is part
  // of the text and adds none.
  EXPECT_EQ(slow.waits, (std::vector<int>{3 * kWaitUnitMs}));
}

// The three TEXT lines meet the three ways to have no font: none loaded yet, loads that failed,
// and the current one freed by FFREE. A failed FLOAD returns before it touches the font buffers.
TEST(TextTest, WithoutAFontNothingIsDrawnAndABadFontIsNamed) {
  RunReport r;
  KeyStage s = Play(
      "VIDEO L\r\nTEXT 1,1,AB\r\nFLOAD BROKEN\r\nFLOAD MISSING\r\nTEXT 1,1,AB\r\nFLOAD TINY\r\n"
      "FFREE\r\nTEXT 1,1,A\r\nPOINT 0,0\r\nWAITKEY\r\n",
      &r);
  ASSERT_EQ(s.frames.size(), 1u) << "the show goes on";
  // No COLOR is given, so the point has the starting colour, 15. A count of exactly one shows that
  // no TEXT left a pixel.
  EXPECT_EQ(std::count(s.frames[0].screen.pixels().begin(), s.frames[0].screen.pixels().end(), 15),
            1)
      << "only the point";
  // Skips are grouped by their text, so three of them make one entry with a count of 3.
  EXPECT_EQ(r.skipped, (std::vector<std::pair<std::string, int>>{{"TEXT (no font loaded)", 3}}));
  std::string said = DescribeReport(r);
  EXPECT_NE(said.find("line 3: FLOAD: BROKEN.SET: not a font: "), std::string::npos) << said;
  EXPECT_NE(said.find("line 4: FLOAD: MISSING not found"), std::string::npos) << said;
}

// A flight draws one step more than it has intervals: 0 to 20 by 10 is 2 intervals and 3 steps, at
// 0, 10 and 20. From 0 to 21 the intervals round up to 3, so the steps fall on 0, 7, 14 and 21 and
// the last one still meets the end point.
TEST(MotionTest, FlyLeavesATrailAndFloatPutsTheBackgroundBack) {
  struct Case {
    const char* what;
    const char* command;
    size_t frames;  // the steps that wait, then the WAITKEY
    std::vector<std::string> last;  // row y = 50, x 0..21, '#' where a clip colour shows
  } cases[] = {
      {"FLY", "FLY 0,50,20,50,10,5,1", 4, {"#.........#.........#."}},
      {"FLOAT", "FLOAT 0,50,20,50,10,5,1", 4, {"....................#."}},
      {"FLOAT, a step past the end", "FLOAT 0,50,21,50,10,5,1", 5, {".....................#"}},
      {"FLY in turns", "FLY 0,50,20,50,10,5,1,2", 4, {"#.........#.........#."}},
      {"FLY, no delay: no frames", "FLY 0,50,20,50,10,0,1", 1, {"#.........#.........#."}},
      {"FLY, a step of 0 taken as 1", "FLY 0,50,2,50,0,5,1", 4, {"###..................."}},
  };
  for (const Case& c : cases) {
    KeyStage s = Play(std::string("VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nCLOAD DOT,1\r\n"
                                  "CLOAD RING,2\r\n") +
                      c.command + "\r\nWAITKEY\r\n");
    // Must hold before back() is used below. With no delay the steps are Moment::Drawn, which
    // leaves only the WAITKEY's frame.
    ASSERT_EQ(s.frames.size(), c.frames) << c.what;
    std::vector<std::string> got;
    std::string row;
    for (int x = 0; x <= 21; ++x) {
      uint8_t p = s.frames.back().screen.At(x, 50);
      // 12 and 13 are the two clips and 1 is the background. Any other colour becomes '?', so
      // damage to the background fails the comparison too.
      row += p == 12 || p == 13 ? '#' : p == 1 ? '.' : '?';
    }
    got.push_back(row);
    EXPECT_EQ(got, c.last) << c.what;
  }
  // Each waiting step is a frame of its own, the clips taken in turn.
  KeyStage turns = Play(
      "VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nCLOAD DOT,1\r\nCLOAD RING,2\r\n"
      "FLOAT 0,50,0,70,10,5,1,2\r\n");
  // The steps stand at y = 50, 60 and 70. No WAITKEY follows, so these are all the frames.
  ASSERT_EQ(turns.frames.size(), 3u);
  EXPECT_EQ(turns.waits, (std::vector<int>{5 * kFlyStepUnitMs, 5 * kFlyStepUnitMs,
                                           5 * kFlyStepUnitMs}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(turns.frames[i].moment, Moment::Wait);
    // Step i takes clip i modulo 2: colours 12, 13, 12.
    EXPECT_EQ(turns.frames[i].screen.At(0, 50 + 10 * i), i % 2 ? 13 : 12) << i;
    if (i > 0) {
      // The place of the step before, 10 rows lower, shows the background's 1 again: FLOAT put it
      // back before it drew this step.
      EXPECT_EQ(turns.frames[i].screen.At(0, 40 + 10 * i), 1) << i;
    }
  }
}

// The flight would take 100,000,001 steps without a single wait. Fly polls for a key after each
// 1000 steps and also counts its steps as commands, so there are two ways out, and each is tried
// here.
TEST(MotionTest, ALongFlightWithoutWaitsCanBeEndedAndIsStoppedInTheStills) {
  const char* script = "VIDEO L\r\nCLOAD DOT,1\r\nFLY 0,0,100000000,0,1,0,1\r\nWAITKEY\r\n";
  RunReport r;
  KeyStage esc = Play(script, &r, {}, {-1, 27});  // Esc, seen at the second look
  EXPECT_TRUE(r.escaped);
  // The WAITKEY behind the flight would have left a frame, so an empty list shows that Esc ended
  // the whole script.
  EXPECT_TRUE(esc.frames.empty());
  StillsStage stills([](const Screen&, int) { return std::string(); });
  RunOptions o;
  // Far fewer than the steps of the flight, so the limit is reached inside that one FLY.
  o.maxQuietCommands = 5000;
  RunReport d = RunScript(Lib(), script, stills, o);
  EXPECT_TRUE(d.stopped);
  EXPECT_EQ(stills.written(), 0);
  EXPECT_NE(DescribeReport(d).find("without showing a frame"), std::string::npos);
}

// In the window cases both edges belong to the window, and its corners may come in any order:
// 20,10,10,20 keeps columns 10 to 20. OFFSET 100,100 puts the point -85,-85 at 15,15, inside a
// window left at 10 to 20; had the window moved too, the point would be cut.
TEST(DrawingTest, CircleWindowColoursAndSpread) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::pair<int, int>> lit;    // hold `colour`
    // Mostly the nearest neighbours of lit pixels, so an edge that is off by one shows.
    std::vector<std::pair<int, int>> unlit;  // hold 0
    int colour;
  } cases[] = {
      {"circle", "COLOR 5\r\nCIRCLE 50,50,10",
       {{60, 50}, {40, 50}, {50, 60}, {50, 40}, {57, 57}, {43, 43}},
       {{50, 50}, {55, 50}, {61, 50}, {50, 61}},
       5},
      {"ellipse", "COLOR 5\r\nCIRCLE 50,50,20,5",
       {{70, 50}, {30, 50}, {50, 55}, {50, 45}},
       {{50, 50}, {50, 56}, {71, 50}, {50, 70}},
       5},
      {"window cuts a line", "COLOR 6\r\nWINDOW 20,10,10,20\r\nLINE 0,15,100,15",
       {{10, 15}, {20, 15}},
       {{9, 15}, {21, 15}},
       6},
      {"window cuts a clip", "CLOAD BOX,1\r\nWINDOW 10,10,20,20\r\nPUTUP 5,5,1",
       {{10, 10}, {20, 12}},
       {{9, 10}, {10, 9}, {21, 12}, {5, 5}},
       9},
      {"window cuts a text", "FLOAD TINY\r\nCOLOR 7\r\nWINDOW 0,0,11,11\r\nTEXT 10,10,A",
       {{10, 10}, {10, 11}},
       {{12, 11}, {10, 12}, {12, 12}},
       7},
      {"window cuts clearing", "COLOR 8\r\nBOX 0,0,30,30,100\r\nWINDOW 10,10,20,20\r\nCLEARSCR",
       {{9, 10}, {21, 21}},
       {{10, 10}, {20, 20}},
       8},
      {"VIDEO ends the window", "WINDOW 10,10,20,20\r\nVIDEO L\r\nCOLOR 6\r\nPOINT 5,5",
       {{5, 5}},
       {},
       6},
      {"CHGCOLOR on clips", "CLOAD BOX,1\r\nCHGCOLOR 9,4\r\nPUTUP 5,5,1\r\nCOLOR 9\r\nPOINT 0,0",
       {{5, 5}, {20, 12}},
       {{21, 5}},
       4},
      {"VIDEO ends CHGCOLOR", "CLOAD BOX,1\r\nCHGCOLOR 9,4\r\nVIDEO L\r\nPUTUP 5,5,1",
       {{5, 5}},
       {},
       9},
      {"OFFSET moves no window",
       "OFFSET 100,100\r\nWINDOW 10,10,20,20\r\nCOLOR 6\r\nPOINT -85,-85\r\nPOINT -75,-75",
       {{15, 15}},
       {{25, 25}},
       6},
  };
  for (const Case& c : cases) {
    KeyStage s = Play(std::string("VIDEO L\r\n") + c.script + "\r\nWAITKEY\r\n");
    ASSERT_FALSE(s.frames.empty()) << c.what;
    const Screen& shown = s.frames[0].screen;
    for (auto [x, y] : c.lit) EXPECT_EQ(shown.At(x, y), c.colour) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.unlit) EXPECT_EQ(shown.At(x, y), 0) << c.what << " at " << x << "," << y;
  }
  // A WINDOW before anything is drawn leaves the screen's size to the first picture.
  KeyStage early = Play("WINDOW 0,0,9,9\r\nPLOAD SMALL,1\r\nPFADE 0,1\r\nWAITKEY\r\n");
  // No VIDEO line ran, so 64 can only come from the picture. The window was kept until then and
  // still cuts the fade: column 9 is drawn, column 10 is not.
  EXPECT_EQ(early.frames[0].screen.width(), 64);
  EXPECT_EQ(early.frames[0].screen.At(9, 9), 2);
  EXPECT_EQ(early.frames[0].screen.At(10, 9), 0);
  // A window limits a picture's fade as well.
  KeyStage faded = Play("VIDEO L\r\nPLOAD BACK,1\r\nWINDOW 0,0,9,9\r\nPFADE 3,1\r\nWAITKEY\r\n");
  EXPECT_EQ(faded.frames[0].screen.At(9, 9), 1);
  EXPECT_EQ(faded.frames[0].screen.At(10, 9), 0);
  EXPECT_EQ(faded.frames[0].screen.At(9, 10), 0);
  // SETCOLOR: EGA colours (rgbRGB) into the registers from the first on.
  KeyStage set = Play("VIDEO G\r\nPOINT 0,0\r\nSETCOLOR 1,4,63,0x\r\nSETCOLOR 14,7,1,2\r\nWAITKEY\r\n");
  const Palette& p = set.frames[0].screen.palette();
  EXPECT_EQ(p[1], EgaColour(4));
  // Checked in plain numbers as well, so that a fault in EgaColour cannot hide by being on both
  // sides. 4 is the R bit alone, 170 of red; 63 has all six bits set and gives white.
  EXPECT_EQ(p[1], (Rgb{170, 0, 0}));
  EXPECT_EQ(p[2], (Rgb{255, 255, 255}));
  EXPECT_EQ(p[14], EgaColour(7));
  EXPECT_EQ(p[15], EgaColour(1));
  // The "0x" in the first SETCOLOR is not a number and ends the values, so only registers 1 and 2
  // are set by that line.
  EXPECT_EQ(p[3], DefaultPalette(4)[3]) << "registers past the values stay";
  KeyStage vga = Play("VIDEO L\r\nPOINT 0,0\r\nSETCOLOR 200,63,4\r\nWAITKEY\r\n");
  EXPECT_EQ(vga.frames[0].screen.palette()[200], (Rgb{255, 255, 255})) << "EGA codes on 256 colours too";
  EXPECT_EQ(vga.frames[0].screen.palette()[201], EgaColour(4));
  // SPREAD as PFADE where its arguments are PFADE's.
  RunReport r;
  // "UP" is not a number, so the second SPREAD is counted as skipped while the first one fades.
  KeyStage spread = Play("VIDEO L\r\nPLOAD BACK,1\r\nSPREAD 0,1\r\nSPREAD UP,1\r\nWAITKEY\r\n", &r);
  EXPECT_EQ(spread.frames[0].screen.At(100, 100), 1);
  EXPECT_EQ(r.skipped, (std::vector<std::pair<std::string, int>>{{"SPREAD", 1}}));
}

// Numbers from a script may be any int: drawing far off the screen costs
// what drawing on it does and draws what lies on it, sums do not wrap, and
// a FLY over such a span stops with the still writer's limit.
TEST(DrawingTest, FarOffNumbersDrawWhatLiesOnTheScreen) {
  // The box of 1000000001 rings shows the sums: its innermost ring is 1000000000 pixels in from
  // the outer edge, so its left and bottom sides lie on column 0 and row 0, and its other two fall
  // just off a 320x200 screen. Pixel 1,1 stays 0.
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::pair<int, int>> lit;    // hold colour 5
    std::vector<std::pair<int, int>> unlit;  // hold 0
  } cases[] = {
      {"a line from far left to far right", "LINE -2000000000,10,2000000000,10",
       {{0, 10}, {319, 10}},
       {{0, 11}, {0, 9}}},
      {"a diagonal from far off to far off", "LINE -1000000000,-1000000000,1000000000,1000000000",
       {{0, 0}, {100, 100}, {199, 199}},
       {{100, 101}, {101, 100}}},
      {"a point moved past the largest int", "OFFSET 2147483647,0\r\nPOINT 1,5", {}, {{0, 5}}},
      {"a box a ring of which runs along the edges",
       "BOX -1000000000,-1000000000,1000000320,1000000200,1000000001",
       {{0, 0}, {0, 100}, {100, 0}},
       {{100, 100}, {1, 1}}},
      {"a circle round the whole screen", "CIRCLE 160,100,2000000000", {}, {{160, 100}, {0, 0}}},
      {"a box down to the lowest int", "BOX 98,10,0,-2147483648,3",
       {{0, 0}, {50, 10}, {98, 5}, {2, 5}},
       {{50, 5}, {99, 10}, {3, 5}}},
      {"a window to the ends of an int",
       "WINDOW -2147483648,-2147483648,2147483647,2147483647\r\nPOINT 3,3",
       {{3, 3}},
       {}},
      {"a clip and a text at the ends of an int",
       "CLOAD BOX,1\r\nPUTUP -2147483648,2147483647,1\r\nFLOAD TINY\r\nFGAPS 2147483647\r\n"
       "TEXT 2147483647,-2147483648,ABAB\r\nPOINT 1,1",
       {{1, 1}},
       {{0, 0}}},
  };
  for (const Case& c : cases) {
    KeyStage s = Play(std::string("VIDEO L\r\nCOLOR 5\r\n") + c.script + "\r\nWAITKEY\r\n");
    ASSERT_FALSE(s.frames.empty()) << c.what;
    const Screen& shown = s.frames[0].screen;
    for (auto [x, y] : c.lit) EXPECT_EQ(shown.At(x, y), 5) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.unlit) EXPECT_EQ(shown.At(x, y), 0) << c.what << " at " << x << "," << y;
  }
  KeyStage waited = Play("POINT 1,1\r\nWAIT 2000000000\r\nWAITKEY 2000000000\r\n");
  // Both times overflow an int once turned into milliseconds and are held at the largest int. A
  // wrapped value could come out as 0, a poll, or as negative, a wait without end.
  EXPECT_EQ(waited.waits, (std::vector<int>{2147483647, 2147483647}));
  RunReport r;
  // The span of 4000000000 does not fit an int. The limit of 50 commands ends the flight long
  // before it gets near the screen.
  Play("CLOAD DOT,1\r\nFLY -2000000000,5,2000000000,5,1,0,1\r\nWAITKEY\r\n", &r, {}, {},
       RunOptions{50});
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(DescribeReport(r).find("stopped after 50 commands"), std::string::npos)
      << DescribeReport(r);
}

// The branch taken is read from the report: NOSUCH1 and NOSUCH2 are unknown commands, so the one
// that is reached is listed as skipped. The EXIT between them keeps the first path from running on
// into the second.
TEST(KeyTest, IfKeyTakesAWaitingKeyOrTheOneWaitkeyTook) {
  const char* script =
      "POINT 1,1\r\nWAITKEY\r\nIFKEY %d,YES\r\nNOSUCH1\r\nEXIT\r\nYES:\r\nNOSUCH2\r\n";
  struct Case {
    const char* what;
    int code;
    std::deque<int> keys, pending;
    const char* branch;
  } cases[] = {
      {"the WAITKEY's key", 97, {97}, {}, "NOSUCH2"},
      {"another key", 97, {98}, {}, "NOSUCH1"},
      {"an extended key", 256 + 77, {256 + 77}, {}, "NOSUCH2"},
      {"a key waiting at the IFKEY", 13, {98}, {13}, "NOSUCH2"},
      {"no key at all", 97, {}, {}, "NOSUCH1"},
  };
  for (const Case& c : cases) {
    char text[200];
    // Puts the case's key code in place of the %d.
    std::snprintf(text, sizeof text, script, c.code);
    RunReport r;
    Play(text, &r, c.keys, c.pending);
    // One entry means that exactly one of the two paths ran.
    ASSERT_EQ(r.skipped.size(), 1u) << c.what;
    EXPECT_EQ(r.skipped[0].first, c.branch) << c.what;
  }
  // A key that cut a WAIT short is the key taken last too.
  {
    RunReport w;
    // The 97 is taken by the WAIT itself. The IFKEY finds nothing waiting and compares the key
    // taken last.
    Play("POINT 1,1\r\nWAIT 500\r\nIFKEY 97,YES\r\nNOSUCH1\r\nEXIT\r\nYES:\r\nNOSUCH2\r\n", &w, {97});
    ASSERT_EQ(w.skipped.size(), 1u);
    EXPECT_EQ(w.skipped[0].first, "NOSUCH2");
  }
  // A poll loop: the IFKEY below the first sees the key the first took.
  RunReport r;
  // The first pass uses up both -1 entries. In the second, IFKEY 49 takes the 50 and does not
  // match; IFKEY 50 polls an empty queue, compares the same 50 and jumps to TWO.
  Play("POINT 1,1\r\nMARK 5\r\nIFKEY 49,ONE\r\nIFKEY 50,TWO\r\nLOOP\r\nEXIT\r\nONE:\r\nNOSUCH1\r\n"
       "EXIT\r\nTWO:\r\nNOSUCH2\r\n",
       &r, {}, {-1, -1, 50});
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].first, "NOSUCH2");
  // In the stills nothing is ever pressed.
  StillsStage stills([](const Screen&, int) { return std::string(); });
  char text[200];
  std::snprintf(text, sizeof text, script, 32);
  RunReport d = RunScript(Lib(), text, stills);
  ASSERT_EQ(d.skipped.size(), 1u);
  // With no key taken the comparison fails and the script runs on past the IFKEY.
  EXPECT_EQ(d.skipped[0].first, "NOSUCH1");
}

TEST(GifMemberTest, PloadBringsItsColoursCloadTakesTheScreens) {
  RunOptions o;
  // Stands in for a real decoder. An empty result means success, and other text would turn up as a
  // problem of the load.
  o.decodeGif = [](std::string_view bytes, Image& out) {
    if (bytes.substr(0, 6) != "GIF89a") return std::string("not called on the GIF");
    out = Solid(4, 2, 3);
    out.bits = 8;
    // Differs from BACK.PIC's register 3, which is 3 << 2 = 12 of red, so the checks below can
    // tell whose palette the screen holds.
    out.palette[3] = {1, 2, 3};
    return std::string();
  };
  KeyStage s = Play("VIDEO L\r\nPLOAD BACK,1\r\nPFADE 0,1\r\nCLOAD LOGO.GIF,2\r\nPUTUP 0,0,2\r\n"
                    "WAITKEY\r\nPLOAD LOGO,3\r\nPFADE 0,3\r\nWAITKEY\r\n",
                    nullptr, {}, {}, o);
  // Ahead of the first WAITKEY the GIF is a clip on BACK's colours; ahead of the second it is a
  // picture, and PFADE copies its palette to the screen. "LOGO" without an ending is found by the
  // .GIF search that follows .PIC.
  ASSERT_EQ(s.frames.size(), 2u);
  EXPECT_EQ(s.frames[0].screen.At(0, 0), 3);
  EXPECT_EQ(s.frames[0].screen.palette()[3], (Rgb{12, 0, 0})) << "a clip: the screen's colours";
  EXPECT_EQ(s.frames[1].screen.palette()[3], (Rgb{1, 2, 3})) << "a picture: its own";
  // Without a script that draws, the GIF comes with the pictures and clips.
  KeyStage all = Play("", nullptr, {}, {}, o);
  // The three font members give no frame, so LOGO, eighth in the archive, is the fifth frame,
  // index 4.
  ASSERT_EQ(all.frames.size(), 6u) << "BACK, BOX, DOT, RING, LOGO and SMALL";
  EXPECT_EQ(all.frames[4].screen.At(0, 0), 3);
  EXPECT_EQ(all.frames[4].screen.palette()[3], (Rgb{1, 2, 3}));
  RunReport r;
  // The default options hold no decoder. The failed PLOAD is reported once and the script goes on
  // to its WAITKEY.
  Play("VIDEO L\r\nPLOAD LOGO.GIF,1\r\nPOINT 0,0\r\nWAITKEY\r\n", &r);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0], "line 2: PLOAD: LOGO.GIF: a GIF picture, which this player cannot read");
}

}  // namespace
}  // namespace gl
