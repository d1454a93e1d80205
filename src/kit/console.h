// The DOS CRT side of the screen: a cursor, a text attribute, clear, write
// and write-line with scrolling, into the same cells the kit draws into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.h"

namespace kit {

class Console {
 public:
  explicit Console(Screen& screen) : screen_(screen) {}

  // Clears the screen in the current attribute; cursor to the top left.
  void ClrScr();
  // Sets the foreground colour (0..15), background kept, as CRT's TextColor.
  void TextColor(uint8_t colour);
  void TextBackground(uint8_t colour);
  void SetAttr(uint8_t attr) { attr_ = attr; }
  uint8_t Attr() const { return attr_; }
  void GotoXY(int x, int y);
  int X() const;
  int Y() const;
  // Writes text at the cursor; wraps at column 80 and scrolls at row 25.
  // '\r' returns to column 1; '\n' ends the line (CR LF).
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});

  // What was written since the last ClrScr, line by line (a line wrapped at
  // column 80 goes on in the next entry), so the terminal backend can leave
  // it on the terminal after the program ends.
  const std::vector<std::string>& Transcript() const { return transcript_; }

 private:
  void NewLine();
  void EndLine();
  Screen& screen_;
  uint8_t attr_ = 0x07;
  std::vector<std::string> transcript_;
  bool lineOpen_ = false;  // the last transcript entry is still being written
};

}  // namespace kit
