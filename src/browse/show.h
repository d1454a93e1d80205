// Showing one animation, in either run mode.
#pragma once

namespace browse {

void ShowAnimation();  // reads State.ShowFile

}  // namespace browse
