/*
 * Feeds queued events to code under test and turns screens into readable text. Events leave the
 * queue in the order they were pushed; once it is empty, Esc is supplied so that a modal loop can
 * end. The dump and search helpers only read the screen.
 */
#include "kit/scripted_backend.h"

#include <cstdio>
#include <stdexcept>

namespace kit {

void ScriptedBackend::Type(std::string_view text) {
  // The cast keeps bytes above 127 positive where char is signed.
  for (char c : text) events_.push_back(Key(static_cast<uint8_t>(c)));
}

Event ScriptedBackend::NextEvent(int /*timeoutMs*/) {
  if (!events_.empty()) {
    Event e = events_.front();
    events_.pop_front();
    return e;
  }
  // Counts before comparing, so 200 calls get Esc and the next one throws.
  if (++overruns_ > kMaxOverruns)
    throw std::runtime_error("ScriptedBackend: the script ran out " + std::to_string(kMaxOverruns) +
                             " times; the run does not end on Esc");
  return Key(key::kEsc);
}

std::string RowUtf8(const Screen& screen, int y) {
  std::string out;
  for (int x = 1; x <= kCols; ++x) out += Cp437ToUtf8(screen.At(x, y).ch);
  return out;
}

std::string Dump(const Screen& screen) {
  std::string out;
  char buf[8];
  for (int y = 1; y <= kRows; ++y) {
    std::snprintf(buf, sizeof buf, "%02d|", y);
    out += buf;
    out += RowUtf8(screen, y);
    out += "|\n";
  }
  out += "attributes:\n";
  for (int y = 1; y <= kRows; ++y) {
    std::snprintf(buf, sizeof buf, "%02d ", y);
    out += buf;
    for (int x = 1; x <= kCols; ++x) {
      std::snprintf(buf, sizeof buf, "%02X", screen.At(x, y).attr);
      out += buf;
    }
    out += '\n';
  }
  std::snprintf(buf, sizeof buf, "%d,%d", screen.CursorX(), screen.CursorY());
  out += std::string("cursor ") + buf +
         (screen.Shape() == CursorShape::kHidden ? " hidden\n" : " underline\n");
  return out;
}

TextPos FindText(const Screen& screen, std::string_view text) {
  // An empty text would otherwise match at (1, 1).
  if (text.empty() || text.size() > static_cast<size_t>(kCols)) return {};
  const int n = static_cast<int>(text.size());
  // Matches lie within one row; text is not followed across a row's end.
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x + n - 1 <= kCols; ++x)
      if (screen.Text(x, y, n) == text) return {x, y};
  return {};
}

}  // namespace kit
