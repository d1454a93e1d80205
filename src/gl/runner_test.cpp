#include "gl/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "gl/pic_writer.h"
#include "gl/script.h"
#include "gl/stages.h"

namespace gl {
namespace {

// Keeps each frame shown at a wait or at the end, and answers waits from a list.
struct RecordingStage : Stage {
  struct Frame {
    Moment moment;
    uint64_t state;
    Screen screen;
  };
  std::vector<Frame> frames;
  int transitions = 0;
  std::vector<int> waits;
  std::vector<std::pair<int, int>> tones;
  std::deque<Wake> wakes;  // answers to waits that are not polls; then Key
  size_t maxFrames = 50;

  bool Show(const Screen& s, Moment m, uint64_t state) override {
    if (m == Moment::Transition) ++transitions;
    if (m == Moment::WaitKey || m == Moment::Wait || m == Moment::End)
      frames.push_back({m, state, s});
    return frames.size() < maxFrames;
  }
  Wake Wait(int ms) override {
    if (ms == 0) return Wake::Timeout;
    waits.push_back(ms);
    if (wakes.empty()) return Wake::Key;
    Wake w = wakes.front();
    wakes.pop_front();
    return w;
  }
  void Tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
};

Image Solid(int w, int h, uint8_t colour, int x = 0, int y = 0) {
  Image img;
  img.width = w, img.height = h, img.x = x, img.y = y, img.bits = 8;
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  img.palette = DefaultPalette(8);
  return img;
}

// A 320x200 picture with a palette of its own,
// the top half colour 1, the bottom half colour 2.
Image Backdrop() {
  Image img = Solid(320, 200, 1);
  std::fill(img.pixels.begin() + 100 * 320, img.pixels.end(), 2);
  img.ownPalette = true;
  // 6-bit DAC values, as a PIC holds them, widened the way the decoder does.
  auto dac = [](int v) { return static_cast<uint8_t>(v << 2 | v >> 4); };
  for (int i = 0; i < 256; ++i) img.palette[i] = {dac(i & 63), dac(63 - (i & 63)), dac(1)};
  return img;
}

Library Lib(std::vector<Member> extra = {}) {
  Archive a;
  a.members = {{"BACK.PIC", 0, EncodePic(Backdrop(), 'L', 0x08)},
               {"BOX.CLP", 0, EncodeClip(Solid(16, 8, 9), 0x08, true)},
               {"DOT.CLP", 0, EncodeClip(Solid(1, 1, 12), 0x08, false)}};
  for (auto& m : extra) a.members.push_back(m);
  return Library(a, "");
}

RecordingStage Play(const std::string& script, RunReport* report = nullptr,
                    std::deque<Wake> wakes = {}) {
  RecordingStage stage;
  stage.wakes = std::move(wakes);
  RunReport r = RunScript(Lib(), script, stage);
  if (report) *report = r;
  return stage;
}

TEST(ScriptTest, ParsesCommandsArgumentsAndLabels) {
  Script s = ParseScript(
      "; a comment\r\n"
      "PLOAD LOGO,1\r\n"
      "  pload  logo , 1   ; trailing comment\r\n"
      "Pload LOGO.PIC,1\n"
      "\r\n"
      "START:\r\n"
      "MARK 3\r\n"
      ":AGAIN\r\n"
      "POINT 10 20\r\n"
      "\x1a"
      "EXIT\r\n");
  ASSERT_EQ(s.lines.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.lines[i].command, "PLOAD");
    ASSERT_EQ(s.lines[i].args.size(), 2u);
    EXPECT_EQ(s.lines[i].args[1], "1");
  }
  EXPECT_EQ(s.lines[1].args[0], "logo");
  EXPECT_EQ(s.lines[2].args[0], "LOGO.PIC");
  EXPECT_EQ(s.lines[3].number, 7);
  EXPECT_EQ(s.lines[4].args, (std::vector<std::string>{"10", "20"}));
  EXPECT_EQ(s.labels.at("START"), 3u);
  EXPECT_EQ(s.labels.at("AGAIN"), 4u);
  EXPECT_EQ(s.labels.count("EXIT"), 0u) << "Ctrl-Z ends the text";
}

TEST(RunnerTest, PictureShownAtOnceAndByWipeEndsTheSame) {
  RecordingStage now = Play("PLOAD BACK,1\r\nPFADE 0,1\r\nWAITKEY\r\n");
  RecordingStage wiped = Play("PLOAD BACK,1\r\nPFADE 7,1,3\r\nWAITKEY\r\n");
  Image back = Backdrop();
  for (RecordingStage* s : {&now, &wiped}) {
    ASSERT_EQ(s->frames.size(), 2u);  // the WAITKEY and the end, the same picture
    const Screen& shown = s->frames[0].screen;
    EXPECT_EQ(shown.width(), 320) << "no VIDEO: the first picture's size";
    EXPECT_EQ(shown.pixels(), back.pixels);
    EXPECT_EQ(shown.palette()[2], back.palette[2]);
  }
  EXPECT_EQ(now.transitions, 0);
  EXPECT_EQ(wiped.transitions, kFadeSteps);
  EXPECT_EQ(wiped.waits.front(), 3 * kFadeStepUnitMs);
}

TEST(RunnerTest, DrawingStandsOnTheLowerLeftAndMovesWithOffset) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::pair<int, int>> lit;    // lower-left coordinates that hold `colour`
    std::vector<std::pair<int, int>> unlit;  // that hold 0
    int colour;
  } cases[] = {
      {"origin", "VIDEO A\r\nCOLOR 3\r\nPOINT 0,0\r\nWAITKEY\r\n", {{0, 0}}, {{0, 199}}, 3},
      {"clip at 10,20",
       "VIDEO L\r\nCLOAD BOX,1\r\nPUTUP 10,20,1\r\nWAITKEY\r\n",
       {{10, 20}, {25, 27}, {10, 27}, {25, 20}},
       {{9, 20}, {26, 20}, {10, 19}, {10, 28}},
       9},
      {"offset",
       "VIDEO L\r\nCLOAD DOT,1\r\nOFFSET 5,7\r\nPUTUP 1,1,1\r\nOFFSET 0,0\r\n"
       "PUTUP 1,1,1\r\nWAITKEY\r\n",
       {{6, 8}, {1, 1}},
       {{5, 7}},
       12},
      {"offset moves points",
       "VIDEO L\r\nCOLOR 4\r\nOFFSET 100,50\r\nPOINT 1,2\r\nWAITKEY\r\n",
       {{101, 52}},
       {{1, 2}},
       4},
      {"offset moves lines and boxes",
       "VIDEO L\r\nCOLOR 8\r\nOFFSET 30,40\r\nLINE 0,0,4,0\r\nBOX 0,10,4,14\r\nWAITKEY\r\n",
       {{30, 40}, {34, 40}, {30, 50}, {34, 54}},
       {{0, 0}, {4, 0}, {0, 10}},
       8},
      {"line",
       "VIDEO L\r\nCOLOR 5\r\nLINE 0,0,10,10\r\nWAITKEY\r\n",
       {{0, 0}, {5, 5}, {10, 10}},
       {{5, 6}},
       5},
      {"box",
       "VIDEO L\r\nCOLOR 6\r\nBOX 10,10,20,30\r\nWAITKEY\r\n",
       {{10, 10}, {20, 30}, {15, 10}, {10, 20}},
       {{15, 20}},
       6},
      // Before any COLOR: the screen's white, or its last colour where it has fewer than 16.
      {"first colour, 2 colours", "VIDEO C\r\nPOINT 0,0\r\nWAITKEY\r\n", {{0, 0}}, {{1, 0}}, 1},
      {"first colour, 4 colours", "VIDEO A\r\nPOINT 0,0\r\nWAITKEY\r\n", {{0, 0}}, {{1, 0}}, 3},
      {"first colour, 16 colours", "VIDEO I\r\nPOINT 0,0\r\nWAITKEY\r\n", {{0, 0}}, {{1, 0}},
       15},
      {"first colour, 256 colours", "VIDEO L\r\nPOINT 0,0\r\nWAITKEY\r\n", {{0, 0}}, {{1, 0}},
       15},
      {"clip cut at the screen's edge",
       "VIDEO L\r\nCLOAD BOX,1\r\nPUTUP 310,195,1\r\nWAITKEY\r\n",
       {{319, 199}, {310, 195}},
       {{309, 195}},
       9},
  };
  for (const Case& c : cases) {
    RecordingStage s = Play(c.script);
    ASSERT_FALSE(s.frames.empty()) << c.what;
    const Screen& shown = s.frames[0].screen;
    for (auto [x, y] : c.lit)
      EXPECT_EQ(shown.At(x, y), c.colour) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.unlit) EXPECT_EQ(shown.At(x, y), 0) << c.what << " at " << x << "," << y;
  }
  RecordingStage origin = Play(cases[0].script);
  EXPECT_EQ(origin.frames[0].screen.width(), 320);
  EXPECT_EQ(origin.frames[0].screen.pixels()[199 * 320], 3) << "bottom row, left";
}

