/*
 * Plays short scripts through a TimelineStage and checks the frames, times and tones that reach
 * the sink. Play builds the script and runs it with a Witness between the runner and the stage, so
 * the tests can compare what the sink got with what was on the screen at each stop. Further tests
 * cover the rounding of GIF delays, the rectangle around changed pixels and a sink that fails.
 */
#include "gl/timeline.h"

#include <gtest/gtest.h>

#include "gl/gif_frames.h"
#include "gl/pic_writer.h"

namespace gl {
namespace {

// Holds a copy of the screen, since the stage reuses its own pending screen for the next frame.
struct Kept {
  Screen screen;
  int64_t start, ms;
};

struct KeepingSink : FrameSink {
  std::vector<Kept> frames;
  // Frequency, start and length, the last two in milliseconds.
  std::vector<std::tuple<int, int64_t, int>> tones;
  std::string Frame(const Screen& s, int64_t start, int64_t ms) override {
    frames.push_back({s, start, ms});
    return "";
  }
  void Tone(int hz, int64_t start, int ms) override { tones.emplace_back(hz, start, ms); }
  std::vector<int64_t> Durations() const {
    std::vector<int64_t> d;
    for (const Kept& k : frames) d.push_back(k.ms);
    return d;
  }
};

// Hands the run on to the timeline and notes, at each moment a still of
// --dump is taken, the screen and the time the timeline had reached.
struct Witness : Stage {
  TimelineStage& inner;
  std::vector<std::pair<Screen, int64_t>> moments;
  int stills = 0;  // as --dump counts them: an end that shows nothing new is none
  explicit Witness(TimelineStage& t) : inner(t) {}
  bool Show(const Screen& s, Moment m, uint64_t state) override {
    // The stage goes first, and the wait that follows has not run yet, so nowMs() is the time at
    // which this screen starts to be on show. A moment at which the stage stops the run is not
    // noted.
    bool go = inner.Show(s, m, state);
    if (go && (m == Moment::WaitKey || m == Moment::Wait || m == Moment::End)) {
      // Mirrors the end rule of StillsStage::Show. A repeated end is left out of the count but
      // still goes into `moments`, so its picture is checked too.
      bool again = m == Moment::End && !moments.empty() &&
                   moments.back().first.pixels() == s.pixels() &&
                   moments.back().first.palette() == s.palette();
      if (!again) ++stills;
      moments.emplace_back(s, inner.nowMs());
    }
    return go;
  }
  Wake Wait(int ms) override { return inner.Wait(ms); }
  void Tone(int hz, int ms) override { inner.Tone(hz, ms); }
};

// One full-screen picture in colour 7 with its own palette, and a 2 x 2 clip in colour 9 without
// one. Entry 7 is set apart from the default palette, so loading the picture can change the
// palette as well as the pixels.
Library Lib() {
  Image back;
  back.width = 320, back.height = 200, back.bits = 8, back.ownPalette = true;
  back.pixels.assign(320 * 200, 7);
  back.palette = DefaultPalette(8);
  back.palette[7] = {252, 0, 252};
  Image dot;
  dot.width = 2, dot.height = 2, dot.bits = 8;
  dot.pixels.assign(4, 9);
  Archive a;
  a.members = {{"BACK.PIC", 0, EncodePic(back, 'L', 0x08)},
               {"DOT.CLP", 0, EncodeClip(dot, 0x08, false)}};
  return Library(a, "");
}

// The stage refers to the sink and the witness to the stage, so a Run must stay where it was
// built; Play therefore makes it on the heap and hands out the pointer.
struct Run {
  KeepingSink sink;
  std::unique_ptr<TimelineStage> stage;
  std::unique_ptr<Witness> witness;
  RunReport report;
};

std::unique_ptr<Run> Play(const std::string& lines, TimelineOptions options = {}) {
  auto r = std::make_unique<Run>();
  r->stage = std::make_unique<TimelineStage>(r->sink, options);
  r->witness = std::make_unique<Witness>(*r->stage);
  std::string script;
  // '|' stands for a line end: "VIDEO L|WAIT 5" becomes two lines, each closed by CR LF.
  for (size_t at = 0, next; at < lines.size(); at = next + 1) {
    next = lines.find('|', at);
    if (next == std::string::npos) next = lines.size();
    script += lines.substr(at, next - at) + "\r\n";
  }
  r->report = RunScript(Lib(), script, *r->witness, {100000});
  // Called here, once, so that the last frame is in the sink before a test looks at it.
  EXPECT_EQ(r->stage->Finish(), "");
  return r;
}

// The frame on show at `ms`; the last one at or after the end.
const Kept* OnShow(const std::vector<Kept>& frames, int64_t ms) {
  for (const Kept& k : frames)
    if (ms >= k.start && ms < k.start + k.ms) return &k;
  // A frame of 0 ms contains no time and is never found by the loop. With frames of 50 ms from 0
  // and 0 ms from 50, time 50 gets the second one here.
  return frames.empty() || ms < frames.back().start ? nullptr : &frames.back();
}

bool Same(const Screen& a, const Screen& b) {
  return a.pixels() == b.pixels() && a.palette() == b.palette();
}

// Script times are in hundredths, so WAIT 50 lasts 500 ms. In the wipe case the final 130 is a 30
// ms step plus the 100 ms of WAITKEY 10: the picture is the same, so Take keeps the pending frame
// and its start. In the last case the closing 0 is a picture drawn after all time had passed,
// which Finish still hands over.
TEST(TimelineTest, EachFrameLastsWhatTheScriptMakesItLast) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<int64_t> ms;
  } cases[] = {
      {"WAIT, PAUSE, WAITKEY with a time and without",
       "VIDEO L|COLOR 1|POINT 1,1|WAIT 50|POINT 2,2|PAUSE 7|POINT 3,3|WAITKEY 30|POINT 4,4|"
       "WAITKEY|EXIT",
       {500, 70, 300, 1500}},
      {"a wipe's steps, then a wait on the same picture",
       "VIDEO L|PLOAD BACK,1|PFADE 7,1,3|WAITKEY 10",
       {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 130}},
      {"NOTE time counts", "VIDEO L|COLOR 1|POINT 1,1|NOTE 440,91|POINT 2,2|WAIT 10", {5000, 100}},
      {"a counted loop is played out",
       "VIDEO L|MARK 2|COLOR 1|POINT 1,1|WAIT 10|COLOR 0|POINT 1,1|WAIT 20|LOOP|EXIT",
       {100, 200, 100, 200}},
      {"each FLY step that waits, and FLOAT's alike",
       "VIDEO L|CLOAD DOT,1|FLY 0,0,30,0,10,5,1|WAIT 20|FLOAT 0,50,0,70,10,3,1|EXIT",
       {5 * kFlyStepUnitMs, 5 * kFlyStepUnitMs, 5 * kFlyStepUnitMs, 5 * kFlyStepUnitMs + 200,
        3 * kFlyStepUnitMs, 3 * kFlyStepUnitMs, 3 * kFlyStepUnitMs}},
      {"drawing without a pause is never seen", "VIDEO L|COLOR 1|POINT 1,1|POINT 2,2|WAIT 5", {50}},
      {"a last picture drawn after the last wait has no time",
       "VIDEO L|COLOR 1|POINT 1,1|WAIT 5|POINT 2,2", {50, 0}},
  };
  for (const Case& c : cases) {
    TimelineOptions o;
    // Differs from the default of 2000, so the 1500 expected for a bare WAITKEY proves that the
    // option is used.
    o.holdMs = 1500;
    auto r = Play(c.script, o);
    EXPECT_EQ(r->sink.Durations(), c.ms) << c.what;
    EXPECT_FALSE(r->stage->looped()) << c.what;
    // Frames must join without a gap or overlap, and neighbours must differ.
    for (size_t i = 1; i < r->sink.frames.size(); ++i) {
      EXPECT_EQ(r->sink.frames[i].start, r->sink.frames[i - 1].start + r->sink.frames[i - 1].ms)
          << c.what;
      EXPECT_FALSE(Same(r->sink.frames[i].screen, r->sink.frames[i - 1].screen)) << c.what;
    }
  }
  auto tone = Play("VIDEO L|COLOR 1|POINT 1,1|WAIT 10|NOTE 440,91|WAIT 10");
  ASSERT_EQ(tone->sink.tones.size(), 1u);
  // WAIT 10 has moved the clock to 100 ms when the note starts.
  EXPECT_EQ(tone->sink.tones[0], std::make_tuple(440, int64_t{100}, 5000));
}

