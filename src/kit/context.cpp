/*
 * Puts pending drawing on show before the wait for input begins.
 */
#include "kit/context.h"

namespace kit {

Event Context::WaitEvent(int timeoutMs) {
  Present();
  return backend_.NextEvent(timeoutMs);
}

}  // namespace kit
