/*
 * Defines the shell's shared globals and their reset.
 */
#include "core/shell_state.h"

namespace core {

ShellState State;
Platform Sys;

// Leaves Sys and its pointers untouched.
void ResetState() { State = ShellState{}; }

}  // namespace core