// Checks the timeline against the stills: the frame covering the time of each stop must show the
// picture the runner had then. The second script never ends by itself, so it also covers a run cut
// off where its loop comes round.
TEST(TimelineTest, TheFrameOnShowAtEachStillIsThatStill) {
  for (const char* script :
       {"VIDEO L|COLOR 1|POINT 1,1|WAIT 50|PLOAD BACK,1|PFADE 3,1,2|WAITKEY|COLOR 2|BOX 1,1,9,9|"
        "WAITKEY 20|EXIT",
        "VIDEO L|PLOAD BACK,1|PFADE 0,1|AGAIN:|COLOR 1|POINT 5,5|WAIT 10|COLOR 7|POINT 5,5|"
        "WAIT 30|GOTO AGAIN"}) {
    auto r = Play(script);
    ASSERT_FALSE(r->witness->moments.empty()) << script;
    for (const auto& [still, ms] : r->witness->moments) {
      const Kept* k = OnShow(r->sink.frames, ms);
      ASSERT_NE(k, nullptr) << script << " at " << ms;
      EXPECT_TRUE(Same(k->screen, still)) << script << " at " << ms;
    }
    // As many stills as --dump writes of the same script.
    StillsStage stills([&](const Screen&, int) { return std::string(); });
    std::string text;
    for (char c : std::string(script)) text += c == '|' ? std::string("\r\n") : std::string(1, c);
    RunScript(Lib(), text, stills, {100000});
    EXPECT_EQ(r->witness->stills, stills.written()) << script;
  }
}

