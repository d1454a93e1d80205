#include "browse/show.h"

#include "core/batch_file.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "ui/furniture.h"

namespace browse {

using core::State;
using core::Sys;

namespace {

constexpr const char* kSpeedModeText = "Speed Mode - Use only when free memory is not important";

// The notice on row 2, in yellow, through the console.
void Announce() {
  kit::Console& con = Sys.ui->console;
  con.WriteLn();
  con.TextColor(14);
  con.Write("About to show " + State.ShowFile.str() + "......");
  con.WriteLn();
  con.WriteLn();
  con.TextColor(15);
}

}  // namespace

bool TakeShowFile(const std::string& path) {
  if (path.size() > core::String::kMax) {
    ui::ShowDosError(dos::kPathNotFound);
    return false;
  }
  State.ShowFile = path;
  return true;
}

void ShowAnimation() {
  // The shell never starts itself as an animation; upper case only, as DOS lists names.
  if (State.ShowFile.Contains("FLIKDECK.EXE")) return;

  kit::Console& con = Sys.ui->console;
  if (State.EconomyMode) {
    con.ClrScr();
    State.StatusText = "Memory Economy Mode";
    ui::DrawTitleAndStatus();
    Announce();
    // A batch file that could not be written would play its old lines: stay.
    State.LeaveForBatch = core::WriteShowBatch();
    State.DialogResult = State.LeaveForBatch ? 4 : 3;
    return;
  }

  con.ClrScr();
  State.StatusText = kSpeedModeText;
  ui::DrawTitleAndStatus();
  Announce();
  // Self-running animations need all memory: only the batch file runs them.
  if (!State.ShowFile.Contains(".EXE")) {
    State.PlayerProgram = "GRASPRT.EXE ";
    // The notice must be on the terminal before the player takes it over.
    Sys.ui->Present();
    if (Sys.dos->Exec(State.PlayerProgram.str(), State.ShowFile.str()) != dos::kOk) {
      ui::ShowDosError();
    }
  }
  State.LeaveForBatch = false;
}

}  // namespace browse
