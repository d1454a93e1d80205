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

// Drawing that no time follows is never seen, so a screen is copied only
// once time starts to pass over it, or at a moment --dump would write.
bool TimelineStage::Show(const Screen& screen, Moment moment, uint64_t state) {
  if (stopNext_ || !error_.empty()) return Stop();
  if (!stills_.Show(screen, moment, state)) {
    if (stills_.loopClosed()) return Stop();
    // The limit: this frame is the last, and its wait still counts.
    capped_ = true;
    stopNext_ = true;
  }
  live_ = &screen;
  if (moment == Moment::WaitKey || moment == Moment::Wait || moment == Moment::End)
    return Settle();
  return true;
}

bool TimelineStage::Stop() {
  live_ = nullptr;  // drawn at the moment the run stops: on show for no time
  return false;
}

bool TimelineStage::Settle() {
  if (!live_) return error_.empty();
  const Screen& s = *live_;
  live_ = nullptr;
  return Take(s);
}

Wake TimelineStage::Wait(int ms) {
  int64_t d = ms < 0 ? options_.holdMs : ms;
  if (d > 0 && Settle()) now_ += d;
  return Wake::Timeout;
}

void TimelineStage::Tone(int hz, int ms) {
  if (ms > 0 && !Settle()) return;
  sink_.Tone(hz, now_, ms);
  now_ += ms;
}

std::string TimelineStage::Finish() {
  // What was drawn after the last time passed is on show for no time; the
  // runner's screen is gone by now.
  live_ = nullptr;
  if (!error_.empty() || !havePending_) return error_;
  havePending_ = false;
  if (looped() && now_ == pendingStart_) return "";
  error_ = sink_.Frame(pending_, pendingStart_, now_ - pendingStart_);
  if (error_.empty()) ++frames_;
  return error_;
}

}  // namespace gl
