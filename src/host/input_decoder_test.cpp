#include "host/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using Names = std::vector<std::string>;

Names Drain(InputDecoder& d) {
  Names out;
  while (d.HasEvent()) out.push_back(kit::Describe(d.Pop()));
  return out;
}

// Everything arrives at once; then enough time passes to settle it.
Names Decode(const std::string& bytes) {
  InputDecoder d;
  d.Feed(bytes, 1000);
  d.Tick(2000);
  return Drain(d);
}

std::string X10(int cb, int x, int y) {
  return std::string("\x1b[M") + static_cast<char>(32 + cb) + static_cast<char>(32 + x) +
         static_cast<char>(32 + y);
}

TEST(InputDecoder, DecodesKeysAndReports) {
  struct Case {
    std::string bytes;
    Names events;
  } cases[] = {
      // plain bytes
      {"a", {"'a'"}},
      {"\r", {"Enter"}},
      {"\n", {"Enter"}},
      {"\x7f", {"Backspace"}},
      {"\x08", {"Backspace"}},
      {"\t", {"Tab"}},
      {" ", {"Space"}},
      {"\x04", {"Key(4)"}},
      {std::string(1, '\0'), {}},
      {"\xc3\xa9", {"Key(130)"}},  // é is CP437 0x82
      {"\xe2\x82\xac", {}},        // € has no CP437 byte
      {"\xff\x80q", {"'q'"}},      // stray bytes dropped
      {"ab\x1b[Ac", {"'a'", "'b'", "Up", "'c'"}},
      // Esc and Alt
      {"\x1b", {"Esc"}},
      {"\x1bt", {"Alt+T"}},
      {"\x1bT", {"Alt+T"}},
      {"\x1bO", {"Alt+O"}},
      {"\x1b\x1b", {"Esc", "Esc"}},
      {"\x1b"
       "1",
       {"Esc", "'1'"}},
      {"\x1b\r", {"Esc", "Enter"}},
      {"\x1b[", {"Esc", "'['"}},
      // Shift-Tab, arrows and the editing keys in their several forms
      {"\x1b[Z", {"Shift-Tab"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {"Up", "Down", "Right", "Left"}},
      {"\x1b[1;5A\x1b[1;2D", {"Up", "Left"}},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", {"Home", "Home", "Home", "Home"}},
      {"\x1b[F\x1bOF\x1b[4~\x1b[8~", {"End", "End", "End", "End"}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {"PgUp", "PgDn", "Ins", "Del"}},
      {"\x1b[3;5~\x1b[2^", {"Del", "Ins"}},
      {"\x1bOM", {"Enter"}},
      // function keys
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {"F1", "F2", "F3", "F4"}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {"F1", "F2", "F3", "F4"}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {"F5", "F6", "F7", "F8", "F9", "F10"}},
      {"\x1b[[A\x1b[[E", {"F1", "F5"}},
      {"\x1b[1;2P\x1bO5Q", {"F1", "F2"}},
      // what the kit has no key for
      {"\x1b[23~\x1b[24~x", {"'x'"}},
      {"\x1b[?1;2c\x1b[200~\x1b[E", {}},
      {"\x1b[1\x1bOA", {"Up"}},  // a sequence broken off by another
      {"\x1b[1", {}},            // cut short: dropped at the timeout
      // mouse, SGR and X10
      {"\x1b[<0;12;6M\x1b[<0;12;6m", {"Click(12,6)", "Release(12,6)"}},
      {"\x1b[<0;80;25M", {"Click(80,25)"}},
      {"\x1b[<2;3;3M\x1b[<1;3;3M\x1b[<32;3;3M\x1b[<96;3;3M", {}},  // other buttons, motion
      // the wheel: one notch a report; the sideways wheel and releases mean nothing
      {"\x1b[<64;3;4M\x1b[<65;3;4M", {"WheelUp(3,4)", "WheelDown(3,4)"}},
      {"\x1b[<66;3;4M\x1b[<67;3;4M\x1b[<64;3;4m\x1b[<64;0;4M", {}},
      {X10(64, 7, 8) + X10(65, 7, 8) + X10(66, 7, 8), {"WheelUp(7,8)", "WheelDown(7,8)"}},
      {"\x1b[<0;3M\x1b[<0;0;1M", {}},
      {X10(0, 12, 6) + X10(3, 12, 6), {"Click(12,6)", "Release(12,6)"}},
      {X10(3, 12, 6), {}},  // a release with no press before it
      {X10(2, 1, 1), {}},
      {"\x1b[M !", {}},  // X10 cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(c.bytes), c.events);
  }
}

