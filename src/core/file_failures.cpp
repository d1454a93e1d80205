#include "core/file_failures.h"

#include <map>

#include "core/shell_state.h"

namespace core {

std::string DosErrorText(dos::Error code) {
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

void NoteFileFailure(std::string_view file, std::string_view what, dos::Error code) {
  State.FileFailures.push_back(std::string(file) + ": " + std::string(what) + ": " +
                               DosErrorText(code));
}

}  // namespace core
