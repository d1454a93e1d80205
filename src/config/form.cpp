#include "config/form.h"

#include <string>

#include "config/check.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/input_form.h"
#include "ui/furniture.h"

namespace config {

using core::State;
using core::Sys;

namespace {

kit::InputField PathField(int y, const char* label, const std::string& text, const char* hint) {
  kit::InputField f;
  f.x = 33;
  f.y = y;
  f.width = 40;
  f.maxLength = 40;
  f.label = label;
  f.text = text;
  f.upperCase = true;
  f.eraseFirst = true;
  f.hintX = 12;
  f.hintY = 15;
  f.hint = hint;
  return f;
}

// The form has shown its fields without the focus by now, so their texts are
// upper case; converting again keeps the validation independent of that.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Takes an existing path or a drive root (as the start-up check does), or the
// current directory for an empty field; a refusal keeps the old value and
// clears `accepted`.
void Validate(const std::string& text, core::String& target, const char* line2, const char* line3,
              bool& accepted) {
  if (core::DirUsable(text)) {
    target = text;
  } else if (text.empty()) {
    target = Sys.dos->CurrentDir();
  } else {
    accepted = false;
    State.ConfigErrorText[0] = " You entered: " + text;
    State.ConfigErrorText[1] = line2;
    State.ConfigErrorText[2] = line3;
    ShowConfigError();
  }
}

}  // namespace

void RunConfigurationForm() {
  kit::Context& ctx = *Sys.ui;
  bool pathsAccepted;
  do {
    pathsAccepted = true;
    kit::InputForm form;
    form.fields.push_back(PathField(9, "Current path to .GL:", State.AnimDir.str(),
                                    "Enter new path to your .GL and .EXE animations"));
    form.fields.push_back(PathField(11, "Path to FlikDeck.. :", State.ShellDir.str(),
                                    "Enter path to FlikDeck. Blank for current directory."));
    form.focus = 0;

    ctx.screen.Box(8, 8, 73, 17, 0x4F, 0x4F, 1);
    ctx.screen.Shadow(8, 8, 73, 17);
    ctx.screen.WriteCentred(17, 0x4F, " Press Tab to change fields. F10 to finish. ");

    if (form.Run(ctx) == 3) {
      // Both fields are validated, even when the first is refused.
      Validate(Upper(form.fields[0].text), State.AnimDir,
               " This is not a valid path to your .GL and .EXE animations. ",
               " Please try again... ", pathsAccepted);
      Validate(Upper(form.fields[1].text), State.ShellDir, " This is not a valid path. ",
               " Please try again...", pathsAccepted);
      if (pathsAccepted) {
        core::WriteSettings();
        ui::SuccessBeep();
      }
    }
  } while (!pathsAccepted);
  // After Esc too: the check may still reset a directory.
  CheckSettingsPaths();
}

}  // namespace config
