/*
 * Turns a failed read or write of one of the shell's files into a line kept in State.FileFailures
 * and a message box with advice. The line is stored first, so it is kept even when there is no
 * user interface to draw on. The advice depends on the DOS error code and, for a denied access, on
 * whether the file was being read or written.
 */
#include "core/file_failures.h"

#include <map>
#include <vector>

#include "core/shell_state.h"
#include "kit/context.h"
#include "ui/furniture.h"

namespace core {

namespace {

// What the user can do about it, as far as the DOS error code tells.
std::string FixLine(std::string_view file, FileAction action, dos::Error code) {
  const std::string name(file);
  switch (code) {
    case dos::kAccessDenied:
      // Reading needs rights on the file alone, whereas the advice for writing covers the folder
      // as well.
      return action == FileAction::kRead
                 ? " To fix it, make the file readable: chmod u+r " + name
                 : " To fix it, make the file and its folder writable: chmod u+w " + name;
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      return " To fix it, make sure the current folder still exists.";
    case dos::kWriteFault:
      return " To fix it, free some space on the disk.";
    case dos::kTooManyOpenFiles:
      return " To fix it, close other programs and start FlikDeck again.";
    default:
      return " To fix it, check the file, its folder and the disk.";
  }
}

}  // namespace

std::string DosErrorText(dos::Error code) {
  // Built once, on the first call. A code without an entry is reported by number alone; one with
  // an entry gets both, as in "write fault (DOS error 29)".
  static const std::map<dos::Error, const char*> kWords = {
      {dos::kOk, "no error"},
      {dos::kInvalidFunction, "invalid function"},
      {dos::kFileNotFound, "file not found"},
      {dos::kPathNotFound, "path not found"},
      {dos::kTooManyOpenFiles, "too many open files"},
      {dos::kAccessDenied, "access denied"},
      {dos::kInvalidHandle, "invalid handle"},
      {dos::kNotEnoughMemory, "not enough memory"},
      {dos::kInvalidDrive, "invalid drive"},
      {dos::kWriteFault, "write fault"},
      {dos::kReadFault, "read fault"},
      {dos::kGeneralFailure, "general failure"},
  };
  std::string number = "DOS error " + std::to_string(static_cast<int>(code));
  auto it = kWords.find(code);
  return it == kWords.end() ? number : std::string(it->second) + " (" + number + ")";
}

void ReportFileFailure(std::string_view file, FileAction action, dos::Error code,
                       std::string_view consequence) {
  const char* what = action == FileAction::kRead ? "cannot be read" : "cannot be written";
  State.FileFailures.push_back(std::string(file) + ": " + what + ": " + DosErrorText(code));
  // Without a user interface the stored line is the whole report.
  if (Sys.ui == nullptr) return;

  std::vector<std::string> lines = {" "};
  lines.push_back(
      " " + std::string(file) +
      (action == FileAction::kRead ? " could not be read: " : " could not be written: ") +
      DosErrorText(code) + ".");
  if (!consequence.empty()) lines.push_back(" " + std::string(consequence));
  lines.push_back(FixLine(file, action, code));
  lines.push_back(" If fdk keeps showing animations and starting FlikDeck again,");
  lines.push_back(" press Ctrl-C and answer Y: that ends the batch.");
  // A blank on the right too, so that the longest line stands off the frame.
  for (size_t i = 1; i < lines.size(); ++i) lines[i] += ' ';
  // Added after the padding loop, so that it stays empty. The loop starts at 1 for a similar
  // reason: the first line already is a blank.
  lines.push_back("");

  // The box has its own keys on the status line; the screen beneath gets its own back.
  const std::string status = State.StatusText.str();
  ui::ErrorBeep();
  State.StatusText = "Keys: Enter, Esc or 'p'= Return";
  ui::DrawTitleAndStatus();
  ui::ShowMessage(" File Error ", lines);
  State.StatusText = status;
  // Restoring the text alone would leave the keys of the box on the screen, so the line is drawn
  // again.
  ui::DrawTitleAndStatus();
}

}  // namespace core
