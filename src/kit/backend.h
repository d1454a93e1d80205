// What the kit needs of a display and an input device. The terminal backend
// (src/host) and the scripted backend (tests) implement it.
#pragma once

#include "kit/event.h"
#include "kit/screen.h"

namespace kit {

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the screen: only cells that changed since the last call need to go out.
  virtual void Present(const Screen& screen) = 0;
  // Waits for the next event. A timeout in ms (< 0: wait for ever) may give
  // an event of type kNone.
  virtual Event NextEvent(int timeoutMs = -1) = 0;
  // Waits `ms` milliseconds (the scripted backend only records it).
  virtual void Delay(int ms) = 0;
  // Forget what the terminal shows, so the next Present draws every cell
  // (after a child program ran).
  virtual void Invalidate() {}
};

}  // namespace kit
