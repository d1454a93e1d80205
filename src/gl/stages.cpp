#include "gl/stages.h"

namespace gl {

bool StillsStage::Show(const Screen& screen, Moment moment, uint64_t state) {
  if (moment != Moment::WaitKey && moment != Moment::Wait && moment != Moment::End) return true;
  if (moment == Moment::End && written_ > 0 && screen.pixels() == lastPixels_ &&
      screen.palette() == lastPalette_)
    return true;
  if (!seen_.insert(state).second) {
    loopClosed_ = true;
    return false;
  }
  error_ = write_(screen, written_ + 1);
  if (!error_.empty()) return false;
  ++written_;
  lastPixels_ = screen.pixels();
  lastPalette_ = screen.palette();
  return written_ < max_;
}

bool ViewStage::Show(const Screen& screen, Moment moment, uint64_t) {
  screen_ = &screen;
  auto now = Clock::now();
  if (moment == Moment::Drawn && now - last_ < std::chrono::microseconds(16667)) {
    pending_ = true;
    return true;
  }
  view_.Present(screen);
  last_ = now;
  pending_ = false;
  return true;
}

Wake ViewStage::Wait(int ms) {
  // A look for a key (IFKEY, a loop that never waits) shows what is drawn
  // no more often than plain drawing is shown.
  if (pending_ && screen_ &&
      (ms != 0 || Clock::now() - last_ >= std::chrono::microseconds(16667))) {
    view_.Present(*screen_);
    last_ = Clock::now();
    pending_ = false;
  }
  return view_.Poll(ms);
}

void ViewStage::Tone(int hz, int ms) {
  if (pending_ && screen_) {
    view_.Present(*screen_);
    last_ = Clock::now();
    pending_ = false;
  }
  speaker_.Tone(hz, ms);
}

}  // namespace gl