TEST(TimelineTest, AnEndlessLoopStopsWhereItComesRound) {
  auto r = Play("VIDEO L|AGAIN:|COLOR 1|POINT 5,5|WAIT 10|COLOR 0|POINT 5,5|WAIT 30|GOTO AGAIN");
  EXPECT_TRUE(r->stage->looped());
  EXPECT_FALSE(r->stage->capped());
  // One round: the frame that would open the next round is left out.
  EXPECT_EQ(r->sink.Durations(), (std::vector<int64_t>{100, 300}));
  // 100 ms and 300 ms make one round. The repeated state at the third stop ends the run before any
  // more time is added.
  EXPECT_EQ(r->stage->nowMs(), 400);
}

// The third still reaches the limit, yet Show accepts it and refuses the next call instead. WAIT
// 10 therefore still runs, which gives the last frame its 100 ms.
TEST(TimelineTest, TheFrameLimitKeepsTheLastWait) {
  TimelineOptions o;
  o.maxStills = 3;
  // The count left in MARK makes each pass new: it never comes round.
  auto r = Play("VIDEO L|MARK 30000|COLOR 1|POINT 5,5|WAIT 10|COLOR 0|POINT 5,5|WAIT 20|LOOP", o);
  EXPECT_TRUE(r->stage->capped());
  EXPECT_FALSE(r->stage->looped());
  EXPECT_EQ(r->sink.Durations(), (std::vector<int64_t>{100, 200, 100}));
}

