#include "host/terminfo_text.h"

// Kept apart from the backend: term.h defines macros (lines, columns) that
// clash with ordinary names.
#include <ncurses.h>
#include <term.h>

namespace host {

namespace {

// tputs hands the bytes to a plain function, one at a time.
std::string* g_into = nullptr;
int Keep(int c) {
  g_into->push_back(static_cast<char>(c));
  return c;
}

}  // namespace

std::string TerminfoText(const char* cap) {
  std::string out;
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return out;
  g_into = &out;
  tputs(cap, 1, Keep);
  g_into = nullptr;
  return out;
}

}  // namespace host
