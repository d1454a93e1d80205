/*
 * Translates between letters and Alt+letter key codes, and turns events into short texts for test
 * output. Describe picks the form by event type: key events go through KeyName, which asks
 * AltLetter for the Alt codes, and mouse events get their cell appended by At.
 */
#include "kit/event.h"

#include <array>

namespace kit {

namespace key {

namespace {
// PC scan codes of the letter keys A..Z.
constexpr std::array<int, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
}  // namespace

// Either case gives the same code: 't' becomes 'T', index 19, scan code 20, so 276.
int Alt(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  return 256 + kLetterScan[letter - 'A'];
}

// Searches the table backwards from code to letter; 0 for no match lets KeyName use the result as
// a condition.
char AltLetter(int code) {
  for (int i = 0; i < 26; ++i)
    if (code == 256 + kLetterScan[i]) return static_cast<char>('A' + i);
  return 0;
}

}  // namespace key

namespace {

std::string KeyName(int code) {
  switch (code) {
    case key::kBackspace:
      return "Backspace";
    case key::kTab:
      return "Tab";
    case key::kEnter:
      return "Enter";
    case key::kEsc:
      return "Esc";
    case key::kSpace:
      return "Space";
    case key::kShiftTab:
      return "Shift-Tab";
    case key::kHome:
      return "Home";
    case key::kUp:
      return "Up";
    case key::kPgUp:
      return "PgUp";
    case key::kLeft:
      return "Left";
    case key::kRight:
      return "Right";
    case key::kEnd:
      return "End";
    case key::kDown:
      return "Down";
    case key::kPgDn:
      return "PgDn";
    case key::kIns:
      return "Ins";
    case key::kDel:
      return "Del";
    default:
      break;
  }
  // The F keys are consecutive: kF10 is 324 and kF1 315, so 324 - 315 + 1 gives "F10".
  if (code >= key::kF1 && code <= key::kF10) return "F" + std::to_string(code - key::kF1 + 1);
  if (char l = key::AltLetter(code)) return std::string("Alt+") + l;
  // Space was named above and 127 is a control code, so both bounds are exclusive.
  if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
  return "Key(" + std::to_string(code) + ")";
}

std::string At(const char* what, const Event& e) {
  return std::string(what) + "(" + std::to_string(e.x) + "," + std::to_string(e.y) + ")";
}

}  // namespace

std::string Describe(const Event& e) {
  switch (e.type) {
    case Event::Type::kNone:
      return "None";
    case Event::Type::kKey:
      return KeyName(e.key);
    case Event::Type::kMouseDown:
      return At("Click", e);
    case Event::Type::kMouseUp:
      return At("Release", e);
    case Event::Type::kDoubleClick:
      return At("DoubleClick", e);
    case Event::Type::kResize:
      return "Resize";
    case Event::Type::kWheel:
      // The sign of the notches gives the direction.
      return At(e.key < 0 ? "WheelUp" : "WheelDown", e);
  }
  return "?";
}

}  // namespace kit
