#include "kit/console.h"

namespace kit {

void Console::ClrScr() {
  screen_.Fill(attr_, ' ');
  screen_.SetCursor(1, 1);
  transcript_.clear();
  lineOpen_ = false;
}

// As CRT: the blink bit travels with the foreground, the background is kept.
void Console::TextColor(uint8_t colour) {
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void Console::TextBackground(uint8_t colour) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::GotoXY(int x, int y) {
  // CRT ignores a position off the screen.
  if (Screen::InRange(x, y)) screen_.SetCursor(x, y);
}

int Console::X() const { return screen_.CursorX(); }
int Console::Y() const { return screen_.CursorY(); }

void Console::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {  // taken as CR LF
      EndLine();
      continue;
    }
    if (c == '\r') {
      screen_.SetCursor(1, screen_.CursorY());
      continue;
    }
    if (!lineOpen_) {
      transcript_.emplace_back();
      lineOpen_ = true;
    }
    transcript_.back() += c;
    const int x = screen_.CursorX();
    const int y = screen_.CursorY();
    screen_.At(x, y) = Cell{static_cast<uint8_t>(c), attr_};
    if (x == kCols) {
      NewLine();  // the screen wraps, and so does the transcript, row for row
    } else {
      screen_.SetCursor(x + 1, y);
    }
  }
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  EndLine();
}

void Console::EndLine() {
  if (!lineOpen_) transcript_.emplace_back();  // an empty line is a line too
  NewLine();
}

void Console::NewLine() {
  lineOpen_ = false;
  int y = screen_.CursorY();
  if (y < kRows) {
    screen_.SetCursor(1, y + 1);
    return;
  }
  for (int row = 1; row < kRows; ++row)
    for (int x = 1; x <= kCols; ++x) screen_.At(x, row) = screen_.At(x, row + 1);
  screen_.FillRect(1, kRows, kCols, kRows, attr_, ' ');
  screen_.SetCursor(1, kRows);
}

}  // namespace kit
