// A run as it would last in real time, for writing it out as an animation:
// each screen a viewer would see, with how long it stays, and the tones
// played under it. No keys are pressed: a WAITKEY with a time waits it out,
// one without holds for a set time.
#pragma once

#include <cstdint>
#include <string>

#include "gl/runner.h"
#include "gl/stages.h"

namespace gl {

// Where the frames of a timed run go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A screen on show from `startMs` for `ms` milliseconds. Two frames in a
  // row always differ. Answers "" or why it could not be stored, which
  // stops the run.
  virtual std::string Frame(const Screen& screen, int64_t startMs, int64_t ms) = 0;
  // A tone from `startMs`; it comes before the frame that covers its time.
  virtual void Tone(int hz, int64_t startMs, int ms) {}
};

struct TimelineOptions {
  int holdMs = 2000;      // a WAITKEY without a time, and each picture shown without a script
  int maxStills = 1000;   // as --dump: the run stops at the frame --dump would stop at
};

// A stage that keeps the time. It stops the run where the still writer of
// --dump stops it (a loop come round, or its frame limit), so an export and
// a dump of the same show cover the same frames.
class TimelineStage : public Stage {
 public:
  TimelineStage(FrameSink& sink, TimelineOptions options = {});

  bool Show(const Screen& screen, Moment moment, uint64_t state) override;
  Wake Wait(int ms) override;
  void Tone(int hz, int ms) override;

  // Hands the frame still on show to the sink; call once, after the run.
  // A run that stopped where its loop came round drops a frame that began
  // at that very moment: it is the first of the next round.
  std::string Finish();

  bool looped() const { return stills_.loopClosed(); }  // ended where a loop came round
  bool capped() const { return capped_; }               // ended at the frame limit
  int64_t nowMs() const { return now_; }
  int frames() const { return frames_; }                // handed to the sink so far
  const std::string& error() const { return error_; }

 private:
  bool Take(const Screen& screen);
  bool Settle();  // takes the screen shown last, if not yet taken
  bool Stop();

  FrameSink& sink_;
  TimelineOptions options_;
  StillsStage stills_;
  const Screen* live_ = nullptr;  // the runner's screen, shown but not yet taken
  Screen pending_;
  bool havePending_ = false;
  int64_t pendingStart_ = 0;
  int64_t now_ = 0;
  int frames_ = 0;
  bool capped_ = false;
  bool stopNext_ = false;
  std::string error_;
};

}  // namespace gl
