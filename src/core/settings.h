// FLIKDECK.CNF, the seven-line settings file in the current directory.
#pragma once

namespace core {

void ReadSettings();
void WriteSettings();

}  // namespace core
