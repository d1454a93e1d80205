// A backend for tests: events come from a list, every presented screen is kept.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kit/backend.h"
#include "kit/context.h"
#include "kit/cp437.h"
#include "kit/speaker.h"

namespace kit {

class ScriptedBackend : public Backend {
 public:
  ScriptedBackend() = default;
  ScriptedBackend(std::initializer_list<Event> events) : events_(events) {}

  void Push(Event e) { events_.push_back(e); }
  void Push(std::initializer_list<Event> events) { events_.insert(events_.end(), events); }
  void Type(std::string_view text);  // one key event per character

  void Present(const Screen& screen) override { frames.push_back(screen); }
  // The next scripted event. When the script has run out it answers Esc, so
  // a modal run ends; after 200 such answers it throws, to stop a test that loops.
  Event NextEvent(int timeoutMs = -1) override;
  void Delay(int ms) override { delays.push_back(ms); }

  static constexpr int kMaxOverruns = 200;

  bool Exhausted() const { return events_.empty(); }
  int Overruns() const { return overruns_; }

  std::vector<Screen> frames;  // every presented screen, in order
  std::vector<int> delays;

 private:
  std::deque<Event> events_;
  int overruns_ = 0;
};

// A context on the scripted backend and a recording speaker, for tests.
struct ScriptedKit {
  ScriptedBackend backend;
  RecordingSpeaker speaker;
  Context ctx{backend, speaker};
};

// A dump of a screen: the 25 rows as text (CP437 shown as Unicode), then the
// attribute bytes of every row in hex, for readable test failures.
std::string Dump(const Screen& screen);
// One row as UTF-8 text.
std::string RowUtf8(const Screen& screen, int y);

// Where a text (CP437 bytes) first stands on a screen, reading row by row;
// {0, 0} when it is nowhere. For tests: EXPECT_TRUE(FindText(s, "OK")) << Dump(s).
struct TextPos {
  int x = 0, y = 0;
  explicit operator bool() const { return x != 0; }
  bool operator==(const TextPos&) const = default;
};
TextPos FindText(const Screen& screen, std::string_view text);

}  // namespace kit
