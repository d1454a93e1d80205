// The check of the two configured directories, and its error dialog.
#pragma once

namespace config {

void CheckSettingsPaths();
void ShowConfigError();  // shows State.ConfigErrorText

}  // namespace config
