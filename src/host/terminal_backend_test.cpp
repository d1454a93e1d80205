#include "host/terminal_backend.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <clocale>
#include <cstdlib>

#include "host/pty_fixture.h"
#include "kit/console.h"

namespace host {
namespace {

using Style = TerminalBackend::Style;

TEST(TerminalStyle, MapsPcAttributesOntoTerminalColours) {
  struct Case {
    uint8_t attr;
    int colours;
    Style style;
  } cases[] = {
      {0x07, 16, {7, 0, false, false}},
      {0x0F, 16, {15, 0, false, false}},
      {0x1E, 16, {11, 4, false, false}},   // yellow on blue: PC blue is ANSI 4
      {0x4F, 16, {15, 1, false, false}},   // PC red is ANSI 1
      {0x35, 16, {5, 6, false, false}},    // magenta stays, cyan (3) is ANSI 6
      {0x62, 16, {2, 3, false, false}},    // green stays, brown (6) is ANSI 3
      {0xF9, 16, {12, 15, false, false}},  // bright blue on white: bright colours 8-15
      {0x1E, 8, {3, 4, true, false}},      // 8 colours: bright foreground is bold
      {0xCF, 8, {7, 1, true, false}},      // bright background falls back to dark
      {0x47, 8, {7, 1, false, false}},
      {0x0F, 0, {-1, -1, true, false}},  // no colour: bold and reverse only
      {0x70, 0, {-1, -1, false, true}},
      {0x07, 0, {-1, -1, false, false}},
      {0x1F, 0, {-1, -1, true, true}},          // bars and title lines stand out reversed
      {0x01, 0, {-1, -1, false, false, true}},  // blue on black underlined, as on a mono adapter
      {0x09, 0, {-1, -1, true, false, true}},
      {0x71, 0, {-1, -1, false, true, false}},
  };
  for (const auto& c : cases) {
    Style s = TerminalBackend::StyleOf(c.attr, c.colours);
    EXPECT_EQ(s, c.style) << "attr " << int(c.attr) << " on " << c.colours << " colours: got fg "
                          << s.fg << " bg " << s.bg << " bold " << s.bold << " reverse "
                          << s.reverse << " underline " << s.underline;
  }
}

// The backend on a pty with a known terminal type, and a screen to draw.
class TerminalOnPty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    std::string error;
    term_ = TerminalBackend::OpenOn(pty_.slave(), pty_.slave(), "xterm-256color", error);
    ASSERT_TRUE(term_) << error;
    screen_.Fill(0x0F, 0xB0);
    screen_.SetCursorShape(kit::CursorShape::kHidden);
  }
  void TearDown() override { term_.reset(); }

  std::string PresentAndTake() {
    term_->Present(screen_);
    return pty_.Take();
  }

  Pty pty_;
  std::unique_ptr<TerminalBackend> term_;
  kit::Screen screen_;
};

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + what.size())) ++n;
  return n;
}

// How many cells of `glyph` the bytes draw, its repeats (rep: "\x1b[Nb" after
// the glyph, N more) counted in.
size_t Cells(const std::string& s, const std::string& glyph) {
  size_t n = 0;
  for (size_t i = s.find(glyph); i != std::string::npos; i = s.find(glyph, i)) {
    ++n;
    i += glyph.size();
    if (s.compare(i, 2, "\x1b[") != 0) continue;
    size_t end = s.find_first_not_of("0123456789", i + 2);
    if (end != std::string::npos && end > i + 2 && s[end] == 'b') {
      n += std::stoul(s.substr(i + 2, end - i - 2));
      i = end + 1;
    }
  }
  return n;
}

TEST_F(TerminalOnPty, SendsOnlyWhatChangedUntilInvalidated) {
  const std::string shade = "░";
  std::string first = PresentAndTake();
  EXPECT_EQ(Cells(first, shade), 80u * 25u);
  EXPECT_EQ(term_->GetStats().flushes, 1);
  EXPECT_EQ(term_->GetStats().writes, 1) << "the frame in one write";

  EXPECT_LT(PresentAndTake().size(), 8u) << "nothing changed";

  screen_.At(50, 6) = {0xFB, 0x4F};
  std::string one = PresentAndTake();
  EXPECT_NE(one.find("√"), std::string::npos);
  EXPECT_EQ(Count(one, shade), 0u);
  EXPECT_LT(one.size(), 64u) << testing::PrintToString(one);

  term_->Invalidate();
  EXPECT_EQ(Cells(PresentAndTake(), shade), 80u * 25u - 1);

  // A child program had the terminal: everything is drawn again.
  term_->Suspend();
  pty_.Take();
  term_->Resume();
  EXPECT_EQ(Cells(PresentAndTake(), shade), 80u * 25u - 1);
}

