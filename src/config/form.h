// The configuration form for the animation directory and the shell's directory.
#pragma once

namespace config {

void RunConfigurationForm();

}  // namespace config
