#include "kit/menu.h"

#include <algorithm>

#include "kit/window.h"

namespace kit {

namespace {
int Len(std::string_view s) { return static_cast<int>(s.size()); }
char Upper(int code) {
  return (code >= 'a' && code <= 'z') ? static_cast<char>(code - 'a' + 'A')
                                      : static_cast<char>(code);
}
}  // namespace

// The highlight wraps: Down on the last entry goes to the first, Up on the
// first to the last, separators skipped either way.
int Menu::Run(Context& ctx) {
  const int n = std::min(static_cast<int>(items.size()), kRows - 2);
  auto selectable = [&](int i) { return i >= 0 && i < n && !items[i].empty(); };
  std::vector<int> order;  // the selectable entries, top to bottom
  for (int i = 0; i < n; ++i)
    if (selectable(i)) order.push_back(i);

  int inner = Len(title);
  for (int i = 0; i < n; ++i) inner = std::max(inner, Len(StripTildes(items[i])));
  inner = std::min(inner, kCols - 2);
  const int width = inner + 2;
  const int height = n + 2;
  const int x1 = (kCols - width) / 2 + 1;
  const int y1 = (kRows - height) / 2 + 1;
  const WindowColours colours = MenuColours(ctx.monochrome);
  Window window(ctx, x1, y1, x1 + width - 1, y1 + height - 1, frameStyle, title, colours);
  window.Open();
  ctx.screen.SetCursorShape(CursorShape::kHidden);

  // Position in `order` of the highlighted entry: `active` when it can be
  // highlighted, else the next entry below it that can, else the first.
  int pos = 0;
  for (int k = 0; k < static_cast<int>(order.size()); ++k)
    if (order[k] >= active - 1) {
      pos = k;
      break;
    }

  // An entry fills the row inside the frame: padded with blanks, or cut.
  auto draw = [&](int i, bool lit) {
    std::string text;
    int visible = 0;
    for (char c : items[i]) {
      if (c != '~' && visible == inner) break;
      text += c;
      if (c != '~') ++visible;
    }
    text += std::string(static_cast<size_t>(inner - visible), ' ');
    ctx.screen.WriteHighlighted(x1 + 1, y1 + 1 + i, lit ? colours.bar : colours.body,
                                lit ? colours.barHot : colours.bodyHot, text);
  };
  for (int i = 0; i < n; ++i) draw(i, false);

  const int count = static_cast<int>(order.size());
  int chosen = -1;
  while (chosen < 0) {
    if (count > 0) draw(order[pos], true);
    const Event e = ctx.WaitEvent();
    if (count > 0) draw(order[pos], false);
    if (e.IsKey(key::kEsc)) break;
    if (count == 0) continue;
    if (e.IsKey(key::kDown)) {
      pos = (pos + 1) % count;
    } else if (e.IsKey(key::kUp)) {
      pos = (pos + count - 1) % count;
    } else if (e.IsKey(key::kHome) || e.IsKey(key::kPgUp)) {
      pos = 0;
    } else if (e.IsKey(key::kEnd) || e.IsKey(key::kPgDn)) {
      pos = count - 1;
    } else if (e.type == Event::Type::kWheel) {
      pos = std::clamp(pos + e.key * kWheelStep, 0, count - 1);
    } else if (e.IsKey(key::kEnter)) {
      chosen = order[pos];
    } else if (e.IsClick()) {
      const int i = e.y - y1 - 1;
      if (e.x > x1 && e.x < x1 + width - 1 && selectable(i)) {
        chosen = i;
        pos = static_cast<int>(std::find(order.begin(), order.end(), i) - order.begin());
      }
    } else if (e.type == Event::Type::kKey && e.key > 32 && e.key < 256) {
      for (int k = 0; k < count; ++k)
        if (HotLetter(items[order[k]]) != 0 && HotLetter(items[order[k]]) == Upper(e.key)) {
          chosen = order[k];
          pos = k;
          break;
        }
    }
  }
  window.Remove();
  return chosen < 0 ? 0 : chosen + 1;
}

}  // namespace kit
