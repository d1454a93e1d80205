// A framed, titled window. Opening it saves the cells under it (its shadow
// included); removing it restores them. The title is centred in the top frame line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/context.h"

namespace kit {

// The kit's colour sets. On a colour screen:
//   dialogs: red (frame 0x4C, title 0x4E, text 0x4F), buttons white on blue,
//            the focused one white on green;
//   menus:   white on blue (frame 0x1B light cyan), the highlight bar black on cyan;
//   lists:   black on cyan (frame 0x3F, title 0x3E), the bar white on blue.
// On a monochrome screen: text 0x07, titles and hot letters 0x0F, bars and
// the focused button inverse (0x70).
struct WindowColours {
  uint8_t frame = 0x4C;           // light red on red
  uint8_t title = 0x4E;           // yellow on red
  uint8_t body = 0x4F;            // bright white on red
  uint8_t button = 0x1F;          // a button without the focus
  uint8_t buttonHot = 0x1E;       // its hot letter
  uint8_t buttonFocus = 0x2F;     // the focused button
  uint8_t buttonFocusHot = 0x2E;  // its hot letter
  uint8_t bodyHot = 0x4E;         // a hot letter in body text (menu entries)
  uint8_t bar = 0x1F;             // the highlighted entry of a menu or list
  uint8_t barHot = 0x1E;          // its hot letter
};
WindowColours DialogColours(bool monochrome);  // message and prompt boxes
WindowColours MenuColours(bool monochrome);
WindowColours ListColours(bool monochrome);

class Window {
 public:
  Window(Context& ctx, int x1, int y1, int x2, int y2, int frameStyle, std::string title,
         WindowColours colours, bool shadow = true);
  ~Window();  // removes the window if it is still open
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Saves the cells beneath (and the cursor) and draws frame, title, blank
  // body and shadow. Opening an open window only draws it again.
  void Open();
  // Restores the cells under the window and its shadow, and the cursor; the
  // rest of the screen keeps what was drawn there meanwhile.
  void Remove();
  bool IsOpen() const { return saved_.has_value(); }

  int X1() const { return x1_; }
  int Y1() const { return y1_; }
  int X2() const { return x2_; }
  int Y2() const { return y2_; }
  const WindowColours& Colours() const { return colours_; }
  // The close mark on the top frame line (column x1 + 2), if any.
  bool HitsCloseMark(int x, int y) const { return closeMark_ && y == y1_ && x == x1_ + 2; }
  void SetCloseMark(bool on) { closeMark_ = on; }

 private:
  Context& ctx_;
  int x1_, y1_, x2_, y2_;
  int style_;
  std::string title_;
  WindowColours colours_;
  bool shadow_;
  bool closeMark_ = false;
  std::optional<Screen> saved_;
};

}  // namespace kit
