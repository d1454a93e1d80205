// Failures of the shell's own files (FLIKDECK.CNF, FDK.BAT). Each is shown at
// once in a message box that names the file, DOS's reason and the way out,
// and is kept as one line for the end of the run: main() prints the lines
// once the terminal is back, and the program then ends with exit code 1.
// Left unseen, a batch file that cannot be rewritten would replay its
// animations and restart the shell for ever.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace core {

// A DOS error code in words: "access denied (DOS error 5)".
std::string DosErrorText(dos::Error code);

enum class FileAction { kRead, kWrite };

// The box, then the line "FDK.BAT: cannot be written: access denied (DOS
// error 5)" in State.FileFailures. `consequence` is one more line for the
// box saying what the failure means here (empty: none).
void ReportFileFailure(std::string_view file, FileAction action, dos::Error code,
                       std::string_view consequence = {});

}  // namespace core
