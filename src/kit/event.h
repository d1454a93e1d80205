// Keyboard and mouse events, with the kit's key codes: printable characters
// and control keys as their ASCII codes, extended keys as 256 + the PC scan
// code (as the BIOS reports them after a zero byte).
#pragma once

#include <cstdint>
#include <string>

namespace kit {

namespace key {
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kSpace = 32;
constexpr int kShiftTab = 256 + 15;
constexpr int kF1 = 256 + 59;
constexpr int kF2 = 256 + 60;
constexpr int kF3 = 256 + 61;
constexpr int kF4 = 256 + 62;
constexpr int kF5 = 256 + 63;
constexpr int kF6 = 256 + 64;
constexpr int kF7 = 256 + 65;
constexpr int kF8 = 256 + 66;
constexpr int kF9 = 256 + 67;
constexpr int kF10 = 256 + 68;
constexpr int kHome = 256 + 71;
constexpr int kUp = 256 + 72;
constexpr int kPgUp = 256 + 73;
constexpr int kLeft = 256 + 75;
constexpr int kRight = 256 + 77;
constexpr int kEnd = 256 + 79;
constexpr int kDown = 256 + 80;
constexpr int kPgDn = 256 + 81;
constexpr int kIns = 256 + 82;
constexpr int kDel = 256 + 83;
// Alt+letter: 256 + the letter key's scan code. 0 for anything but a letter.
int Alt(char letter);
// The letter of an Alt+letter code, upper case; 0 if the code is none.
char AltLetter(int code);
// The function key F1..F10.
constexpr int F(int n) { return kF1 + n - 1; }
}  // namespace key

struct Event {
  enum class Type {
    kNone,         // nothing (a timeout)
    kKey,          // `key` holds the kit's key code
    kMouseDown,    // button pressed at (x, y)
    kMouseUp,      // button released at (x, y)
    kDoubleClick,  // second press on the same cell within the double-click interval
    kResize,       // the terminal changed its size
    kWheel,        // the mouse wheel turned over (x, y): `key` notches, < 0 up, > 0 down
  };
  Type type = Type::kNone;
  int key = 0;
  int x = 0;  // 1-based cell
  int y = 0;

  bool IsKey(int code) const { return type == Type::kKey && key == code; }
  bool IsClick() const { return type == Type::kMouseDown || type == Type::kDoubleClick; }
  bool IsMouse() const {
    return type != Type::kNone && type != Type::kKey && type != Type::kResize;
  }
  bool operator==(const Event&) const = default;
};

// Event builders, for scripts and tests.
inline Event Key(int code) { return {Event::Type::kKey, code, 0, 0}; }
inline Event Click(int x, int y) { return {Event::Type::kMouseDown, 0, x, y}; }
inline Event Release(int x, int y) { return {Event::Type::kMouseUp, 0, x, y}; }
inline Event DoubleClick(int x, int y) { return {Event::Type::kDoubleClick, 0, x, y}; }
inline Event Wheel(int notches, int x, int y) { return {Event::Type::kWheel, notches, x, y}; }

// How many entries the lists, the menu and the file dialog move for one notch of the wheel.
constexpr int kWheelStep = 3;

// A readable name ("F10", "Alt+T", "'a'", "Click(12,6)") for test output.
std::string Describe(const Event& e);

}  // namespace kit