TEST(InputDecoder, LoneEscWaitsForTheTimeout) {
  InputDecoder d(25);
  d.Feed("\x1b", 100);
  EXPECT_FALSE(d.HasEvent());
  EXPECT_EQ(d.MsUntilTimeout(110), 15);
  d.Tick(124);
  EXPECT_FALSE(d.HasEvent());
  d.Tick(125);
  EXPECT_EQ(Drain(d), Names{"Esc"});
  EXPECT_EQ(d.MsUntilTimeout(130), -1);
}

TEST(InputDecoder, PiecesOfOneSequenceJoinWithinTheTimeout) {
  struct Case {
    std::vector<std::pair<std::string, int64_t>> feeds;
    Names events;
  } cases[] = {
      {{{"\x1b", 0}, {"t", 10}}, {"Alt+T"}},
      {{{"\x1b", 0}, {"t", 60}}, {"Esc", "'t'"}},  // no Tick between: still two keys
      {{{"\x1b[", 0}, {"1", 5}, {"5~", 9}}, {"F5"}},
      {{{"\x1b[<0;4", 0}, {"0;20M", 3}}, {"Click(40,20)"}},
      {{{"\xe2\x96", 0}, {"\x91", 2}}, {"Key(176)"}},
      {{{"\x1b[1", 0}, {"x", 100}}, {"'x'"}},  // the stale part is dropped, not joined
      // a parameter run that never ends is dropped rather than kept growing
      {{{"\x1b[" + std::string(40, '1'), 0}, {"x", 5}}, {"'x'"}},
      {{{"\x1b[" + std::string(40, '1') + "x", 0}}, {"'x'"}},  // the same, in one piece
      // and the rest of that run, arriving later, is not typed
      {{{"\x1b[" + std::string(40, '1'), 0}, {"2;3", 2}, {"4x", 4}}, {"'x'"}},
      {{{"\x1bO" + std::string(40, '5'), 0}, {"55P", 3}}, {"'P'"}},
      {{{"\x1b[" + std::string(40, '1'), 0}, {"12", 100}}, {"'1'", "'2'"}},  // typed later
  };
  for (const auto& c : cases) {
    InputDecoder d(25);
    for (const auto& [bytes, t] : c.feeds) d.Feed(bytes, t);
    d.Tick(1000);
    EXPECT_EQ(Drain(d), c.events) << testing::PrintToString(c.feeds);
  }
}

TEST(InputDecoder, DoubleClickIsTwoPressesOnOneCellWithinTheInterval) {
  struct Press {
    int64_t t;
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
    Names kinds;  // the event of each press
  } cases[] = {
      {"quick pair", {{0, 5, 5}, {300, 5, 5}}, {"Click(5,5)", "DoubleClick(5,5)"}},
      {"at the limit", {{0, 5, 5}, {400, 5, 5}}, {"Click(5,5)", "DoubleClick(5,5)"}},
      {"too slow", {{0, 5, 5}, {401, 5, 5}}, {"Click(5,5)", "Click(5,5)"}},
      {"another cell", {{0, 5, 5}, {100, 6, 5}}, {"Click(5,5)", "Click(6,5)"}},
      {"another row", {{0, 5, 5}, {100, 5, 6}}, {"Click(5,5)", "Click(5,6)"}},
      {"third press",
       {{0, 5, 5}, {100, 5, 5}, {200, 5, 5}},
       {"Click(5,5)", "DoubleClick(5,5)", "Click(5,5)"}},
      {"moved, then back",
       {{0, 5, 5}, {100, 6, 5}, {200, 6, 5}},
       {"Click(5,5)", "Click(6,5)", "DoubleClick(6,5)"}},
  };
  for (bool sgr : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (sgr ? " (SGR)" : " (X10)"));
      InputDecoder d;
      Names got;
      for (const auto& p : c.presses) {
        std::string xy = std::to_string(p.x) + ";" + std::to_string(p.y);
        d.Feed(sgr ? "\x1b[<0;" + xy + "M" : X10(0, p.x, p.y), p.t);
        d.Feed(sgr ? "\x1b[<0;" + xy + "m" : X10(3, p.x, p.y), p.t + 20);
        Names both = Drain(d);
        ASSERT_EQ(both.size(), 2u);
        EXPECT_EQ(both[1], "Release(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
        got.push_back(both[0]);
      }
      EXPECT_EQ(got, c.kinds);
    }
  }
}

}  // namespace
}  // namespace host
