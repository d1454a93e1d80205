#include "config/check.h"

#include <string>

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

// The root of a mounted drive ("E:\"). DOS finds no entry for it, but a shell
// installed there is usable: it passes, and names are joined without a
// second backslash.
bool IsDriveRoot(const std::string& dir) {
  return dir.size() == 3 && dir[1] == ':' && dir[2] == '\\' && Sys.dos->HasDrive(dir[0]);
}

bool ShellDirExists(const std::string& dir) { return IsDriveRoot(dir) || Sys.dos->PathExists(dir); }

std::string InShellDir(const std::string& dir, const char* name) {
  return IsDriveRoot(dir) ? dir + name : dir + "\\" + name;
}

}  // namespace

void CheckSettingsPaths() {
  dos::Machine& m = *Sys.dos;
  const std::string current = m.CurrentDir();

  if (State.AnimDir.empty()) State.AnimDir = current;
  if (!m.PathExists(State.AnimDir.str())) {
    Report(" Path to .GL animations invalid. ", " Path was: " + State.AnimDir.str(),
           " Resetting path to current directory.");
    State.AnimDir = current;
    State.StartupList = "";
  }

  if (State.ShellDir.empty()) State.ShellDir = current;
  const std::string shell = State.ShellDir.str();
  if (!ShellDirExists(shell)) {
    Report(" Path to FLIKDECK invalid. ", " Path was: " + shell,
           " Resetting path to current directory.");
    State.ShellDir = current;
    State.StartupList = "";
  } else if (!m.PathExists(InShellDir(shell, "FLIKDECK.EXE"))) {
    Report(" FLIKDECK.EXE was not found in the directory: ", " " + shell,
           " Resetting path to current directory.");
    State.ShellDir = current;
    State.StartupList = "";
  } else if (shell != current) {  // exact: same length, same characters, case included
    Report(" You started FlikDeck from another directory than: ", " " + shell,
           " This will cause errors. Restart or reconfigure.");
    State.StartupList = "";
  }

  if (!m.PathExists(InShellDir(State.ShellDir.str(), "GRASPRT.EXE"))) {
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
