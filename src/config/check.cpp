#include "config/check.h"

#include <string>

#include "core/paths.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "ui/furniture.h"

namespace config {

using core::State;
using core::Sys;

namespace {

void Report(const std::string& l1, const std::string& l2, const std::string& l3) {
  // Each line keeps its first 60 characters.
  State.ConfigErrorText[0] = l1;
  State.ConfigErrorText[1] = l2;
  State.ConfigErrorText[2] = l3;
  ShowConfigError();
}

}  // namespace

void CheckSettingsPaths() {
  dos::Machine& m = *Sys.dos;
  const std::string current = m.CurrentDir();

  if (State.AnimDir.empty()) State.AnimDir = current;
  // A drive root passes for both directories: DOS finds no entry for it, but
  // a setting that is right must not be reported and "reset" at every start.
  if (!core::DirUsable(State.AnimDir.str())) {
    Report(" Path to .GL animations invalid. ", " Path was: " + State.AnimDir.str(),
           " Resetting path to current directory.");
    State.AnimDir = current;
    State.StartupList = "";
  }

  if (State.ShellDir.empty()) State.ShellDir = current;
  const std::string shell = State.ShellDir.str();
  if (!core::DirUsable(shell)) {
    Report(" Path to FLIKDECK invalid. ", " Path was: " + shell,
           " Resetting path to current directory.");
    State.ShellDir = current;
    State.StartupList = "";
  } else if (!m.PathExists(core::InDir(shell, "FLIKDECK.EXE"))) {
    Report(" FLIKDECK.EXE was not found in the directory: ", " " + shell,
           " Resetting path to current directory.");
    State.ShellDir = current;
    State.StartupList = "";
  } else if (shell != current) {  // exact: same length, same characters, case included
    Report(" You started FlikDeck from another directory than: ", " " + shell,
           " This will cause errors. Restart or reconfigure.");
    State.StartupList = "";
  }

  if (!m.PathExists(core::InDir(State.ShellDir.str(), "GRASPRT.EXE"))) {
    Report(" GRASPRT.EXE was not found in the directory ", " " + State.ShellDir.str(),
           " Copy GRASPRT.EXE to this directory or reconfigure.");
    State.StartupList = "";
  }
}

void ShowConfigError() {
  ui::ErrorBeep();
  State.StatusText = "Keys: Enter, Esc or 'p'= Return";
  ui::DrawTitleAndStatus();
  ui::ShowMessage(" Configuration Error ",
                  {" ", State.ConfigErrorText[0].str(), State.ConfigErrorText[1].str(),
                   State.ConfigErrorText[2].str(), ""});
}

}  // namespace config
