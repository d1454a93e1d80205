/*
 * Draws a window into the context's screen and takes it away again, without presenting either
 * step. Open first copies the whole screen, and holding that copy is what makes the window open.
 * Remove writes back only the rectangle of window and shadow, then drops the copy. Overlapping
 * windows must be removed newest first, or the newer copy brings back cells of the older window.
 */
#include "kit/window.h"

#include <algorithm>

namespace kit {

// The values go by position, in the field order of WindowColours.
WindowColours DialogColours(bool monochrome) {
  if (monochrome) return {0x07, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x7F, 0x0F, 0x70, 0x7F};
  return {0x4C, 0x4E, 0x4F, 0x1F, 0x1E, 0x2F, 0x2E, 0x4E, 0x1F, 0x1E};
}

WindowColours MenuColours(bool monochrome) {
  if (monochrome) return {0x07, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x7F, 0x0F, 0x70, 0x7F};
  return {0x1B, 0x1E, 0x1F, 0x1F, 0x1E, 0x2F, 0x2E, 0x1E, 0x30, 0x34};
}

WindowColours ListColours(bool monochrome) {
  if (monochrome) return {0x07, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x7F, 0x0F, 0x70, 0x7F};
  return {0x3F, 0x3E, 0x30, 0x1F, 0x1E, 0x2F, 0x2E, 0x3E, 0x1F, 0x1E};
}

Window::Window(Context& ctx, int x1, int y1, int x2, int y2, int frameStyle, std::string title,
               WindowColours colours, bool shadow)
    : ctx_(ctx),
      x1_(x1),
      y1_(y1),
      x2_(x2),
      y2_(y2),
      style_(frameStyle),
      title_(std::move(title)),
      colours_(colours),
      shadow_(shadow) {}

Window::~Window() { Remove(); }

void Window::Open() {
  Screen& s = ctx_.screen;
  // A redraw keeps the first copy; a new one would contain the window itself.
  if (!saved_) saved_ = s;
  s.Box(x1_, y1_, x2_, y2_, colours_.frame, colours_.body, style_);
  const int inner = x2_ - x1_ - 1;
  if (!title_.empty() && inner > 0) {
    std::string t = title_.substr(0, static_cast<size_t>(inner));
    const int width = x2_ - x1_ + 1;
    // The title was cut to fit between the corners. In columns 10 to 30 a 3-character title starts
    // at 10 + (21 - 3) / 2 = 19.
    s.Write(x1_ + (width - static_cast<int>(t.size())) / 2, y1_, colours_.title, t);
  }
  if (closeMark_) s.Write(x1_ + 1, y1_, colours_.frame, "[\xFE]");
  if (shadow_) s.Shadow(x1_, y1_, x2_, y2_);
}

void Window::Remove() {
  if (!saved_) return;
  Screen& s = ctx_.screen;
  // The shadow adds two columns and one row, cut at the screen edge: x2 = 80 would otherwise give
  // 82.
  const int right = std::min(x2_ + (shadow_ ? 2 : 0), kCols);
  const int bottom = std::min(y2_ + (shadow_ ? 1 : 0), kRows);
  for (int y = std::max(y1_, 1); y <= bottom; ++y)
    for (int x = std::max(x1_, 1); x <= right; ++x) s.At(x, y) = saved_->At(x, y);
  s.SetCursor(saved_->CursorX(), saved_->CursorY());
  s.SetCursorShape(saved_->Shape());
  saved_.reset();
}

}  // namespace kit
