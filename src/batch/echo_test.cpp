#include "batch/echo.h"

#include <gtest/gtest.h>

#include <sstream>

namespace batch {
namespace {

// No byte of a batch file reaches the terminal as a command: control bytes
// and bytes above 0x7E come out as their glyphs; TAB goes to the next stop.
TEST(Echo, BytesBecomeGlyphsAndTabsGoToTheNextStop) {
  struct Case {
    std::string prefix;  // written before, on the same line
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"", "plain text ~", "plain text ~"},
      {"", "\x1b[?1049h\x1b]0;title\x07", "←[?1049h←]0;title•"},
      {"", std::string("\x00\x01\x08\x7f", 4), " ☺◘⌂"},
      {"", "\x80\xb0\xc9\xcd\xbb\xe1\xfe\xff", "Ç░╔═╗ß■\u00A0"},
      {"", "a\tb", "a       b"},
      {"", "12345678\tx", "12345678        x"},
      {"C:\\>", "\tx", "    x"},     // the prompt counts for the stop
      {"", "\xe9\tx", "Θ       x"},  // a glyph is one column
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Echo e(out, 1);
    e.Text(c.prefix);
    e.Line(c.bytes);
    EXPECT_EQ(out.str(), c.prefix + c.utf8 + "\n") << c.bytes;
  }
}

}  // namespace
}  // namespace batch
