/*
 * Lets the user pick an animation and shows it, again and again, until DialogResult is 4. The
 * folder of an accepted file becomes AnimDir, where the next dialog starts, and the settings are
 * written only when that folder has changed. Economy mode also lists .EXE files.
 */
#include "browse/screens.h"
#include "browse/show.h"
#include "core/settings.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/file_dialog.h"
#include "kit/file_list.h"
#include "ui/furniture.h"

namespace browse {

using core::State;
using core::Sys;

std::string NewDir(const std::string& showFile) {
  if (showFile.find(":\\") == std::string::npos) return dos::DirectoryOf(showFile);
  std::string dir;
  if (char letter = dos::DriveLetter(showFile)) dir += letter;
  return dir + ":" + dos::DirectoryOf(showFile);
}

void RunDirectoryBrowser() {
  do {
    ui::FillBackground();
    State.StatusText = "Keys: Enter = Show   Tab = Change Field  Esc = Return to Main";
    ui::DrawTitleAndStatus();

    kit::FileDialog dialog(*Sys.ui, *Sys.dos);
    dialog.SetHelp(ui::ShowBrowserHelp);
    dialog.SetStartDir(State.AnimDir.str());
    dialog.SetMasks(State.EconomyMode ? "*.GL *.EXE" : "*.GL");
    dialog.SetAttrMask(dos::attr::kAny);
    dialog.SetOrder(kit::ExtensionThenName);
    State.DialogResult = dialog.Run();

    // The order matters: the chosen file is taken only after the dialog returned 3.
    if (State.DialogResult == 3 && TakeShowFile(dialog.ChosenFile())) {
      std::string dir = NewDir(State.ShowFile.str());
      if (!(State.AnimDir == dir)) {
        State.AnimDir = dir;
        core::WriteSettings();
      }
      // In Memory Economy Mode this leaves DialogResult at 4, which ends the loop.
      ShowAnimation();
    }
  } while (State.DialogResult != 4);
  // Replaces the 4 that ended the loop, so it doesn't reach the caller.
  State.DialogResult = 3;
}

}  // namespace browse
