// Capability strings of the terminal's description made into the bytes to
// send, for output that goes to the terminal by our own write rather than
// through ncurses' screen.
#pragma once

#include <string>

namespace host {

// `cap` (as tigetstr or tiparm give it; null or the "absent" pointer give
// "") through tputs, so that its padding ("$<50>" in vt100's clear) is
// honoured by the terminal's rules instead of being sent as text. Needs the
// current terminal set up (newterm or setupterm).
std::string TerminfoText(const char* cap);

}  // namespace host
