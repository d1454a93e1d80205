// What the runner's two halves (native runs, DOSBox sessions) share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::runner {

// The words of `text` between blanks and tabs; nothing is quoted.
std::vector<std::string> SplitAtBlanks(std::string_view text);

// Whether `path` names a folder (links followed).
bool IsFolder(const std::string& path);

// A regular file with an execute bit.
bool IsRunnable(const std::string& path);

// `path` made absolute against our working directory.
std::string Absolute(const std::string& path);

}  // namespace host::runner