TEST(RunnerTest, LoopsJumpsWaitsAndTones) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<int> waits;
    size_t frames;
  } cases[] = {
      {"MARK 3", "POINT 1,1\r\nMARK 3\r\nWAITKEY\r\nLOOP\r\nEXIT\r\n", {-1, -1, -1}, 4},
      // A guess: a count of 0 (or less) runs the body once, as 1 does.
      {"MARK 0", "POINT 1,1\r\nMARK 0\r\nWAITKEY\r\nLOOP\r\nEXIT\r\n", {-1}, 2},
      {"nested",
       "POINT 1,1\r\nMARK 2\r\nMARK 3\r\nWAIT 1\r\nLOOP\r\nLOOP\r\n",
       {10, 10, 10, 10, 10, 10},
       7},
      {"GOTO over", "POINT 1,1\r\nGOTO DONE\r\nWAIT 5\r\nDONE:\r\nWAITKEY 30\r\n", {300}, 2},
      {"PAUSE", "POINT 1,1\r\nPAUSE 50\r\n", {500}, 2},
      {"EXIT ends", "POINT 1,1\r\nEXIT\r\nWAIT 5\r\n", {}, 1},
  };
  for (const Case& c : cases) {
    RecordingStage s = Play(c.script);
    EXPECT_EQ(s.waits, c.waits) << c.what;
    EXPECT_EQ(s.frames.size(), c.frames) << c.what;
  }
  // The loop of T13: the body runs three times, the point behind GOTO never.
  RecordingStage t13 = Play(
      "COLOR 7\r\nMARK 3\r\nPOINT 10,10\r\nWAIT 1\r\nLOOP\r\nGOTO DONE\r\nPOINT 20,20\r\n"
      "DONE:\r\nEXIT\r\n");
  EXPECT_EQ(t13.waits.size(), 3u);
  EXPECT_EQ(t13.frames.back().screen.At(20, 20), 0);
  EXPECT_EQ(t13.frames.back().screen.At(10, 10), 7);

  RecordingStage tune =
      Play("POINT 1,1\r\nNOTE 440,18\r\nNOTE 880,1\r\nNOTE 220,88888889\r\n");
  EXPECT_EQ(tune.tones, (std::vector<std::pair<int, int>>{{440, 989}, {880, 55}, {220, INT32_MAX}}));
}

