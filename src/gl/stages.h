// Two stages for the runner: the still writer of --dump, and the viewer
// that paces a run for a person watching a window or a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "gl/runner.h"
#include "kit/speaker.h"

namespace gl {

// Writes each frame shown at a wait (a WAITKEY, a WAIT, a FLY or FLOAT step
// with a delay) or the end, without waiting.
// It stops after `maxFrames` frames, or when a loop comes round to a frame
// already written (the same state: the same frames would follow forever).
// An end frame that repeats the last one written is not written again.
class StillsStage : public Stage {
 public:
  // `write` stores frame `number` (from 1) and answers "" or why it could not.
  using Writer = std::function<std::string(const Screen&, int number)>;
  explicit StillsStage(Writer write, int maxFrames = 1000)
      : write_(std::move(write)), max_(maxFrames) {}

  bool Show(const Screen& screen, Moment moment, uint64_t state) override;
  Wake Wait(int) override { return Wake::Timeout; }
  void Tone(int, int) override {}

  int written() const { return written_; }
  bool loopClosed() const { return loopClosed_; }
  const std::string& error() const { return error_; }

 private:
  Writer write_;
  int max_;
  int written_ = 0;
  bool loopClosed_ = false;
  std::string error_;
  std::set<uint64_t> seen_;
  std::vector<uint8_t> lastPixels_;
  Palette lastPalette_{};
};

// Where a viewer sees the screen: a window or a terminal.
class View {
 public:
  virtual ~View() = default;
  virtual void Present(const Screen& screen) = 0;
  // Waits up to `ms` (less than 0: for ever) for a key.
  virtual Wake Poll(int ms) = 0;
  // The code of the key the last Poll answered Key for (as Stage::Key).
  virtual int Key() const { return -1; }
};

// Shows every wait and wipe step at once, and plain drawing at most 60
// times a second, so a script that draws without pause still moves.
class ViewStage : public Stage {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();

  // The run starts now: what it draws in its first sixtieth of a second is
  // shown at its first wait, or once that time is up, as any drawing is. A
  // show's opening picture is mostly drawn over at once (its title, its
  // first clip) and never seen, and on a terminal a picture costs
  // milliseconds. `now` is the clock, for tests.
  ViewStage(View& view, kit::Speaker& speaker, Now now = &Clock::now)
      : view_(view), speaker_(speaker), now_(now), last_(now()) {}

  bool Show(const Screen& screen, Moment moment, uint64_t state) override;
  Wake Wait(int ms) override;
  int Key() const override { return view_.Key(); }
  void Tone(int hz, int ms) override;

 private:
  void PresentNow(const Screen& screen);

  View& view_;
  kit::Speaker& speaker_;
  Now now_;
  Clock::time_point last_;
  bool pending_ = false;
  const Screen* screen_ = nullptr;
};

}  // namespace gl
