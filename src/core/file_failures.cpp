#include "core/file_failures.h"

#include "core/shell_state.h"

namespace core {

std::string DosErrorText(dos::Error code) {
  const char* words = nullptr;
  switch (code) {
    case dos::kOk:
      words = "no error";
      break;
    case dos::kInvalidFunction:
      words = "invalid function";
      break;
    case dos::kFileNotFound:
      words = "file not found";
      break;
    case dos::kPathNotFound:
      words = "path not found";
      break;
    case dos::kTooManyOpenFiles:
      words = "too many open files";
      break;
    case dos::kAccessDenied:
      words = "access denied";
      break;
    case dos::kInvalidHandle:
      words = "invalid handle";
      break;
    case dos::kNotEnoughMemory:
      words = "not enough memory";
      break;
    case dos::kInvalidDrive:
      words = "invalid drive";
      break;
    case dos::kWriteFault:
      words = "write fault";
      break;
    case dos::kReadFault:
      words = "read fault";
      break;
    case dos::kGeneralFailure:
      words = "general failure";
      break;
    default:
      break;
  }
  std::string number = "DOS error " + std::to_string(static_cast<int>(code));
  return words ? std::string(words) + " (" + number + ")" : number;
}

void NoteFileFailure(std::string_view file, std::string_view what, dos::Error code) {
  State.FileFailures.push_back(std::string(file) + ": " + std::string(what) + ": " +
                               DosErrorText(code));
}

}  // namespace core
