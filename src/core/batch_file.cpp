#include "core/batch_file.h"

#include <string_view>
#include <vector>

#include "core/file_failures.h"
#include "core/paths.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "ui/furniture.h"

namespace core {

namespace {

constexpr const char* kBatchFile = "FDK.BAT";

// The lines of one form of the file. A line is never cut: the longest one
// composed ("GRASPRT ", a directory, a backslash and a name) stays within what
// fdk reads, and a cut path could name another file.
class Lines {
 public:
  // Both third lines are 14 characters: the header is 35 bytes in every form,
  // which is what lets the command interpreter resume behind it.
  explicit Lines(const char* thirdLine) : lines_{"@ECHO OFF", ":AGAIN", thirdLine} {}
  // '%' is a legal character of a DOS name (100%.GL), but the command
  // interpreter expands it in a batch line: each is written as "%%", so that
  // the name reaches the program as it is.
  void Add(std::string_view a, std::string_view b = {}, std::string_view c = {},
           std::string_view d = {}) {
    std::string line;
    for (std::string_view part : {a, b, c, d}) {
      for (char ch : part) {
        line += ch;
        if (ch == '%') line += '%';
      }
    }
    lines_.push_back(std::move(line));
  }
  // False, after the box, when the file could not be written. `consequence`
  // says what that means for the user.
  bool Write(std::string_view consequence = {}) const {
    dos::Error e = Sys.dos->WriteTextFile(kBatchFile, lines_);
    if (e == dos::kOk) return true;
    ReportFileFailure(kBatchFile, FileAction::kWrite, e, consequence);
    return false;
  }

 private:
  std::vector<std::string> lines_;
};

// "D:\" for a path whose first colon is its second character; ":\" otherwise.
std::string DriveLine(std::string_view path) {
  std::string line;
  if (path.size() >= 2 && path.find(':') == 1) {
    char c = path[0];
    line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return line + ":\\";
}

bool HasDriveRoot(std::string_view dir) { return dir.find(":\\") != std::string_view::npos; }

// A self-running animation from the tag list: run by its bare name in AnimDir,
// each drive line only where its directory names a drive.
void AddExeBlock(Lines& out, std::string_view name) {
  const std::string& anim = State.AnimDir.str();
  const std::string& shell = State.ShellDir.str();
  if (HasDriveRoot(anim)) out.Add(DriveLine(anim));
  out.Add("CD ", anim);
  out.Add(name);
  if (HasDriveRoot(shell)) out.Add(DriveLine(shell));
  out.Add("CD ", shell);
}

// A show form that could not be written plays nothing: the shell stays.
constexpr std::string_view kNotShown = "Nothing is shown; FlikDeck stays where it is.";

}  // namespace

void WriteStartBatch() { Lines("FLIKDECK START").Write(); }

bool WriteShowBatch() {
  Lines out("FLIKDECK INTER");
  const std::string& file = State.ShowFile.str();
  if (State.ShowFile.Contains(".EXE")) {
    out.Add(DriveLine(file));
    out.Add("CD ", State.AnimDir.str());
    out.Add(file);
    out.Add("CD ", State.ShellDir.str());
    out.Add(DriveLine(State.ShellDir.str()));
  } else {
    out.Add("GRASPRT ", file);
  }
  out.Add("GOTO AGAIN");
  if (!out.Write(kNotShown)) return false;
  Sys.ui->console.WriteLn(file);
  return true;
}

bool WriteTagBatch(const TagSource& list) {
  Lines out("FLIKDECK INTER");
  const std::string& anim = State.AnimDir.str();
  State.SomethingTagged = false;
  State.EntryCount = list.Count();
  for (State.EntryIndex = 1; State.EntryIndex <= State.EntryCount; ++State.EntryIndex) {
    if (!list.Tagged(State.EntryIndex)) continue;
    State.SomethingTagged = true;
    std::string name = list.Name(State.EntryIndex);
    // Neither .GL nor .EXE: still counts as tagged, but writes nothing. The
    // extension is read from the bare name: the folder may hold ".GL" too.
    if (name.find(".GL") != std::string::npos) {
      if (anim.empty()) {
        out.Add("GRASPRT ", list.Folder(), name);
      } else {
        out.Add("GRASPRT ", InDir(anim, name));
      }
    } else if (name.find(".EXE") != std::string::npos) {
      if (anim.empty()) {
        out.Add(list.Folder(), name);
      } else {
        AddExeBlock(out, name);
      }
    }
  }
  if (!State.SomethingTagged) {
    std::string h = list.HighlightedPath();
    bool exe = h.find(".EXE") != std::string::npos;
    if (anim.empty()) {
      if (exe) {
        out.Add(h);
      } else {
        out.Add("GRASPRT ", h);
      }
    } else if (exe) {
      AddExeBlock(out, h);
    } else {
      out.Add("GRASPRT ", InDir(anim, h));
    }
  }
  out.Add("GOTO AGAIN");
  return out.Write(kNotShown);
}

void ShowBatchfileNotFound() {
  ui::ErrorBeep();
  ui::FillBackground();
  State.StatusText = "Keys: Enter, Esc or 'p'= Return";
  ui::DrawTitleAndStatus();
  ui::ShowMessage(" Batchfile Not Found ",
                  {" ", " The batchfile FDK.BAT was not found. Since you need to run this file",
                   " to get the maximum performance out of FlikDeck it will be created now. ", ""});
  WriteStartBatch();
}

}  // namespace core
