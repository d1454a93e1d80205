// The one-button message box and the two-button prompt box. Both are
// centred, as wide as their longest line plus the frame (never narrower than
// their title or buttons need), with the buttons on the row below the lines.
// Hot keys match in either case, and with Alt. Both pause 100 ms after the
// answer before the screen beneath comes back. Built, run modally, read and
// discarded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/context.h"

namespace kit {

struct Button {
  std::string label;  // the hot letter between two '~'
  int hotKey = 0;     // key code of the upper-case letter; matched in either case
  uint8_t result = 0;
};

class MessageBox {
 public:
  int frameStyle = 1;
  std::string title;
  std::vector<std::string> lines;  // an empty text is an empty line
  Button button;

  void AddLine(std::string line) { lines.push_back(std::move(line)); }
  // Closes on Enter, a click on the button, the hot key or Esc; then waits
  // 100 ms and restores the screen beneath.
  void Run(Context& ctx);
};

class PromptBox {
 public:
  int frameStyle = 1;
  std::string title;
  std::vector<std::string> lines;
  Button first;   // has the focus when the box opens
  Button second;

  void AddLine(std::string line) { lines.push_back(std::move(line)); }
  // The pressed button's result; 4 for Esc and 3 for F10, whatever the buttons say.
  uint8_t Run(Context& ctx);
};

}  // namespace kit