TEST_F(TerminalOnPty, ShowsAndHidesTheCursor) {
  PresentAndTake();
  screen_.SetCursorShape(kit::CursorShape::kUnderline);
  screen_.SetCursor(10, 5);
  std::string shown = PresentAndTake();
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[5;10H"), std::string::npos);
  screen_.SetCursorShape(kit::CursorShape::kHidden);
  EXPECT_NE(PresentAndTake().find("\x1b[?25l"), std::string::npos);
}

TEST_F(TerminalOnPty, DeliversDecodedInputAndTimesOut) {
  PresentAndTake();
  struct Case {
    std::string typed;
    kit::Event event;
  } cases[] = {
      {"\x1bOA", kit::Key(kit::key::kUp)}, {"\x1b[21~", kit::Key(kit::key::kF10)},
      {"\x1b", kit::Key(kit::key::kEsc)},  // settled by the timeout, not by more input
      {"\x1b[<0;7;9M", kit::Click(7, 9)},  {"\r", kit::Key(kit::key::kEnter)},
  };
  for (const auto& c : cases) {
    pty_.Type(c.typed);
    EXPECT_EQ(kit::Describe(term_->NextEvent(2000)), kit::Describe(c.event))
        << testing::PrintToString(c.typed);
  }
  EXPECT_EQ(term_->NextEvent(30).type, kit::Event::Type::kNone);

  // No time to wait still reads what has arrived.
  pty_.Type("z");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(term_->NextEvent(0), kit::Key('z'));
  EXPECT_EQ(term_->NextEvent(0).type, kit::Event::Type::kNone);
}

TEST_F(TerminalOnPty, HoldsInputBackWhileTooSmall) {
  PresentAndTake();
  pty_.Resize(60, 20);
  kill(getpid(), SIGWINCH);  // the pty is not our controlling terminal
  pty_.Type("x");
  EXPECT_EQ(term_->NextEvent(200).type, kit::Event::Type::kNone);
  EXPECT_NE(pty_.Take().find("too small"), std::string::npos);

  screen_.At(1, 1).ch = 'A';
  EXPECT_EQ(PresentAndTake().find('A'), std::string::npos) << "still the notice";

  pty_.Resize(100, 30);
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(term_->NextEvent(2000).type, kit::Event::Type::kResize);
  std::string redrawn = pty_.Take();
  EXPECT_EQ(Cells(redrawn, "░"), 80u * 25u - 1) << "the last screen, drawn in full";
  EXPECT_NE(redrawn.find('A'), std::string::npos);
  pty_.Type("y");
  EXPECT_EQ(term_->NextEvent(2000), kit::Key('y'));
}

// In a larger terminal the 80x25 area sits in the middle: drawing and clicks
// are moved with it, and a click in the margin hits nothing.
TEST_F(TerminalOnPty, CentresTheScreenInALargerTerminal) {
  PresentAndTake();
  pty_.Resize(101, 31);
  kill(getpid(), SIGWINCH);
  EXPECT_EQ(term_->NextEvent(2000).type, kit::Event::Type::kResize);
  EXPECT_EQ(term_->Left(), 10);
  EXPECT_EQ(term_->Top(), 3);
  pty_.Take();
  screen_.SetCursorShape(kit::CursorShape::kUnderline);
  screen_.SetCursor(1, 1);
  EXPECT_NE(PresentAndTake().find("\x1b[4;11H"), std::string::npos)
      << "the cursor's cell moved too";

  struct Case {
    std::string typed;
    kit::Event event;
  } cases[] = {
      {"\x1b[<0;11;4M", kit::Click(1, 1)},
      {"\x1b[<0;90;28m", kit::Release(80, 25)},
      {"\x1b[<65;12;5M", kit::Wheel(1, 2, 2)},
      {"\x1b[<0;10;4M", kit::Key('a')},           // left of the area: dropped, the key comes next
      {"\x1b[<0;91;4M", kit::Key('a')},           // right of it
      {"\x1b[<0;50;29M", kit::Key('a')},          // below it
      {"\x1b[M\x20\x3D\x26", kit::Click(19, 3)},  // X10 form: (29, 6) on the terminal
  };
  for (const auto& c : cases) {
    pty_.Type(c.typed + (c.event.type == kit::Event::Type::kKey ? "a" : ""));
    EXPECT_EQ(kit::Describe(term_->NextEvent(2000)), kit::Describe(c.event))
        << testing::PrintToString(c.typed);
  }
}

// Mouse reporting only where the terminal description has a mouse, switched
// by the description's own sequence where it names one.
TEST(TerminalMouse, IsSwitchedOnlyWhereTheTerminalHasOne) {
  struct Case {
    const char* term;
    bool mouse;
    const char* on;  // what must be sent when it opens
    const char* off;
  } cases[] = {
      {"xterm-256color", true, "\x1b[?1006;1000h", "\x1b[?1006;1000l"},
      {"tmux-256color", true, "\x1b[?1000h", "\x1b[?1000l"},
      {"linux", true, "\x1b[?1000h", "\x1b[?1000l"},
      {"vt100", false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    Pty pty;
    std::string error;
    auto term = TerminalBackend::OpenOn(pty.slave(), pty.slave(), c.term, error);
    ASSERT_TRUE(term) << error;
    EXPECT_EQ(term->HasMouse(), c.mouse);
    std::string opened = pty.Take();
    term->Close();
    std::string closed = pty.Take();
    if (c.mouse) {
      EXPECT_NE(opened.find(c.on), std::string::npos) << testing::PrintToString(opened);
      EXPECT_NE(closed.find(c.off), std::string::npos) << testing::PrintToString(closed);
    } else {
      EXPECT_EQ((opened + closed).find("\x1b[?100"), std::string::npos);
      EXPECT_EQ((opened + closed).find("\x1b[?9h"), std::string::npos);
    }
  }
}

// Where the locale's codeset is not UTF-8 no byte above 0x7F goes out: lines
// in the terminal's own line drawing, other glyphs as ASCII, the console's
// last lines too.
TEST(TerminalLocale, WithoutUtf8OnlyAsciiReachesTheTerminal) {
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  Pty pty;
  std::string error;
  auto term = TerminalBackend::OpenOn(pty.slave(), pty.slave(), "xterm-256color", error);
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  ASSERT_TRUE(term) << error;
  EXPECT_FALSE(term->Utf8());
  kit::Screen screen;
  screen.Fill(0x0F, 0xB0);
  screen.Box(5, 3, 30, 8, 0x1E, 0x1F, 1);
  screen.Write(7, 5, 0x1F, "Caf\x82 \x10 \xFB \x01");
  screen.SetCursorShape(kit::CursorShape::kHidden);
  kit::Console console(screen);
  term->Present(screen);
  console.WriteLn("Na\x8Bve \xCD\xCD");
  term->Suspend(&console);  // the screen a child program finds goes out the same way
  std::string handed = pty.Take();
  term->Resume();
  term->Close(&console);
  std::string out = handed + pty.Take();
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << testing::PrintToString(out);
  size_t normal = handed.rfind("\x1b[?1049l");
  ASSERT_NE(normal, std::string::npos) << testing::PrintToString(handed);
  EXPECT_NE(handed.find("\x1b(0", normal), std::string::npos) << testing::PrintToString(handed);
  EXPECT_NE(handed.find("Cafe > v o", normal), std::string::npos) << testing::PrintToString(handed);
  EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "the line drawing set";
  EXPECT_NE(out.find("Cafe > v o"), std::string::npos);
  EXPECT_NE(out.find("Naive =="), std::string::npos);
  std::setlocale(LC_ALL, "");
}

TEST_F(TerminalOnPty, OneBackendAtATime) {
  Pty other;
  std::string error;
  EXPECT_FALSE(TerminalBackend::OpenOn(other.slave(), other.slave(), "xterm-256color", error));
  EXPECT_NE(error.find("already"), std::string::npos);
}

// Both hand the terminal back on its normal screen with the console's last
// lines on it: Suspend for a child program (the whole screen as presented,
// row by row, the cursor left below the console's lines), Close at the end
// (the lines alone).
TEST_F(TerminalOnPty, SuspendAndCloseLeaveTheConsoleTextOnTheNormalScreen) {
  kit::Console console(screen_);
  console.ClrScr();
  console.WriteLn("About to show");
  console.WriteLn("Have a nice day!");
  PresentAndTake();
  auto handBack = [&](bool suspend) {
    if (suspend)
      term_->Suspend(&console);
    else
      term_->Close(&console);
    std::string out;
    for (char c : pty_.Take())
      if (c != '\r') out += c;  // the pty adds its own before each newline
    size_t leave = out.rfind("\x1b[?1049l");
    size_t text =
        suspend ? out.find("About to show" + std::string(67, ' ') + "\x1b[2;1HHave a nice day!")
                : out.find("About to show\nHave a nice day!\n");
    ASSERT_NE(leave, std::string::npos) << testing::PrintToString(out);
    ASSERT_NE(text, std::string::npos) << testing::PrintToString(out);
    EXPECT_LT(leave, text);
    if (suspend) {
      EXPECT_TRUE(out.ends_with("\x1b[3;1H")) << testing::PrintToString(out);
    } else {  // the screen drawn for the child does not stay above the last lines
      size_t clear = out.find("\x1b[H\x1b[2J", leave);
      EXPECT_LT(clear, text) << testing::PrintToString(out);
    }
    EXPECT_NE(out.find("\x1b[?1006;1000l"), std::string::npos) << "mouse reports off";
  };
  handBack(true);
  term_->Resume();
  PresentAndTake();
  handBack(false);
  term_->Close(&console);  // a second Close does nothing
  EXPECT_EQ(pty_.Take(), "");
}

}  // namespace
}  // namespace host
