#include "host/dosbox_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

void Append(void* to, const char* bytes, size_t n) {
  static_cast<std::string*>(to)->append(bytes, n);
}

// The stream fed whole, and again one byte at a time (as reads may cut it
// anywhere): the same bytes pass.
std::string Filtered(const std::string& in, std::string* dropped = nullptr) {
  std::string whole, bytewise;
  DosBoxLogFilter a(Append, &whole), b(Append, &bytewise);
  a.Feed(in.data(), in.size());
  a.Flush();
  for (char c : in) b.Feed(&c, 1);
  b.Flush();
  EXPECT_EQ(whole, bytewise);
  if (dropped) {
    std::string passed;
    DosBoxLogFilter c(Append, &passed, Append);  // both to one string, in order
    c.Feed(in.data(), in.size());
    c.Flush();
    *dropped = passed;
  }
  return whole;
}

TEST(DosBoxLogFilter, TakesOutDosBoxsLinesAndPassesThePicture) {
  const std::string picture = "\x1b[39;49m\x1b[37m\x1b[40m\x1b[1;1H : . : MIDI \x1b[2;1H  A:\\>";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"the banner",
       "DOSBox version 0.74-3\nCopyright 2002-2019 DOSBox Team, published under GNU GPL.\n---\n" +
           picture,
       picture},
      // As a terminal gets them, each line its own write, amid the picture.
      {"log lines after an escape sequence",
       "\x1b[40mCONFIG:Loading primary settings from config file c.conf\nYour fullscreen "
       "resolution can NOT be determined, it's assumed to be 1024x768.\nPlease edit the "
       "configuration file if this value is wrong.\nMIXER:Can't open audio: No available audio "
       "device , running in nosound mode.\nALSA:Can't open sequencer\nMIDI:Opened device:none\n"
       "\x1b]0;\x07\x1b[?1000l",
       "\x1b[40m\x1b]0;\x07\x1b[?1000l"},
      {"the picture alone", picture, picture},
      // Text of the picture that only looks like a start: upper case, a
      // rule, a word and a colon with no line end, a long line.
      {"look-alikes", "\x1b[5;1HDOS PROGRAM\n\x1b[6;1H---x\n\x1b[7;1HC:\\GAME\x1b[8;1HA: B\r\n",
       "\x1b[5;1HDOS PROGRAM\n\x1b[6;1H---x\n\x1b[7;1HC:\\GAME\x1b[8;1HA: B\r\n"},
      {"a tag with a lower-case word", "\nMixer:on\n", "\nMixer:on\n"},
      {"a drive is no tag", "\nC:\\GAME\nA: B\n", "\nC:\\GAME\nA: B\n"},
      {"a line past 255 characters", "\nLOG:" + std::string(300, 'x') + "\n",
       "\nLOG:" + std::string(300, 'x') + "\n"},
      {"mid-line text is never a log line", "abc MIDI:none\n", "abc MIDI:none\n"},
      {"a fatal error", "Exit to error: CPU:Illegal Unhandled Interrupt Called 6\n", ""},
      {"held text at the end is passed", "\nMIXE", "\nMIXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string both;
    EXPECT_EQ(Filtered(c.in, &both), c.out);
    EXPECT_EQ(both, c.in) << "what is taken out goes to the other sink, whole";
  }
}

}  // namespace
}  // namespace host
