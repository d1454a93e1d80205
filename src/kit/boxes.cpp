#include "kit/boxes.h"

#include <algorithm>
#include <optional>

#include "kit/window.h"

namespace kit {

namespace {

int Len(std::string_view s) { return static_cast<int>(s.size()); }
int VisibleLen(const Button& b) { return Len(StripTildes(b.label)); }

char Upper(int code) {
  return (code >= 'a' && code <= 'z') ? static_cast<char>(code - 'a' + 'A')
                                      : static_cast<char>(code);
}

// The button's hot key, typed in either case or with Alt.
bool IsHotKey(const Event& e, const Button& b) {
  if (e.type != Event::Type::kKey) return false;
  const int hot = b.hotKey != 0 ? b.hotKey : HotLetter(b.label);
  if (hot == 0) return false;
  if (e.key > 0 && e.key < 256) return Upper(e.key) == Upper(hot);
  const char alt = key::AltLetter(e.key);
  return alt != 0 && alt == Upper(hot);
}

// Where a button sits, for drawing and for clicks.
struct Place {
  int x, y, width;
  bool Hit(const Event& e) const { return e.IsClick() && e.y == y && e.x >= x && e.x < x + width; }
};

void DrawButton(Screen& s, const Place& p, const Button& b, bool focused, const WindowColours& c) {
  s.WriteHighlighted(p.x, p.y, focused ? c.buttonFocus : c.button,
                     focused ? c.buttonFocusHot : c.buttonHot, b.label);
}

// The common window of both boxes: centred, one row per line and one for the
// buttons, as wide as the longest line (at least `minInner`) plus the frame.
class BoxWindow {
 public:
  BoxWindow(Context& ctx, int frameStyle, const std::string& title,
            const std::vector<std::string>& lines, int minInner)
      : ctx_(ctx), lines_(lines) {
    int inner = minInner;
    for (const auto& l : lines) inner = std::max(inner, Len(l));
    inner = std::max(inner, Len(title));  // a title wider than the box would eat the corners
    inner = std::min(inner, kCols - 2);
    lines_.resize(std::min<size_t>(lines_.size(), kRows - 3));
    const int width = inner + 2;
    const int height = static_cast<int>(lines_.size()) + 3;
    const int x1 = (kCols - width) / 2 + 1;
    const int y1 = (kRows - height) / 2 + 1;
    inner_ = inner;
    window_.emplace(ctx, x1, y1, x1 + width - 1, y1 + height - 1, frameStyle, title,
                    DialogColours(ctx.monochrome));
  }

  void Open() {
    window_->Open();
    Screen& s = ctx_.screen;
    for (size_t i = 0; i < lines_.size(); ++i)
      s.Write(Left(), window_->Y1() + 1 + static_cast<int>(i), window_->Colours().body,
              std::string_view(lines_[i]).substr(0, static_cast<size_t>(inner_)));
    s.SetCursorShape(CursorShape::kHidden);
  }

  // The pause that lets the user see what was pressed, then the screen beneath again.
  void Close() {
    ctx_.Delay(100);
    window_->Remove();
  }

  int Left() const { return window_->X1() + 1; }
  int Inner() const { return inner_; }
  int ButtonRow() const { return window_->Y2() - 1; }
  const WindowColours& Colours() const { return window_->Colours(); }

 private:
  Context& ctx_;
  std::vector<std::string> lines_;
  int inner_ = 0;
  std::optional<Window> window_;
};

}  // namespace

void MessageBox::Run(Context& ctx) {
  BoxWindow box(ctx, frameStyle, title, lines, VisibleLen(button) + 4);
  box.Open();
  const int w = VisibleLen(button);
  const Place place{box.Left() + (box.Inner() - w) / 2, box.ButtonRow(), w};
  DrawButton(ctx.screen, place, button, true, box.Colours());
  for (;;) {
    const Event e = ctx.WaitEvent();
    if (e.IsKey(key::kEnter) || e.IsKey(key::kEsc) || IsHotKey(e, button) || place.Hit(e)) break;
  }
  box.Close();
}

uint8_t PromptBox::Run(Context& ctx) {
  const int w1 = VisibleLen(first);
  const int w2 = VisibleLen(second);
  BoxWindow box(ctx, frameStyle, title, lines, w1 + w2 + 3);
  box.Open();
  // Three equal gaps: left of the first button, between them, right of the second.
  const int gap = std::max(1, (box.Inner() - w1 - w2) / 3);
  const Place p1{box.Left() + gap, box.ButtonRow(), w1};
  const Place p2{p1.x + w1 + gap, box.ButtonRow(), w2};
  int focus = 0;
  uint8_t result = 0;
  for (bool done = false; !done;) {
    DrawButton(ctx.screen, p1, first, focus == 0, box.Colours());
    DrawButton(ctx.screen, p2, second, focus == 1, box.Colours());
    const Event e = ctx.WaitEvent();
    done = true;
    if (e.IsKey(key::kEsc)) {
      result = 4;
    } else if (e.IsKey(key::kF10)) {
      result = 3;
    } else if (e.IsKey(key::kEnter)) {
      result = focus == 0 ? first.result : second.result;
    } else if (IsHotKey(e, first) || p1.Hit(e)) {
      result = first.result;
      focus = 0;
    } else if (IsHotKey(e, second) || p2.Hit(e)) {
      result = second.result;
      focus = 1;
    } else {
      done = false;
      if (e.IsKey(key::kTab) || e.IsKey(key::kShiftTab)) focus = 1 - focus;
    }
  }
  // The pressed button shows the focus during the pause.
  DrawButton(ctx.screen, p1, first, focus == 0, box.Colours());
  DrawButton(ctx.screen, p2, second, focus == 1, box.Colours());
  box.Close();
  return result;
}

}  // namespace kit
