// The runner's own state, shared by its two rooms: runner.cpp (the run:
// showing, waiting, wipes, loops come round) and commands.cpp (what each
// script command does). Not for use outside the runner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gl/runner.h"
#include "gl/script.h"

namespace gl::detail {

constexpr size_t kMaxMarks = 64;

struct Buffer {
  std::string name;  // the member it came from
  Image image;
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
  bool Wipe(const Image& img, int x, int y, int fade, int delay);
  bool Show(Moment m);
  bool Pause(int ms, Moment m);  // shows, then waits; false: the run ends
  bool Idle(int ms);             // waits where no key is waited for; false: Esc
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
  const Image* firstPicture_ = nullptr;
  Image firstPictureCopy_;
  int colour_ = -1;  // -1: the brightest colour of the screen
  int dx_ = 0, dy_ = 0;
  std::vector<std::pair<size_t, int>> marks_;  // index behind a MARK, passes left
  size_t pc_ = 0;
  bool drew_ = false;
  bool typedAhead_ = false;  // a key came while nothing waited for one: the next WAITKEY takes it
  long quiet_ = 0;
};

}  // namespace gl::detail
