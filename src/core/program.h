// The program block: start-up, the main menu loop and the two ends.
#pragma once

#include <string>

namespace core {

// Runs the shell with its first command-line argument ("" when none) on the
// platform in Sys. The process exit code.
int RunShell(const std::string& firstArg);
void ShowTitlePicture();

}  // namespace core
