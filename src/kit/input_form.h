// The input form: single-line text fields with labels and hints. Tab and
// Shift-Tab move round the fields, F10 finishes (3), Esc escapes (4) at once.
// Typing overtypes until Ins switches to insert (for the rest of the run);
// Left, Right, Home, End, Backspace and Del edit, Alt-D erases the text. A
// click on a field gives it the focus with the cursor where it points.
// Typing never makes a text longer than maxLength; a longer initial text is
// kept as it is.
#pragma once

#include <string>
#include <vector>

#include "kit/context.h"

namespace kit {

struct InputField {
  int x = 1, y = 1;  // first cell of the text area
  int width = 10;    // visible columns
  int maxLength = 10;
  std::string label;  // ends one column left of the text area, with a blank between
  std::string text;
  bool upperCase = false;   // converted when the field is drawn without the focus
  bool eraseFirst = true;   // the first printable key replaces the old text
  int hintX = 0, hintY = 0; // where the hint goes while the field has the focus (0: none)
  std::string hint;
};

class InputForm {
 public:
  std::vector<InputField> fields;
  int focus = 0;  // index of the field that has the focus

  // 3 when finished with F10, 4 when escaped with Esc.
  int Run(Context& ctx);
};

}  // namespace kit
