// A framed, titled window. Opening it saves the cells under it (its shadow
// included); removing it restores them. The title is centred in the top frame line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/context.h"

namespace kit {

// The kit's colour sets.
struct WindowColours {
  uint8_t frame = 0x4C;  // light red on red
  uint8_t title = 0x4E;  // yellow on red
  uint8_t body = 0x4F;   // bright white on red
  uint8_t button = 0x1F;          // a button without the focus
  uint8_t buttonHot = 0x1E;       // its hot letter
  uint8_t buttonFocus = 0x2F;     // the focused button
  uint8_t buttonFocusHot = 0x2E;  // its hot letter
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

  void Open();    // saves the cells beneath and draws frame, title and blank body
  void Remove();  // restores the saved cells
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
