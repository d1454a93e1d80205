#include "batch/echo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace batch {
namespace {

// No byte of a batch file reaches the terminal as a command: control bytes
// and bytes above 0x7E come out as their glyphs (or, where the locale is not
// UTF-8, their closest ASCII characters); TAB goes to the next stop.
TEST(Echo, BytesBecomeGlyphsAndTabsGoToTheNextStop) {
  struct Case {
    std::string prefix;  // written before, on the same line
    std::string bytes;
    std::string utf8;
    std::string ascii;
  };
  const Case cases[] = {
      {"", "plain text ~", "plain text ~", "plain text ~"},
      {"", "\x1b[?1049h\x1b]0;title\x07", "←[?1049h←]0;title•", "<[?1049h<]0;title*"},
      {"", std::string("\x00\x01\x08\x7f", 4), " ☺◘⌂", " o#^"},
      {"", "\x80\xb0\xc9\xcd\xbb\xe1\xfe\xff", "Ç░╔═╗ß■\u00A0", "C:+=+B# "},
      {"", "a\tb", "a       b", "a       b"},
      {"", "12345678\tx", "12345678        x", "12345678        x"},
      {"C:\\>", "\tx", "    x", "    x"},         // the prompt counts for the stop
      {"", "\xe9\tx", "Θ       x", "O       x"},  // a glyph is one column
  };
  for (const auto& c : cases) {
    for (int utf8 : {1, 0}) {
      std::ostringstream out;
      Echo e(out, utf8);
      e.Text(c.prefix);
      e.Line(c.bytes);
      std::string got = out.str();
      EXPECT_EQ(got, c.prefix + (utf8 ? c.utf8 : c.ascii) + "\n") << c.bytes;
      // Nothing below 0x20 but the line end; in ASCII nothing above 0x7E.
      for (unsigned char ch : got.substr(0, got.size() - 1)) {
        EXPECT_GE(ch, 0x20) << c.bytes;
        if (!utf8) {
          EXPECT_LT(ch, 0x7F) << c.bytes;
        }
      }
    }
  }
}

}  // namespace
}  // namespace batch
