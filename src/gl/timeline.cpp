#include "gl/timeline.h"

namespace gl {

namespace {

bool SameScreen(const Screen& a, const Screen& b) {
  return a.width() == b.width() && a.height() == b.height() && a.pixels() == b.pixels() &&
         a.palette() == b.palette();
}

}  // namespace

TimelineStage::TimelineStage(FrameSink& sink, TimelineOptions options)
    : sink_(sink),
      options_(options),
      stills_([](const Screen&, int) { return std::string(); }, options.maxStills) {}

bool TimelineStage::Take(const Screen& screen) {
  if (havePending_ && SameScreen(pending_, screen)) return true;
  if (havePending_ && now_ > pendingStart_) {
    error_ = sink_.Frame(pending_, pendingStart_, now_ - pendingStart_);
    if (!error_.empty()) return false;
    ++frames_;
  }
  // A screen replaced before any time passed was never seen.
  pending_ = screen;
  pendingStart_ = now_;
  havePending_ = true;
  return true;
}

bool TimelineStage::Show(const Screen& screen, Moment moment, uint64_t state) {
  if (stopNext_) return false;
  if (!stills_.Show(screen, moment, state)) {
    if (stills_.loopClosed()) return false;
    // The limit: this frame is the last, and its wait still counts.
    capped_ = true;
    stopNext_ = true;
  }
  return Take(screen);
}

Wake TimelineStage::Wait(int ms) {
  now_ += ms < 0 ? options_.holdMs : ms;
  return Wake::Timeout;
}

void TimelineStage::Tone(int hz, int ms) {
  sink_.Tone(hz, now_, ms);
  now_ += ms;
}

std::string TimelineStage::Finish() {
  if (!error_.empty() || !havePending_) return error_;
  havePending_ = false;
  if (looped() && now_ == pendingStart_) return "";
  error_ = sink_.Frame(pending_, pendingStart_, now_ - pendingStart_);
  if (error_.empty()) ++frames_;
  return error_;
}

}  // namespace gl
