/*
 * Draws the shell's title bar, status line and background, plays its two sounds and runs its small
 * dialogs, all through the shared context Sys.ui, which must be set beforehand. The help, error
 * and warning boxes go through ShowMessage and the quit question through ShowPrompt; both return
 * once the box is answered. The status line shows State.StatusText, so the text has to be set
 * before DrawTitleAndStatus is called.
 */
#include "ui/furniture.h"

#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/boxes.h"
#include "kit/context.h"

namespace ui {

using core::State;
using core::Sys;

namespace {

constexpr uint8_t kBarAttr = 0x1E;   // yellow on blue
constexpr uint8_t kTextAttr = 0x1F;  // bright white on blue
constexpr int kProceedKey = 'P';

}  // namespace

void DrawTitleAndStatus() {
  kit::Screen& s = Sys.ui->screen;
  // Straight into screen memory: the console cursor stays where it is.
  s.FillRect(1, kit::kRows, kit::kCols, kit::kRows, kBarAttr, ' ');
  s.FillRect(1, 1, kit::kCols, 1, kBarAttr, ' ');
  // The tildes switch the highlight colour and take up no cells. The whole title lies between
  // them, so row 1 is 0x1E throughout.
  s.WriteHighlighted(1, 1, kTextAttr, kBarAttr, "~FlikDeck 2.1 ~");
  s.WriteCentred(kit::kRows, kTextAttr, State.StatusText.str());
}

void SuccessBeep() {
  kit::Speaker& sp = Sys.ui->speaker();
  // Tone blocks until its time is up, so these take 4 x 70 = 280 ms in all.
  for (int hz : {200, 300, 400, 500}) sp.Tone(hz, 70);
  sp.Silence();
}

void ErrorBeep() {
  kit::Speaker& sp = Sys.ui->speaker();
  sp.Tone(200, 100);
  sp.Tone(75, 200);
  sp.Silence();
}

void FillBackground() { Sys.ui->screen.Fill(0x0F, 0xB0); }

void ShowMessage(const std::string& title, const std::vector<std::string>& lines) {
  kit::MessageBox box;
  box.frameStyle = 1;
  box.title = title;
  box.lines = lines;
  // The hot key is given apart from the label, so the two must be kept in step. The result 0 goes
  // unused, as there is only one button.
  box.button = {" ~P~roceed ", kProceedKey, 0};
  box.Run(*Sys.ui);
}

uint8_t ShowPrompt(const std::string& title, const std::vector<std::string>& lines,
                   const PromptButton& first, const PromptButton& second) {
  kit::PromptBox box;
  box.frameStyle = 1;
  box.title = title;
  box.lines = lines;
  box.first = {first.label, first.hotKey, first.result};
  box.second = {second.label, second.hotKey, second.result};
  return box.Run(*Sys.ui);
}

// The help text is the same whichever field is passed.
void ShowBrowserHelp(uint16_t /*fieldId*/) {
  ShowMessage(" May I help you, Sir? ",
              {"", " Enter or Double-Click: Select GL-file and show it. ", " Tab: Change field",
               " Escape: exit program ", "", " Speed Mode: Do not unload FLIKDECK from memory when",
               " executing GRASPRT and gain a little speed.", "",
               " Memory Economy Mode: Save all memory for animations",
               " and gain a LOT of memory. Ability to Show .EXE ",
               " animations. This mode is initialized ONLY by", " executing FDK.BAT", ""});
}

// Call this before another program is started, since it reports the code of the last EXEC.
void ShowDosError() { ShowDosError(Sys.dos->LastExecError()); }

// The beep blocks, so its 300 ms pass before the box appears.
void ShowDosError(uint16_t code) {
  ErrorBeep();
  std::vector<std::string> lines = {" ", "   Morg Says: ", ""};
  switch (code) {
    case dos::kFileNotFound:
      lines.push_back(" File not found ");
      break;
    case dos::kPathNotFound:
      lines.push_back(" Path to file not found ");
      break;
    case dos::kNotEnoughMemory:
      lines.push_back(" Not enough memory. Start again using FDK.BAT");
      break;
    case dos::kNoFreeDrive:  // the path was not cut: the player was not started
      lines.push_back(" No free drive letter to hand the path to DOS ");
      break;
    default:  // any other code: the box without a reason
      break;
  }
  lines.push_back(" ");
  ShowMessage(" Dos Error! ", lines);
}

// The background and status text set here stay after the box closes, because the box puts back
// only the cells beneath it. The caller has to redraw its own screen.
void ShowSpeedModeWarning() {
  FillBackground();
  State.StatusText = "Keys: Enter, Esc or 'p'= Return";
  DrawTitleAndStatus();
  ShowMessage(
      " Speed Mode ",
      {" ", "                              Warning! ", "",
       " You started FlikDeck using FlikDeck.EXE, thus entering Speed Mode.",
       " Use Speed Mode ONLY when viewing very small GL-animations. Otherwise ",
       " memory errors may occur. In Memory Economy Mode FlikDeck will not ",
       " use any memory when showing an animation. Only then you can be sure ",
       " that no errors will arise. Also, only in Memory Economy Mode will",
       " FlikDeck be able to show .EXE animations.",
       " To enter Memory Economy Mode quit now and restart FlikDeck by typing", " FDK.BAT.", ""});
}

void ConfirmQuit() {
  State.StatusText = "Keys: Esc or 'y' = Quit   'n' = Return to Main";
  DrawTitleAndStatus();
  // The results match what the box gives for Esc (4) and F10 (3), so Esc means quit and F10 means
  // return, like the buttons.
  State.DialogResult =
      ShowPrompt(" Seen Enough? ", {"", "           Are you sure you want to QUIT?          ", ""},
                 {" ~Y~es ", 'Y', 4}, {" ~N~o! ", 'N', 3});
}

}  // namespace ui
