/*
 * Turns batch text into terminal glyphs while tracking the cursor column, which tab stops and
 * StartLine depend on and which EndLine and Raw set back to zero.
 */
#include "batch/echo.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "kit/cp437.h"

namespace batch {

void Echo::Text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      // A tab already on a stop moves a full one: column 8 gives (8 / 8 + 1) * 8 = 16.
      size_t to = (column_ / 8 + 1) * 8;
      out.append(to - column_, ' ');
      column_ = to;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      if (utf8_ < 0) utf8_ = LocaleIsUtf8() ? 1 : 0;
      out += kit::Cp437ToText(c, utf8_ == 1);
    }
    ++column_;
  }
  out_ << out;
}

void Echo::EndLine() {
  out_ << '\n';
  column_ = 0;
}

void Echo::Raw(std::string_view bytes) {
  out_ << bytes;
  column_ = 0;
}

bool LocaleIsUtf8() {
  if (!std::setlocale(LC_CTYPE, "")) return false;
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace batch
