// Showing one animation, in either run mode.
#pragma once

#include <string>

namespace browse {

void ShowAnimation();  // reads State.ShowFile

// Puts a path into State.ShowFile. A path longer than the field holds is
// never cut into another file's name: no DOS path is that long, so the DOS
// error box says the path is not found, and the answer is false.
bool TakeShowFile(const std::string& path);

}  // namespace browse
