// Small text helpers of the interpreter.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace batch {

inline std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char is needed: toupper has no defined result for a negative char other
  // than EOF.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

inline std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

inline std::string DosPath(const dos::Resolved& r) {
  std::string p(1, r.drive);
  p += ":\\";
  for (size_t i = 0; i < r.components.size(); ++i) {
    // Separators go between components only, so a root without components stays "C:\" and C, ANIM
    // gives "C:\ANIM".
    if (i) p += '\\';
    p += r.components[i];
  }
  return p;
}

}  // namespace batch
