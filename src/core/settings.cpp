#include "core/settings.h"

#include "core/file_failures.h"
#include "core/shell_state.h"
#include "dos/dos.h"

namespace core {

namespace {

constexpr const char* kSettingsFile = "FLIKDECK.CNF";

}  // namespace

void ReadSettings() {
  dos::Machine& m = *Sys.dos;
  if (!m.PathExists(kSettingsFile)) {
    // First start: a file with empty directories; the start-up check fills them in.
    WriteSettings();
    return;
  }
  dos::TextReader in;
  if (dos::Error e = m.OpenText(kSettingsFile, in); e != dos::kOk) {
    // What could not be read is never written over: the saved directories
    // and start list would be lost for good.
    State.SettingsUnreadable = true;
    ReportFileFailure(kSettingsFile, FileAction::kRead, e,
                      "FlikDeck goes on without them and leaves the file as it is.");
    return;
  }
  // Values by line number only; the label lines are never looked at.
  in.ReadLine();
  in.ReadLine();
  State.AnimDir = in.ReadLine();
  in.ReadLine();
  State.ShellDir = in.ReadLine();
  in.ReadLine();
  State.StartupList = in.ReadLine();
}

void WriteSettings() {
  if (State.SettingsUnreadable) return;  // the box at the start has said so
  dos::Machine& m = *Sys.dos;
  // A file the user made read-only is still rewritten; fails harmlessly when it is missing.
  m.SetAttributes(kSettingsFile, dos::attr::kArchive);
  const char* startup = State.DirListActive ? "DIRLIST" : State.TagListActive ? "TAGLIST" : " ";
  dos::Error e = m.WriteTextFile(kSettingsFile, {
                                                    "Do NOT mess with this file! You'll easily "
                                                    "crash FlikDeck...",
                                                    "GL-directory....:",
                                                    State.AnimDir.str(),
                                                    "Path to FLIKDECK: ",
                                                    State.ShellDir.str(),
                                                    "Startup.........:",
                                                    startup,
                                                });
  if (e != dos::kOk) {
    ReportFileFailure(kSettingsFile, FileAction::kWrite, e,
                      "The settings of this run are not saved.");
  }
}

}  // namespace core
