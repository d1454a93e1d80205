/*
 * Runs a form of single-line text fields on the screen until F10 or Esc. InputForm::Run makes a
 * FormRun, whose loop draws the focused field, waits for an event and then moves the focus, places
 * the cursor or edits. Edits go straight into the caller's fields, so nothing is undone on Esc. A
 * field that loses the focus passes through Leave before the next passes through Enter; cursor,
 * scroll and erase rule belong to the focused field and start afresh there.
 */
#include "kit/input_form.h"

#include <algorithm>

namespace kit {

namespace {

// Signed, so that cursor arithmetic such as length minus one cannot wrap round.
int Len(const std::string& s) { return static_cast<int>(s.size()); }

// Changes a to z only and ignores the locale; bytes above 127 stay as they are.
void ToUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Other codes reach the switch in Edit. Bytes 128 to 255 count as text.
bool IsPrintable(int code) { return code >= 32 && code < 256 && code != 127; }

struct Look {
  uint8_t text, otherText, label, otherLabel;
};

Look LookOf(bool monochrome) {
  if (monochrome) return {0x0F, 0x07, 0x0F, 0x07};
  return {0x1F, 0x30, 0x4F, 0x4E};
}

// One run of the form: the focused field's cursor, scroll and modes.
class FormRun {
 public:
  FormRun(Context& ctx, std::vector<InputField>& fields)
      : ctx_(ctx), s_(ctx.screen), fields_(fields), look_(LookOf(ctx.monochrome)) {}

  int Run(int& focus) {
    const int n = static_cast<int>(fields_.size());
    const CursorShape oldShape = s_.Shape();
    // Without fields there is nothing to clamp to or draw: std::clamp would get an upper bound of
    // -1. Only the two ending keys count.
    if (n == 0) {
      for (;;) {
        const Event e = ctx_.WaitEvent();
        if (e.IsKey(key::kEsc)) return 4;
        if (e.IsKey(key::kF10)) return 3;
      }
    }
    focus = std::clamp(focus, 0, n - 1);
    // This also converts the text of these fields to upper case; the focused one waits until it is
    // left.
    for (int i = 0; i < n; ++i)
      if (i != focus) DrawUnfocused(fields_[i]);
    Enter(fields_[focus]);
    int result = 0;
    while (result == 0) {
      InputField& f = fields_[focus];
      DrawFocused(f);
      const Event e = ctx_.WaitEvent();
      if (e.IsKey(key::kEsc)) {
        // No Leave here: the focused text is not converted and its hint stays on the screen.
        result = 4;
      } else if (e.IsKey(key::kF10)) {
        Leave(f);
        result = 3;
      } else if (e.IsKey(key::kTab) || e.IsKey(key::kShiftTab)) {
        Leave(f);
        // Adding n - 1 steps back without a negative operand for %: from 0 of 3 fields, (0 + 2) %
        // 3 = 2.
        focus = (focus + (e.key == key::kTab ? 1 : n - 1)) % n;
        Enter(fields_[focus]);
      } else if (e.IsClick()) {
        const int hit = FieldAt(e.x, e.y);
        if (hit == focus) {
          armed_ = false;
          // The click counts from the first visible character: with scroll 4, a click two cells in
          // means position 6, or the last allowed one.
          cursor_ = std::min(scroll_ + e.x - f.x, LastPos(f));
        } else if (hit >= 0) {
          Leave(f);
          focus = hit;
          Enter(fields_[focus]);
          // Placing the cursor is editing: the erase rule does not apply.
          armed_ = false;
          cursor_ = std::min(e.x - fields_[focus].x, LastPos(fields_[focus]));
        }
      } else if (e.type == Event::Type::kKey) {
        Edit(f, e.key);
      }
    }
    s_.SetCursorShape(oldShape);
    return result;
  }

 private:
  // The cursor stands on a character or just behind the text; a full field
  // keeps it on the last character, so no column beyond maxLength is shown.
  static int LastPos(const InputField& f) {
    const int len = Len(f.text);
    // With maxLength 40, a text of 7 gives 7 and a text of 40 gives 39.
    return (len >= std::max(f.maxLength, 1) && len > 0) ? len - 1 : len;
  }

  int FieldAt(int x, int y) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      const InputField& f = fields_[i];
      if (y == f.y && x >= f.x && x < f.x + f.width) return static_cast<int>(i);
    }
    return -1;
  }