TEST(RunnerTest, LoopStatesRepeatOnlyWhenTheFutureDoes) {
  // Two frames in turn forever: the third wait's state is the first's.
  RecordingStage spin = Play(
      "VIDEO L\r\nCLOAD BOX,1\r\nCLOAD DOT,2\r\nTURN:\r\nPUTUP 1,1,1\r\nWAITKEY\r\n"
      "PUTUP 1,1,2\r\nWAITKEY\r\nGOTO TURN\r\n");
  ASSERT_GE(spin.frames.size(), 3u);
  EXPECT_NE(spin.frames[0].state, spin.frames[1].state);
  EXPECT_EQ(spin.frames[0].state, spin.frames[2].state);
  // The same picture in each pass of a counted loop is not a repeat.
  RecordingStage counted = Play("POINT 1,1\r\nMARK 3\r\nWAITKEY\r\nLOOP\r\n");
  EXPECT_NE(counted.frames[0].state, counted.frames[1].state);
  EXPECT_NE(counted.frames[1].state, counted.frames[2].state);
}

TEST(RunnerTest, KeysEscAndWhatIsSkipped) {
  RunReport r;
  RecordingStage esc = Play("POINT 1,1\r\nWAITKEY\r\nPOINT 2,2\r\nWAITKEY\r\n", &r, {Wake::Escape});
  EXPECT_TRUE(r.escaped);
  EXPECT_EQ(esc.frames.size(), 1u) << "Esc ends at once, no end frame";

  RecordingStage cut = Play("POINT 1,1\r\nWAIT 500\r\nWAITKEY\r\n", &r, {Wake::Key, Wake::Key});
  EXPECT_FALSE(r.escaped) << "a key cuts a pause short and the script goes on";
  EXPECT_EQ(cut.waits, (std::vector<int>{5000, -1}));

  // A key pressed during a wipe is typed ahead: the next WAITKEY takes it.
  std::deque<Wake> wipeKeys(kFadeSteps, Wake::Timeout);
  wipeKeys[3] = Wake::Key;
  RecordingStage ahead =
      Play("PLOAD BACK,1\r\nPFADE 7,1,3\r\nWAITKEY\r\nWAITKEY\r\n", &r, wipeKeys);
  EXPECT_EQ(std::count(ahead.waits.begin(), ahead.waits.end(), -1), 1)
      << "only the second WAITKEY waits";

  RecordingStage skipped = Play(
      "POINT 1,1\r\nTILE 1,2,3\r\nEXEC COMMAND.COM\r\ntile 1\r\nPAN 1,1\r\n"
      "PUTUP 1,1,9\r\nPLOAD NONE,1\r\nGOTO NOWHERE\r\nWAIT\r\nLOOP\r\nWAITKEY\r\n",
      &r);
  EXPECT_EQ(skipped.frames.size(), 2u) << "the script ran on to its end";
  EXPECT_EQ(r.skipped, (std::vector<std::pair<std::string, int>>{
                           {"TILE", 2}, {"EXEC (never run)", 1}, {"PAN", 1}}));
  std::string said = DescribeReport(r);
  EXPECT_NE(
      said.find("skipped 4 commands the player does not play: TILE x2, EXEC (never run), PAN"),
      std::string::npos)
      << said;
  for (const char* p : {"line 6: PUTUP: clip buffer 9 is empty", "line 7: PLOAD: NONE not found",
                        "line 8: GOTO: label \"NOWHERE\" not found", "line 9: WAIT: needs 1",
                        "line 10: LOOP: no MARK"})
    EXPECT_NE(said.find(p), std::string::npos) << p << " in:\n" << said;
}

