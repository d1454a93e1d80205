// The kit's context: the screen every widget draws into, the console, the
// backend that shows it and delivers events, and the speaker. One lives for
// the whole program; widgets borrow it for one modal run.
#pragma once

#include "kit/backend.h"
#include "kit/console.h"
#include "kit/screen.h"
#include "kit/speaker.h"

namespace kit {

class Context {
 public:
  Context(Backend& backend, Speaker& speaker)
      : console(screen), backend_(backend), speaker_(speaker) {}

  Screen screen;
  Console console;
  bool monochrome = false;  // a monochrome screen: the kit's mono colours

  Backend& backend() { return backend_; }
  Speaker& speaker() { return speaker_; }

  // Presents the screen, then waits for the next event.
  Event WaitEvent(int timeoutMs = -1);
  void Present() { backend_.Present(screen); }
  void Delay(int ms) { backend_.Delay(ms); }

 private:
  Backend& backend_;
  Speaker& speaker_;
};

}  // namespace kit
