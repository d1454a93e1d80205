#include <string>

#include "browse/screens.h"
#include "core/paths.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/file_list.h"
#include "ui/furniture.h"

namespace browse {

using core::State;
using core::Sys;

namespace {

// Both modes list .EXE files here: deleting needs no player.
std::string DeleteMasks() {
  const std::string& dir = State.AnimDir.str();
  return dir.empty() ? "*.GL *.EXE" : core::InDir(dir, "*.GL ") + core::InDir(dir, "*.EXE");
}

std::string Reason(dos::Error err) {
  switch (err) {
    case dos::kAccessDenied:
      return " Reason: Access denied ";
    case dos::kFileNotFound:
      return " Reason: File not found ";
    case dos::kPathNotFound:
      return " Reason: Path not found ";
    default:
      return " Reason: DOS error " + std::to_string(err) + " ";
  }
}

// A path as a box line shows it: a box is at most 78 columns inside, so a
// long path keeps its end, where the file's name stands, behind "...".
std::string ShownPath(const std::string& path, size_t room) {
  return path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3));
}

// Deletes one confirmed file: the host file the list showed, never whatever
// its name means by now (another process may have removed, renamed or
// replaced files meanwhile). The success sound is kept for a file that is
// really gone; a refusal is reported with DOS's reason instead.
void DeleteConfirmedFile(const std::string& name, const dos::DirEntry& listed) {
  std::string path = State.AnimDir.empty() ? name : core::InDir(State.AnimDir.str(), name);
  dos::Error err = Sys.dos->DeleteListed(path, listed);
  if (err == dos::kOk) {
    ui::SuccessBeep();
    return;
  }
  ui::ErrorBeep();
  State.StatusText = "Keys: Enter, Esc or 'p'= Return";
  ui::DrawTitleAndStatus();
  ui::ShowMessage(" Delete Failed ",
                  {" ", " Could not delete " + ShownPath(path, 78 - 18), Reason(err), ""});
}

}  // namespace

void ConfirmDelete() {
  State.StatusText = "Keys: Enter or 'd'= Delete   'k' or Esc = Keep";
  ui::DrawTitleAndStatus();
  kit::Speaker& speaker = Sys.ui->speaker();
  speaker.Tone(400, 50);
  speaker.Silence();
  State.DialogResult = ui::ShowPrompt(
      " Are you Sure? ",
      {"", " Really DELETE " + ShownPath(State.DeleteName.str(), 78 - 15 - 3) + " ? ", ""},
      {" Yes. ~D~elete ", 'D', 3}, {" No! ~K~eep that file! ", 'K', 4});
  State.DeleteConfirmed = State.DialogResult == 3;
}

void RunDeleteScreen() {
  ui::FillBackground();
  State.StatusText = "Keys: Space = Tag   Enter = Delete   Esc = Return to Main";
  ui::DrawTitleAndStatus();
  State.DeleteConfirmed = false;
  State.SomethingTagged = false;

  kit::FileList list(*Sys.ui, *Sys.dos);
  list.Fill(DeleteMasks(), dos::attr::kAny);
  // One order for the whole list, by name part then extension: a folder
  // SUB.GL is no reason to be asked about first.
  list.SetDirectoriesFirst(false);
  list.Sort();
  list.SetTitle(" Choose a file to DELETE ");
  list.Run();

  if (!list.Escaped() && list.Count() > 0) {
    // Each tagged file gets its own question, in list order; the list is not shown between them.
    State.EntryCount = list.Count();
    for (State.EntryIndex = 1; State.EntryIndex <= State.EntryCount; ++State.EntryIndex) {
      if (!list.Tagged(State.EntryIndex)) continue;
      State.SomethingTagged = true;
      State.DeleteName = list.Name(State.EntryIndex);
      ConfirmDelete();
      // The list directory (set only without AnimDir) is where the entry was
      // listed: after a change into a subdirectory the bare name alone would
      // name a file in the directory the list went back to.
      if (State.DeleteConfirmed) {
        DeleteConfirmedFile(list.ListDir() + list.Name(State.EntryIndex),
                            list.Entries()[static_cast<size_t>(State.EntryIndex - 1)].entry);
      }
    }
    if (!State.SomethingTagged) {
      State.DeleteName = list.HighlightedPath();
      ConfirmDelete();
      if (State.DeleteConfirmed) {
        DeleteConfirmedFile(list.HighlightedPath(),
                            list.Entries()[static_cast<size_t>(list.Highlighted() - 1)].entry);
      }
    }
  }
  State.DialogResult = 3;
}

}  // namespace browse