// Command words and names reach the report as the script spells them; the
// report itself holds printable ASCII only, whoever prints it.
TEST(RunnerTest, TheReportShowsRawBytesAsHex) {
  RunReport r;
  Play(std::string("POINT 1,1\r\nF\0O\xE9\x7F\r\nPLOAD \x01\xFF~,1\r\nWAITKEY\r\n", 40), &r);
  std::string said = DescribeReport(r);
  EXPECT_NE(said.find("the player does not play: F\\x00O\\xE9\\x7F\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("line 3: PLOAD: \\x01\\xFF~ not found\n"), std::string::npos) << said;
  for (char c : said)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c) << " in " << said;
}

TEST(RunnerTest, WithoutADrawingScriptThePicturesComeOneAfterAnother) {
  for (const char* script :
       {"", "; nothing\r\nVIDEO L\r\nWAIT 10\r\n", "PLOAD NONE,1\r\nPFADE 0,1\r\n"}) {
    RecordingStage stage;
    RunReport r = RunScript(Lib(), script, stage);
    EXPECT_TRUE(r.fallback) << script;
    std::vector<RecordingStage::Frame> pics;
    for (auto& f : stage.frames)
      if (f.moment == Moment::WaitKey) pics.push_back(f);
    ASSERT_EQ(pics.size(), 3u) << script;
    EXPECT_EQ(pics[0].screen.pixels(), Backdrop().pixels);
    EXPECT_EQ(pics[1].screen.width(), 320) << "the first picture's size";
    EXPECT_EQ(pics[1].screen.At(0, 0), 9) << "a clip at the lower left";
    EXPECT_EQ(pics[1].screen.At(0, 8), 0);
    EXPECT_EQ(pics[2].screen.At(0, 0), 12);
  }
}

TEST(RunnerTest, ChoosesTheScriptNamedLikeTheArchive) {
  Archive a;
  a.members = {{"A.TXT", 0, "1"}, {"SHOW.TXT", 0, "2"}, {"X.PIC", 0, ""}};
  EXPECT_EQ(ChooseScript(a, "show")->data, "2");
  EXPECT_EQ(ChooseScript(a, "OTHER")->data, "1");
  a.members.erase(a.members.begin(), a.members.begin() + 2);
  EXPECT_EQ(ChooseScript(a, "SHOW"), nullptr);
}

TEST(StillsTest, WritesWaitFramesStopsAtARepeatOrTheLimit) {
  struct Case {
    const char* what;
    const char* script;
    int maxFrames;
    int written;
    bool loop;
  } cases[] = {
      {"wait, key, end", "POINT 1,1\r\nWAIT 10\r\nPOINT 2,2\r\nWAITKEY\r\nPOINT 3,3\r\n", 1000, 3,
       false},
      {"end frame like the last one", "POINT 1,1\r\nWAITKEY\r\nEXIT\r\n", 1000, 1, false},
      {"counted loop", "POINT 1,1\r\nMARK 4\r\nWAITKEY\r\nLOOP\r\n", 1000, 4, false},
      {"endless two-frame loop",
       "VIDEO L\r\nCLOAD BOX,1\r\nCLOAD DOT,2\r\nA:\r\nPUTUP 1,1,1\r\nWAITKEY\r\n"
       "PUTUP 1,1,2\r\nWAITKEY\r\nGOTO A\r\n",
       1000, 2, true},
      {"limit", "COLOR 1\r\nMARK 50\r\nPOINT 1,1\r\nWAIT 1\r\nLOOP\r\n", 7, 7, false},
  };
  for (const Case& c : cases) {
    std::vector<Screen> shots;
    StillsStage stills(
        [&](const Screen& s, int n) {
          EXPECT_EQ(n, static_cast<int>(shots.size()) + 1);
          shots.push_back(s);
          return std::string();
        },
        c.maxFrames);
    RunScript(Lib(), c.script, stills);
    EXPECT_EQ(stills.written(), c.written) << c.what;
    EXPECT_EQ(stills.loopClosed(), c.loop) << c.what;
  }
  // A script that loops without ever showing a frame is stopped too.
  StillsStage stills([](const Screen&, int) { return std::string(); });
  RunReport r = RunScript(Lib(), "A:\r\nPOINT 1,1\r\nGOTO A\r\n", stills, {100000});
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(DescribeReport(r).find("without showing a frame"), std::string::npos);
}

}  // namespace
}  // namespace gl
