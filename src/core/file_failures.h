// Failures of the shell's own files (FLIKDECK.CNF, FDK.BAT): the shell goes
// on without a dialog and keeps one line per failure for the end of the run.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace core {

// A DOS error code in words: "access denied (DOS error 5)".
std::string DosErrorText(dos::Error code);
// Keeps "FDK.BAT: cannot be written: access denied (DOS error 5)" in State.FileFailures.
void NoteFileFailure(std::string_view file, std::string_view what, dos::Error code);

}  // namespace core
