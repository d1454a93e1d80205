// The player's picture in an SDL2 window, scaled to the window and kept at
// the 4:3 of the PC's screen (a 320x200 picture fills a 4:3 area, as on a
// monitor), black bars around it.
#pragma once

#include <memory>
#include <string>

#include "host/terminal_picture.h"

namespace host {

// A key of SDL's (its keycode and modifiers) as a DOS program reads it on
// a US keyboard: ASCII, or 256 + the PC scan code of an extended key; -1
// for a key without a code (and for every key in a build without SDL2).
int DosKeyOf(int sym, int mod);

class SdlWindow {
 public:
  // Opens a window when there is a display (DISPLAY or WAYLAND_DISPLAY) and
  // FLIKPLAY_GRAPHICS does not ask for the terminal; else nullptr and
  // `error` says why. `anyDriver` also takes SDL's dummy and offscreen
  // drivers (for measuring without a display).
  static std::unique_ptr<SdlWindow> Open(const std::string& title, std::string& error,
                                         bool anyDriver = false);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Draws the picture (RGB, top row first) and presents it.
  void Show(const uint8_t* rgb, int width, int height);
  // Waits up to `ms` (less than 0: for ever) for a key; closing the window is Escape.
  ViewKey Poll(int ms);
  // The key the last Poll answered Key for, as TerminalPicture::key gives it.
  int key() const { return key_; }

  static bool BuiltIn();

 private:
  SdlWindow();
  void Present();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int key_ = -1;
};

}  // namespace host