  void Enter(InputField& f) {
    armed_ = f.eraseFirst;
    cursor_ = 0;
    scroll_ = 0;
    if (f.hintX > 0) WriteKeepingColours(f.hintX, f.hintY, f.hint);
  }

  // Must run before the next field's Enter: where two hints share a place, the blanks would
  // otherwise wipe out the new one.
  void Leave(InputField& f) {
    DrawUnfocused(f);
    if (f.hintX > 0) WriteKeepingColours(f.hintX, f.hintY, std::string(f.hint.size(), ' '));
  }

  // The hint takes the colours already on the screen where it goes.
  void WriteKeepingColours(int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const int cx = x + static_cast<int>(i);
      if (Screen::InRange(cx, y)) s_.At(cx, y).ch = static_cast<uint8_t>(text[i]);
    }
  }

  void DrawLabel(const InputField& f, uint8_t attr) {
    // Label length 20 and x 33 give column 12, with cell 32 left untouched.
    s_.Write(f.x - 1 - Len(f.label), f.y, attr, f.label);
  }

  void DrawText(const InputField& f, int from, uint8_t attr) {
    // substr throws when the start lies beyond the end, hence the limit. The resize then cuts or
    // pads, so old characters are overwritten.
    std::string shown = f.text.substr(std::min<size_t>(from, f.text.size()));
    shown.resize(static_cast<size_t>(std::max(f.width, 0)), ' ');
    s_.Write(f.x, f.y, attr, shown);
  }

  void DrawUnfocused(InputField& f) {
    if (f.upperCase) ToUpper(f.text);
    DrawLabel(f, look_.otherLabel);
    DrawText(f, 0, look_.otherText);
  }

  void DrawFocused(const InputField& f) {
    const int width = std::max(f.width, 1);
    if (cursor_ < scroll_) scroll_ = cursor_;
    // Scrolls just far enough: width 5 and cursor 8 give scroll 4, the cursor in the last cell.
    if (cursor_ >= scroll_ + width) scroll_ = cursor_ - width + 1;
    DrawLabel(f, look_.label);
    DrawText(f, scroll_, look_.text);
    s_.SetCursor(f.x + cursor_ - scroll_, f.y);
    s_.SetCursorShape(CursorShape::kUnderline);
  }

  void Edit(InputField& f, int code) {
    if (IsPrintable(code)) {
      if (armed_) {
        f.text.clear();
        cursor_ = 0;
        armed_ = false;
      }
      Type(f, static_cast<char>(code));
      return;
    }
    const int len = Len(f.text);
    switch (code) {
      case key::kLeft:
        cursor_ = std::max(cursor_ - 1, 0);
        break;
      case key::kRight:
        cursor_ = std::min(cursor_ + 1, LastPos(f));
        break;
      case key::kHome:
        cursor_ = 0;
        break;
      case key::kEnd:
        cursor_ = LastPos(f);
        break;
      case key::kBackspace:
        if (cursor_ > 0) f.text.erase(static_cast<size_t>(--cursor_), 1);
        break;
      case key::kDel:
        if (cursor_ < len) f.text.erase(static_cast<size_t>(cursor_), 1);
        break;
      case key::kIns:
        insert_ = !insert_;
        break;
      default:
        if (code == key::Alt('D')) {
          f.text.clear();
          cursor_ = 0;
          // Leaves the switch, not the function, so the erase rule is switched off below.
          break;
        }
        return;  // not an editing key: the erase rule stays armed
    }
    armed_ = false;
  }

  void Type(InputField& f, char c) {
    const int len = Len(f.text);
    const size_t at = static_cast<size_t>(cursor_);
    // Overtyping works on a full field too, as the length stays the same; inserting does not.
    if (cursor_ < len && !insert_) {
      f.text[at] = c;
    } else if (len < f.maxLength) {
      f.text.insert(at, 1, c);
    } else {
      return;  // full
    }
    cursor_ = std::min(cursor_ + 1, LastPos(f));
  }

  Context& ctx_;
  Screen& s_;
  std::vector<InputField>& fields_;
  Look look_;
  int cursor_ = 0;
  int scroll_ = 0;
  bool armed_ = false;
  bool insert_ = false;  // overtype until Ins is pressed; kept across fields
};

}  // namespace

int InputForm::Run(Context& ctx) { return FormRun(ctx, fields).Run(focus); }

}  // namespace kit