// Delays are in hundredths of a second and come from rounded end times, not from rounded lengths.
// Ends of 33, 67 and 100 ms round to 3, 7 and 10, hence delays of 3, 4 and 3. A result of -1 marks
// a frame merged into the next: 114 ms is only 1 past 10, so the frame ending at 300 gets 30 - 10
// = 20.
TEST(GifClockTest, DelaysRoundWithTheErrorCarriedAndShortFramesMerge) {
  struct Case {
    const char* what;
    std::vector<int64_t> ends;  // ms; the last is the last frame
    std::vector<int> delays;
  } cases[] = {
      {"whole hundredths", {100, 350, 2350}, {10, 25, 200}},
      {"thirds of a tenth add up", {33, 67, 100, 133, 167, 200}, {3, 4, 3, 3, 4, 3}},
      {"a frame under 2/100 s goes into the next", {100, 114, 300}, {10, -1, 20}},
      {"two short frames in a row", {100, 110, 120, 130}, {10, -1, 2, 1}},
      {"the last frame keeps even no time", {100, 100}, {10, 0}},
      {"sub-millisecond rounding stays within 5 ms", {4, 9, 14, 19, 24}, {-1, -1, -1, 2, 0}},
  };
  for (const Case& c : cases) {
    // A new clock for each case, because it carries the rounding error from one call to the next.
    GifClock clock;
    std::vector<int> got;
    for (size_t i = 0; i < c.ends.size(); ++i) got.push_back(clock.Next(c.ends[i], i + 1 == c.ends.size()));
    EXPECT_EQ(got, c.delays) << c.what;
  }
}

// Rectangles are given as x, y, width and height, with both edge pixels counted: changes at (1, 2)
// and (6, 4) span 6 - 1 + 1 = 6 columns and 4 - 2 + 1 = 3 rows. No change gives all zeros.
TEST(ChangedRectTest, TheSmallestRectangleAroundTheChanges) {
  const int w = 8, h = 6;
  std::vector<uint8_t> before(w * h, 0);
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // x, y from the top
    Rect rect;
  } cases[] = {
      {"nothing", {}, {0, 0, 0, 0}},
      {"one pixel", {{3, 2}}, {3, 2, 1, 1}},
      {"two corners", {{7, 0}, {0, 5}}, {0, 0, 8, 6}},
      {"a column's ends", {{4, 1}, {4, 3}}, {4, 1, 1, 3}},
      {"left of one row, right of another", {{1, 2}, {6, 4}}, {1, 2, 6, 3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> after = before;
    for (auto [x, y] : c.changed) after[static_cast<size_t>(y * w + x)] = 5;
    EXPECT_EQ(ChangedRect(before, after, w, h), c.rect) << c.what;
  }
}

}  // namespace
}  // namespace gl

namespace gl {
namespace {

// A frame is handed over only when a different one replaces it, so the second call comes at the
// third WAIT. The loop of 50 leaves plenty of script after that, which shows that the failure
// ended the run.
TEST(TimelineTest, AFrameThatCannotBeStoredStopsTheRun) {
  struct Failing : FrameSink {
    int calls = 0;
    std::string Frame(const Screen&, int64_t, int64_t) override {
      // Fails only on the second call, so a wrongly repeated call would succeed and show up in the
      // count.
      return ++calls == 2 ? "disk full" : "";
    }
  } sink;
  TimelineStage stage(sink);
  RunReport r = RunScript(Lib(),
                          "VIDEO L\r\nMARK 50\r\nCOLOR 1\r\nPOINT 1,1\r\nWAIT 1\r\nCOLOR 2\r\n"
                          "POINT 1,1\r\nWAIT 1\r\nLOOP\r\n",
                          stage, {100000});
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(stage.error(), "disk full");
  // Finish returns the stored error and does not offer the pending frame to the sink again.
  EXPECT_EQ(stage.Finish(), "disk full");
  EXPECT_EQ(sink.calls, 2) << "nothing is handed on after the failure";
  // Only frames the sink accepted are counted.
  EXPECT_EQ(stage.frames(), 1);
}

}  // namespace
}  // namespace gl
