// ShellState: the one global record that every screen of the shell shares.
// It is zero at start (texts empty, flags false, numbers 0) and lives as
// long as the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class Context;
}
namespace dos {
class Machine;
}

namespace core {

// A text of at most N characters: assigning a longer text keeps its first N.
template <size_t N>
class Text {
 public:
  Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT: texts convert like Pascal strings
  Text& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  const std::string& str() const { return s_; }
  operator const std::string&() const { return s_; }  // NOLINT
  size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  bool Contains(std::string_view part) const { return s_.find(part) != std::string::npos; }
  bool operator==(std::string_view other) const { return s_ == other; }
  static constexpr size_t kMax = N;

 private:
  void Assign(std::string_view s) { s_.assign(s.substr(0, N)); }
  std::string s_;
};

using String = Text<255>;

struct ShellState {
  String AnimDir;
  String ShellDir;
  String StartupList;
  String ShowFile;
  String StatusText;
  bool EconomyMode = false;
  bool LeaveForBatch = false;
  bool DirListActive = false;
  bool TagListActive = false;
  uint8_t DialogResult = 0;

  Text<20> PlayerProgram;        // showing animations
  bool SomethingTagged = false;  // tag list and delete screen
  int32_t EntryCount = 0;
  int32_t EntryIndex = 0;
  String DeleteName;  // delete screen
  bool DeleteConfirmed = false;
  std::array<Text<60>, 3> ConfigErrorText;  // start-up check and configuration form

  // One line per failed read or write of FLIKDECK.CNF or FDK.BAT, each shown
  // in a box when it happened; main() prints them once the terminal is back.
  std::vector<std::string> FileFailures;
  // FLIKDECK.CNF exists but could not be read: it is never rewritten.
  bool SettingsUnreadable = false;
};

// The record itself.
extern ShellState State;

// The platform the shell runs on: the kit and the DOS machine. Set up by the
// program's main() (or a test) before the shell's first statement.
struct Platform {
  kit::Context* ui = nullptr;
  dos::Machine* dos = nullptr;
};
extern Platform Sys;

// Back to the zero state, for a fresh start (and for every test).
void ResetState();

}  // namespace core
