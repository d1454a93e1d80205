// Screen furniture and the shell's small dialogs: the title bar and status
// line, the two sounds, the message and prompt boxes in the shell's style,
// the help box of the directory browser, the DOS error box, the Speed Mode
// warning and the quit confirmation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

void DrawTitleAndStatus();
void SuccessBeep();
void ErrorBeep();
// The background under every screen: the whole screen in 0xB0, attribute 0x0F.
void FillBackground();

// The one-button message box of the shell: frame style 1, button " ~P~roceed ".
void ShowMessage(const std::string& title, const std::vector<std::string>& lines);
// A two-button prompt box; the pressed button's result, 4 for Esc, 3 for F10.
struct PromptButton {
  std::string label;
  int hotKey;
  uint8_t result;
};
uint8_t ShowPrompt(const std::string& title, const std::vector<std::string>& lines,
                   const PromptButton& first, const PromptButton& second);

void ShowBrowserHelp(uint16_t fieldId);
void ShowDosError();  // reads the DOS error code of the last EXEC
void ShowDosError(uint16_t code);
void ShowSpeedModeWarning();
void ConfirmQuit();  // sets State.DialogResult: 4 = quit, 3 = back to the menu

}  // namespace ui
