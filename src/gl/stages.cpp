/*
 * Decides which screens of a run get out: StillsStage writes those at waits and at the end, and
 * ViewStage presents drawing to a viewer but holds back what comes too fast. A held-back screen
 * leaves pending_ set until a later Show, Wait or Tone presents it.
 */
#include "gl/stages.h"

namespace gl {

bool StillsStage::Show(const Screen& screen, Moment moment, uint64_t state) {
  if (moment != Moment::WaitKey && moment != Moment::Wait && moment != Moment::End) return true;
  // Tested before the state is recorded, so a repeated end picture is not taken for a closed loop.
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

namespace {
constexpr std::chrono::microseconds kFrameInterval(16667);
}  // namespace

void ViewStage::PresentNow(const Screen& screen) {
  view_.Present(screen);
  last_ = now_();
  pending_ = false;
}

bool ViewStage::Show(const Screen& screen, Moment moment, uint64_t) {
  // Only the address is kept, so the screen must outlive any later Wait or Tone that may present
  // it.
  screen_ = &screen;
  if (moment == Moment::Drawn && now_() - last_ < kFrameInterval) {
    pending_ = true;
    return true;
  }
  PresentNow(screen);
  return true;
}

Wake ViewStage::Wait(int ms) {
  // A look for a key (IFKEY, a loop that never waits) shows what is drawn
  // no more often than plain drawing is shown.
  if (pending_ && screen_ && (ms != 0 || now_() - last_ >= kFrameInterval)) PresentNow(*screen_);
  return view_.Poll(ms);
}

void ViewStage::Tone(int hz, int ms) {
  if (pending_ && screen_) PresentNow(*screen_);
  speaker_.Tone(hz, ms);
}

}  // namespace gl
