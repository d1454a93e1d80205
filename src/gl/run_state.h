// The runner's own state, shared by its two rooms: runner.cpp (the run:
// showing, waiting, wipes, loops come round) and commands.cpp (what each
// script command does). Not for use outside the runner.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gl/font.h"
#include "gl/runner.h"
#include "gl/script.h"

namespace gl::detail {

constexpr size_t kMaxMarks = 64;

struct Buffer {
  std::string name;  // the member it came from
  Image image;
};

struct FontBuffer {
  std::string name;
  Font font;
};

// One run of one script (or of the pictures one after another).
class Runner {
 public:
  Runner(const Library& lib, Stage& stage, const RunOptions& options)
      : lib_(lib), stage_(stage), options_(options) {}

  RunReport Run(const Script& script);
  RunReport ShowAll();

 private:
  bool Step(const ScriptLine& l);  // false: the run ends
  void Skip(const std::string& what);
  void Problem(const ScriptLine& l, const std::string& what);
  bool Numbers(const ScriptLine& l, size_t from, size_t need, std::vector<int>& out);
  Buffer* Slot(std::map<int, Buffer>& bufs, const ScriptLine& l, size_t arg, const char* kind);
  void Load(std::map<int, Buffer>& bufs, const ScriptLine& l, const char* ext, const char* kind);
  void LoadFont(const ScriptLine& l);
  bool PictureFade(const ScriptLine& l);
  bool Text(const ScriptLine& l);
  bool Fly(const ScriptLine& l, bool restore);
  bool IfKey(const ScriptLine& l);
  bool Wipe(const Image& img, int x, int y, int fade, int delay, const uint8_t* map = nullptr);
  Wake Await(int ms);  // the stage's Wait; a key it answers is the last key
  // Counts one more command (or step) without a frame; true, with the run
  // stopped, once there have been too many.
  bool RunsAway();
  // A GIF through the decoder the program brought; "" or the reason.
  std::string DecodeGif(std::string_view bytes, Image& out) const;
  // Before any COLOR: white where the screen has it as colour 15 (16 and 256
  // colours), else the screen's last colour (1 of 2, 3 of 4), the one that
  // shows as white or light grey.
  uint8_t Colour() const {
    if (colour_ >= 0) return static_cast<uint8_t>(colour_);
    const int bits = screen_.bits();
    return static_cast<uint8_t>(bits > 0 && bits < 4 ? (1 << bits) - 1 : 15);
  }
  const uint8_t* ClipMap() const { return mapped_ ? clipMap_.data() : nullptr; }
  bool Show(Moment m);
  bool Pause(int ms, Moment m);  // shows, then waits; false: the run ends
  bool Idle(int ms);             // waits where no key is waited for; false: Esc
  bool Count();                  // one more command; false: the run ends
  void EnsureScreen();
  uint64_t State() const;

  const Library& lib_;
  Stage& stage_;
  RunOptions options_;
  const Script* script_ = nullptr;
  RunReport report_;
  std::map<std::string, size_t> skippedAt_;
  Screen screen_;
  std::map<int, Buffer> pictures_, clips_;
  std::map<int, FontBuffer> fonts_;
  int font_ = -1;          // the font buffer TEXT draws in; -1: none
  int xgap_ = 0, ygap_ = 0;
  int lastKey_ = -1;       // the key taken last, by a wait or an IFKEY; -1: none yet
  std::array<uint8_t, 256> clipMap_{};  // CHGCOLOR: the colour each clip colour is drawn in
  bool mapped_ = false;
  std::array<int, 4> window_{-1, -1, -1, -1};  // the last WINDOW
  bool windowSet_ = false;                      // false: the whole screen
  long flyStep_ = 0;       // the step of a FLY or FLOAT under way, for the state
  const Image* firstPicture_ = nullptr;
  Image firstPictureCopy_;
  int colour_ = -1;  // -1: none set yet (see Colour)
  int dx_ = 0, dy_ = 0;
  std::vector<std::pair<size_t, int>> marks_;  // index behind a MARK, passes left
  size_t pc_ = 0;
  bool drew_ = false;
  bool typedAhead_ = false;  // a key came while nothing waited for one: the next WAITKEY takes it
  long quiet_ = 0;
  long count_ = 0;
};

// Script numbers are any int: a coordinate moved by OFFSET, and a count of
// time units in milliseconds, stay within an int instead of wrapping.
inline int Moved(int v, int by) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
}
inline int Ms(int count, int unitMs) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{count} * unitMs, 0, INT32_MAX));
}

}  // namespace gl::detail
