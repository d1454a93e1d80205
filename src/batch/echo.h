// What fdk writes to the terminal. Text from a batch file is shown the way a
// PC's screen showed it: every byte as its CP437 glyph, control bytes and
// bytes above 0x7E included, so that no batch file can send the terminal a
// command; a TAB moves to the next multiple of 8. Where the locale is not
// UTF-8 the glyphs become their closest ASCII characters.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace batch {

class Echo {
 public:
  // `utf8`: 1 for UTF-8, 0 for ASCII, -1 to ask the locale when a glyph is
  // first needed (setting up the locale costs more than a line of ECHO).
  Echo(std::ostream& out, int utf8) : out_(out), utf8_(utf8) {}

  // Bytes of a line, shown as glyphs.
  void Text(std::string_view bytes);
  // The same, then the end of the line.
  void Line(std::string_view bytes) {
    Text(bytes);
    EndLine();
  }
  void EndLine();
  // Whatever the terminal is to get as it stands (clearing the screen).
  void Raw(std::string_view bytes);
  // Makes sure the next text starts a line.
  void StartLine() {
    if (column_ != 0) EndLine();
  }
  void Flush() { out_.flush(); }
  // The column is no longer known (a program wrote to the terminal).
  void Forget() { column_ = 0; }

 private:
  std::ostream& out_;
  int utf8_;
  size_t column_ = 0;
};

// Whether the terminal is to get UTF-8: the locale's character set.
bool LocaleIsUtf8();

}  // namespace batch
