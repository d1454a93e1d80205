#include "browse/screens.h"
#include "browse/show.h"
#include "browse/tag_source.h"
#include "core/batch_file.h"
#include "core/paths.h"
#include "core/shell_state.h"
#include "kit/file_list.h"
#include "ui/furniture.h"

namespace browse {

using core::State;
using core::Sys;

namespace {

// Speed Mode lists no .EXE files: only the batch file can run them. The
// blank behind each mask of the economy form is kept as it always was; the
// list splits at blanks, so it is harmless.
std::string TagMasks() {
  const std::string& dir = State.AnimDir.str();
  if (State.EconomyMode) {
    return dir.empty() ? "*.GL *.EXE" : core::InDir(dir, "*.GL ") + core::InDir(dir, "*.EXE ");
  }
  return dir.empty() ? "*.GL" : core::InDir(dir, "*.GL");
}

// The file to show for a name (or highlighted path) of the list.
std::string InAnimDir(const std::string& name) {
  return State.AnimDir.empty() ? name : core::InDir(State.AnimDir.str(), name);
}

void ShowListed(const kit::FileList& list) {
  State.StatusText = "Speed Mode - Use only when free memory is not important";
  ui::DrawTitleAndStatus();
  State.LeaveForBatch = false;
  State.SomethingTagged = false;
  State.EntryCount = list.Count();
  for (State.EntryIndex = 1; State.EntryIndex <= State.EntryCount; ++State.EntryIndex) {
    if (!list.Tagged(State.EntryIndex)) continue;
    State.SomethingTagged = true;
    if (TakeShowFile(InAnimDir(MovedListDir(list, *Sys.dos) + list.Name(State.EntryIndex)))) {
      ShowAnimation();
    }
  }
  if (!State.SomethingTagged && TakeShowFile(InAnimDir(list.HighlightedPath()))) ShowAnimation();
  State.DialogResult = 3;
}

}  // namespace

std::string MovedListDir(const kit::FileList& list, const dos::Machine& machine) {
  const std::string& listDir = list.ListDir();
  if (listDir.empty()) return {};
  std::string current = machine.CurrentDir();
  if (current.empty() || (current.back() != ':' && current.back() != '\\')) current += '\\';
  return listDir == current ? std::string() : listDir;
}

void RunTagList() {
  do {
    ui::FillBackground();
    State.StatusText = "Keys: Space = Tag   Enter = Show   Esc = Return to Main";
    ui::DrawTitleAndStatus();

    kit::FileList list(*Sys.ui, *Sys.dos);
    State.EntryCount = 0;
    list.Fill(TagMasks(), dos::attr::kAny);
    // One order for the whole list, by name part then extension: a folder
    // SUB.GL is no reason to lead the batch file.
    list.SetDirectoriesFirst(false);
    list.Sort();
    list.SetTitle(" Tag or Choose a File ");
    list.Run();

    if (list.Escaped()) {
      State.LeaveForBatch = false;
      State.DialogResult = 4;
    } else if (list.Count() > 0) {  // the "No Files" line is no entry: nothing to show
      if (State.EconomyMode) {
        State.SomethingTagged = false;
        State.EntryCount = list.Count();
        // A batch file that could not be written would play its old lines: stay.
        State.LeaveForBatch = core::WriteTagBatch(FileListTags(list));
        if (!State.LeaveForBatch) State.DialogResult = 3;
      } else {
        ShowListed(list);
      }
    }
  } while (!State.LeaveForBatch && State.DialogResult != 4);

  State.DialogResult = 3;
  Sys.ui->screen.SetCursorShape(kit::CursorShape::kUnderline);
}

}  // namespace browse
