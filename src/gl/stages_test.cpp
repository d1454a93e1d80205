#include "gl/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gl {
namespace {

// The stage's clock, moved by hand.
int64_t g_ms = 0;
ViewStage::Clock::time_point FakeNow() {
  return ViewStage::Clock::time_point(std::chrono::milliseconds(g_ms));
}

// Notes the first pixel of every screen presented, and what a tone found.
struct Log {
  std::string seen;
};

struct LoggingView : View {
  Log& log;
  explicit LoggingView(Log& l) : log(l) {}
  void Present(const Screen& s) override { log.seen += static_cast<char>('0' + s.pixels()[0]); }
  Wake Poll(int) override { return Wake::Timeout; }
};

struct LoggingSpeaker : kit::Speaker {
  Log& log;
  explicit LoggingSpeaker(Log& l) : log(l) {}
  void Tone(int, int) override { log.seen += 't'; }
  void Silence() override {}
};

Screen Filled(int index) {
  Screen s;
  s.Reset(4, 4, 4);
  s.Clear(static_cast<uint8_t>(index));
  return s;
}

// One step of a run: at `atMs`, show screen `index` at `moment`, or (index
// -1) wait `waitMs`, or (index -2) sound a tone; times from the stage's start.
struct Step {
  int64_t atMs;
  int index;
  Moment moment = Moment::Drawn;
  int waitMs = 0;
};

TEST(ViewStageTest, ShowsWhatTheViewerCanSee) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string presented;  // the screens presented, in order; t for a tone
  };
  const std::vector<Case> cases = {
      {"an opening picture drawn over before the first wait is presented once, as it stands then",
       {{1, 1}, {2, 2}, {3, -1, Moment::Drawn, 30}},
       "2"},
      {"an opening picture with no wait after it is presented once a sixtieth is up",
       {{1, 1}, {17, 2}, {18, 3}},
       "2"},
      {"drawing without waits is presented at most sixty times a second",
       {{20, 1}, {25, 2}, {30, -1}, {37, -1}, {40, 3}},
       "12"},
      {"a look for a key within the sixtieth presents nothing; a wait presents what is drawn",
       {{1, 1}, {2, -1, Moment::Drawn, 0}, {3, -1, Moment::Drawn, 5}},
       "1"},
      {"waits, waits for a key, wipe steps and the end are presented at once",
       {{1, 1, Moment::Wait},
        {2, 2, Moment::WaitKey},
        {3, 3, Moment::Transition},
        {4, 4, Moment::End}},
       "1234"},
      {"a tone comes after what was drawn before it",
       {{1, 1}, {2, -2}, {3, 2, Moment::Wait}},
       "1t2"},
      {"nothing drawn, nothing presented", {{1, -1, Moment::Drawn, 10}, {2, -2}}, "t"},
  };
  for (const Case& c : cases) {
    Log log;
    LoggingView view(log);
    LoggingSpeaker speaker(log);
    // Any time but the clock's epoch: the run's start is not the clock's.
    g_ms = 100000;
    ViewStage stage(view, speaker, &FakeNow);
    std::vector<Screen> screens;
    screens.reserve(c.steps.size());
    for (const Step& s : c.steps) {
      g_ms = 100000 + s.atMs;
      if (s.index == -1) {
        stage.Wait(s.waitMs);
      } else if (s.index == -2) {
        stage.Tone(440, 1);
      } else {
        screens.push_back(Filled(s.index));
        stage.Show(screens.back(), s.moment, 0);
      }
    }
    EXPECT_EQ(log.seen, c.presented) << c.what;
  }
}

}  // namespace
}  // namespace gl
