#include "core/program.h"

#include "browse/screens.h"
#include "config/check.h"
#include "config/form.h"
#include "core/batch_file.h"
#include "core/settings.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "kit/menu.h"
#include "ui/furniture.h"

namespace core {

namespace {

constexpr const char* kEconomyText = "Memory Economy Mode";
constexpr const char* kSpeedText = "Speed Mode - Use only when free memory is not important";

// Built afresh on every pass; its result is the entry's position, separators counted.
int RunMainMenu() {
  kit::Menu menu;
  menu.frameStyle = 1;
  menu.title = " Main Menu ";
  for (const char* item : {"", " List and View .GL with Directories ", " List, Tag and View .GL  ",
                           " DELETE one or more files ", " Configuration", "", " Quit", ""}) {
    menu.AddItem(item);
  }
  menu.active = State.TagListActive ? 3 : 2;
  return menu.Run(*Sys.ui);
}

void MainMenuLoop() {
  do {
    ui::FillBackground();
    State.StatusText = State.EconomyMode ? kEconomyText : kSpeedText;
    ui::DrawTitleAndStatus();
    switch (RunMainMenu()) {
      case 2:
        State.DirListActive = true;
        State.TagListActive = false;
        browse::RunDirectoryBrowser();
        break;
      case 3:
        State.TagListActive = true;
        State.DirListActive = false;
        browse::RunTagList();
        break;
      case 4:
        browse::RunDeleteScreen();
        break;
      case 5:
        config::RunConfigurationForm();
        break;
      default:  // Esc (0) or " Quit"
        ui::ConfirmQuit();
        break;
    }
  } while (State.DialogResult != 4 && !State.LeaveForBatch);
}

// 0 on both normal ends; 1 when FLIKDECK.CNF or FDK.BAT could not be read
// or written, so that a caller can tell that something was not saved.
int ExitCode() { return State.FileFailures.empty() ? 0 : 1; }

}  // namespace

void ShowTitlePicture() {
  if (!Sys.dos->PathExists("FLIKPIC.EXE")) return;
  if (Sys.dos->Exec("FLIKPIC.EXE", "") != dos::kOk) ui::ShowDosError();
}

int RunShell(const std::string& firstArg) {
  kit::Console& con = Sys.ui->console;

  if (firstArg != "INTER") ShowTitlePicture();
  ui::FillBackground();
  ReadSettings();
  config::CheckSettingsPaths();
  ui::DrawTitleAndStatus();

  if (firstArg == "START") {
    State.EconomyMode = true;
  } else if (firstArg == "INTER") {
    State.EconomyMode = true;
    WriteStartBatch();  // back to the resting form before anything else touches it
  } else {
    State.EconomyMode = false;
    ui::ShowSpeedModeWarning();
  }

  if (!Sys.dos->PathExists("FDK.BAT")) ShowBatchfileNotFound();

  State.DirListActive = State.StartupList == "DIRLIST";
  State.TagListActive = State.StartupList == "TAGLIST";
  State.LeaveForBatch = false;
  if (State.TagListActive) {
    browse::RunTagList();
  } else if (State.DirListActive) {
    browse::RunDirectoryBrowser();
  }

  if (!State.LeaveForBatch) MainMenuLoop();

  if (State.LeaveForBatch) {
    // FDK.BAT already holds the animations; the command interpreter reads on.
    WriteSettings();
    con.ClrScr();
    State.StatusText = kEconomyText;
    ui::DrawTitleAndStatus();
    return ExitCode();
  }

  WriteStartBatch();
  WriteSettings();
  con.ClrScr();
  con.TextColor(7);
  con.WriteLn("Have a nice day!");
  return ExitCode();
}

}  // namespace core
