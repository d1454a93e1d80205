// The shell, the title picture, the stand-in player and DOSBox's console in
// the terminals people use: colour and monochrome, UTF-8 and not, 80x25 and
// larger. tmux shows what reached the terminal; its pipe-pane keeps the bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "deck.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using e2e::Tmux;

// One cell as capture-pane -e shows it.
struct Shown {
  std::string glyph;
  int fg = -1, bg = -1;  // -1: the terminal's default colour
  bool bold = false, underline = false, reverse = false;
};

// The glyphs of the VT100 line-drawing set, as tmux marks them (SO ... SI).
std::string LineDrawing(char c) {
  switch (c) {
    case 'l':
      return "┌";
    case 'k':
      return "┐";
    case 'm':
      return "└";
    case 'j':
      return "┘";
    case 'q':
      return "─";
    case 'x':
      return "│";
    case 'a':
      return "▒";
    default:
      return std::string(1, c);
  }
}

void ApplySgr(const std::string& params, Shown& pen) {
  std::vector<int> p;
  std::stringstream ss(params);
  std::string part;
  while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  if (p.empty()) p.push_back(0);
  for (size_t k = 0; k < p.size(); ++k) {
    int v = p[k];
    if (v == 0) {
      pen = Shown{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 4) {
      pen.underline = true;
    } else if (v == 24) {
      pen.underline = false;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      pen.fg = v - 90 + 8;
    } else if (v == 39) {
      pen.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen.bg = v - 100 + 8;
    } else if (v == 49) {
      pen.bg = -1;
    } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
      (v == 38 ? pen.fg : pen.bg) = p[k + 2];
      k += 2;
    }
  }
}

// The cells of a capture, row by row from 0.
std::vector<std::vector<Shown>> Cells(const std::string& text) {
  std::vector<std::vector<Shown>> rows(1);
  Shown pen;
  bool acs = false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x0E || c == 0x0F) {
      acs = c == 0x0E;
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7E)) ++j;
      if (j < text.size() && text[j] == 'm') ApplySgr(text.substr(i + 2, j - i - 2), pen);
      i = j + 1;
    } else {
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      Shown cell = pen;
      cell.glyph = acs && len == 1 ? LineDrawing(static_cast<char>(c)) : text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

Shown At(const std::vector<std::vector<Shown>>& rows, int x, int y) {  // from 1
  if (y < 1 || y > static_cast<int>(rows.size())) return {" "};
  const auto& row = rows[static_cast<size_t>(y - 1)];
  if (x < 1 || x > static_cast<int>(row.size())) return {" "};
  return row[static_cast<size_t>(x - 1)];
}

std::string Describe(const Shown& s) {
  return "'" + s.glyph + "' fg " + std::to_string(s.fg) + " bg " + std::to_string(s.bg) +
         (s.bold ? " bold" : "") + (s.underline ? " underline" : "") +
         (s.reverse ? " reverse" : "");
}

bool AllAscii(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Starts `command` in a session that waits until the pane's bytes are being
// recorded into `raw`.
class Recorded {
 public:
  Recorded(const std::string& command, const std::string& cwd, int cols, int rows,
           const std::vector<std::string>& env, const std::string& raw)
      : go_(cwd + "/.go"),
        term_("while [ ! -e .go ]; do sleep 0.02; done; " + command, cwd, cols, rows, env) {
    e2e::Run("tmux -S " + Quoted(term_.Socket()) + " pipe-pane -t 0 -o " + Quoted("cat >> " + raw));
    e2e::WriteFileBytes(go_, "");
  }
  ~Recorded() { fs::remove(go_); }
  Tmux& term() { return term_; }
  std::string Format(const std::string& f) const {
    std::string out =
        e2e::Run("tmux -S " + Quoted(term_.Socket()) + " display-message -p -t 0 " + Quoted(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

 private:
  std::string go_;
  Tmux term_;
};

class Terminals : public e2e::DeckTest {
 protected:
  Terminals() : DeckTest("fdk-terms") {}
  // A FlikDeck directory in which the shell starts straight into its main menu.
  std::string Deck() {
    std::string deck = MakeDeck("DECK");
    std::string player = RecordingPlayer("DECK/GRASPRT.EXE");
    e2e::WriteFileBytes(deck + "/FDK.BAT", e2e::kResting);
    return deck;
  }
};

struct TerminalSetup {
  const char* name;
  std::vector<std::string> env;
  int cols, rows;
  bool mouse;  // the description has one
  bool sgr;    // and names the SGR form of its reports
  bool utf8;
};

// The main menu: frame from (22, 8) to (59, 17) of the 80x25 area, entry n
// on row 8 + n; "List and View" (2) is lit at first, "DELETE" (4) two below.
TEST_F(Terminals, TheMainMenuInEveryTerminal) {
  const TerminalSetup setups[] = {
      {"xterm-256color", {"TERM=xterm-256color"}, 80, 25, true, true, true},
      {"xterm", {"TERM=xterm"}, 80, 25, true, true, true},
      {"tmux-256color", {"TERM=tmux-256color"}, 80, 25, true, false, true},
      {"linux", {"TERM=linux"}, 80, 25, true, false, true},
      {"vt100", {"TERM=vt100"}, 80, 25, false, false, true},
      {"LC_ALL=C", {"TERM=xterm-256color", "LC_ALL=C"}, 80, 25, true, true, false},
      {"120x40", {"TERM=xterm-256color"}, 120, 40, true, true, true},
  };
  std::string deck = Deck();
  for (const TerminalSetup& s : setups) {
    SCOPED_TRACE(s.name);
    std::string raw = root_ + "/raw.bin";
    fs::remove(raw);
    Recorded rec("exec ./FLIKDECK.EXE INTER", deck, s.cols, s.rows, s.env, raw);
    Tmux& t = rec.term();
    ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Capture();
    const int left = (s.cols - 80) / 2, top = (s.rows - 25) / 2;
    auto cells = Cells(t.CaptureWithEscapes());
    auto cell = [&](int x, int y) { return At(cells, left + x, top + y); };

    // The frame at its place, the margin in the terminal's own colours.
    EXPECT_EQ(cell(22, 8).glyph, "┌") << Describe(cell(22, 8));
    EXPECT_EQ(cell(59, 17).glyph, "┘") << Describe(cell(59, 17));
    EXPECT_EQ(cell(30, 8).glyph, "─");
    EXPECT_EQ(cell(22, 12).glyph, "│");
    EXPECT_EQ(cell(1, 1).glyph, "F") << "the title bar starts the area";
    if (left > 0) {
      Shown margin = At(cells, left, top + 12);
      EXPECT_EQ(margin.glyph, " ");
      EXPECT_EQ(margin.bg, -1) << Describe(margin);
      EXPECT_FALSE(margin.reverse);
      EXPECT_EQ(At(cells, left + 81, top + 1).bg, -1);
      EXPECT_EQ(At(cells, left + 1, top).bg, -1);
    }

    // The lit entry differs from the others by more than boldness.
    Shown lit = cell(30, 10), plain = cell(30, 11);
    EXPECT_TRUE(lit.reverse != plain.reverse || lit.underline != plain.underline ||
                lit.bg != plain.bg)
        << "lit " << Describe(lit) << ", plain " << Describe(plain);

    // Mouse reporting as the description says, and a click lands where aimed.
    EXPECT_EQ(rec.Format("#{mouse_standard_flag}"), s.mouse ? "1" : "0");
    EXPECT_EQ(rec.Format("#{mouse_sgr_flag}"), s.sgr ? "1" : "0");
    if (s.mouse) {
      // One notch of the wheel down moves the bar three entries: onto "Configuration".
      int wx = left + 40, wy = top + 12;
      t.SendRaw(s.sgr ? "\x1b[<65;" + std::to_string(wx) + ";" + std::to_string(wy) + "M"
                      : std::string("\x1b[M") + char(32 + 65) + char(32 + wx) + char(32 + wy));
      EXPECT_TRUE(e2e::Eventually([&] {
        Shown now = At(Cells(t.CaptureWithEscapes()), left + 30, top + 13);
        return now.bg == lit.bg && now.reverse == lit.reverse && now.fg == lit.fg;
      })) << t.Capture();
      int x = left + 30, y = top + 12;
      if (s.sgr) {
        t.SendRaw("\x1b[<0;" + std::to_string(x) + ";" + std::to_string(y) + "M\x1b[<0;" +
                  std::to_string(x) + ";" + std::to_string(y) + "m");
      } else {
        t.SendRaw(std::string("\x1b[M ") + char(32 + x) + char(32 + y) + "\x1b[M#" + char(32 + x) +
                  char(32 + y));
      }
      ASSERT_TRUE(t.WaitFor("Choose a file to DELETE")) << t.Capture();
      t.SendKeys({"Escape"});
      ASSERT_TRUE(t.WaitFor("Main Menu")) << t.Capture();
    }
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitFor("Seen Enough?")) << t.Capture();
    t.SendKeys({"y"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Capture();
    EXPECT_TRUE(t.WaitFor("Have a nice day!")) << t.Capture();

    // Where the locale is not UTF-8, not one byte above 0x7F went out.
    std::string bytes = e2e::ReadFileBytes(raw);
    EXPECT_GT(bytes.size(), 2000u);
    EXPECT_EQ(AllAscii(bytes), !s.utf8);
  }
}

// The title picture: in the middle of a larger terminal, the shell's notice
// in a smaller one, ASCII where the locale is not UTF-8.
TEST_F(Terminals, TheTitlePictureInEveryTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    int cols, rows;
    int promptX, promptY;  // where "Press any key" starts, from 0; -1: not shown
    bool utf8;
  } cases[] = {
      {"80x25", {}, 80, 25, 33, 20, true},
      {"120x40", {}, 120, 40, 53, 27, true},
      {"LC_ALL=C", {"LC_ALL=C"}, 100, 30, 43, 22, false},
      {"60x20", {}, 60, 20, -1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = root_ + "/pic.bin";
    fs::remove(raw);
    Recorded rec(e2e::Program("flikpic") + "; echo rc=$?", root_, c.cols, c.rows, c.env, raw);
    Tmux& t = rec.term();
    if (c.promptX < 0) {
      ASSERT_TRUE(t.WaitFor("The terminal is too small.")) << t.Capture();
      EXPECT_TRUE(t.WaitFor("this terminal has 60 columns and 20 rows.")) << t.Capture();
      e2e::Run("tmux -S " + Quoted(t.Socket()) + " resize-window -t 0 -x 80 -y 25");
    }
    ASSERT_TRUE(t.WaitFor("Press any key")) << t.Capture();
    std::vector<std::string> rows = t.Rows();
    if (c.promptX >= 0) {
      ASSERT_GT(rows.size(), static_cast<size_t>(c.promptY));
      EXPECT_EQ(rows[static_cast<size_t>(c.promptY)].find("Press any key"),
                static_cast<size_t>(c.promptX))
          << t.Capture();
    }
    t.SendKeys({"x"});
    ASSERT_TRUE(t.WaitFor("rc=0")) << t.Capture();
    EXPECT_EQ(AllAscii(e2e::ReadFileBytes(raw)), !c.utf8);
  }
}

// The stand-in player's text and pictures in the terminal, in UTF-8 and in ASCII.
TEST_F(Terminals, ThePlayerWritesAsciiWhereTheLocaleIsNotUtf8) {
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "LC_ALL=C");
    std::string raw = root_ + "/play.bin";
    fs::remove(raw);
    Recorded rec("env -u DISPLAY -u WAYLAND_DISPLAY '" + e2e::Program("flikplay") + "' '" +
                     e2e::Program("samples/DEMO.GL") + "'; echo rc=$?",
                 root_, 80, 25, {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C"}, raw);
    Tmux& t = rec.term();
    // Esc ends the show; it is sent again until the player has seen it.
    for (int i = 0; i < 40 && t.Capture().find("rc=") == std::string::npos; ++i) {
      t.SendKeys({"Escape"});
      t.WaitFor("rc=", std::chrono::milliseconds(500));
    }
    EXPECT_NE(t.Capture().find("rc=0"), std::string::npos) << t.Capture();
    std::string bytes = e2e::ReadFileBytes(raw);
    EXPECT_GT(bytes.size(), 500u);
    EXPECT_EQ(AllAscii(bytes), !utf8);
  }
}

// Without a display DOSBox draws into the terminal: the console says so once,
// DOSBox's complaints go to the log, and its banner does not stay behind.
TEST_F(Terminals, DosBoxInATextSession) {
  std::string deck = root_ + "/DOS";
  fs::create_directories(deck);
  std::string dosbox = root_ + "/dosbox";
  e2e::WriteFileBytes(dosbox,
                      "#!/bin/sh\necho 'DOSBox version 0.74-3'\necho 'MIXER:Cannot open audio'\n"
                      "echo 'ALSA lib pcm.c: Unknown PCM default' >&2\n");
  ASSERT_EQ(chmod(dosbox.c_str(), 0755), 0);
  e2e::WriteFileBytes(deck + "/PROG.COM", std::string("\xB4\x4C\xCD\x21", 4));
  e2e::WriteFileBytes(deck + "/FDK.BAT",
                      "@ECHO OFF\r\nECHO first\r\nPROG\r\nPROG\r\nECHO last\r\nPAUSE\r\n");
  std::string raw = root_ + "/dos.bin";
  Recorded rec("env -u DISPLAY -u WAYLAND_DISPLAY '" + e2e::Program("fdk") + "'", deck, 80, 25,
               {"FDK_DOSBOX=" + dosbox, "XDG_STATE_HOME=" + root_ + "/state"}, raw);
  Tmux& t = rec.term();
  ASSERT_TRUE(t.WaitFor("Press any key")) << t.Capture();
  std::string screen = t.Capture();
  EXPECT_EQ(screen.find("DOSBox version"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("MIXER"), std::string::npos) << screen;
  EXPECT_NE(screen.find("last"), std::string::npos) << screen;
  std::string bytes = e2e::ReadFileBytes(raw);
  size_t told = bytes.find("DOSBox draws a rough picture");
  EXPECT_NE(told, std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("DOSBox draws a rough picture", told + 1), std::string::npos) << "once";
  EXPECT_NE(bytes.find("press a key"), std::string::npos);
  EXPECT_NE(bytes.find("under a desktop"), std::string::npos);
  EXPECT_EQ(bytes.find("ALSA lib"), std::string::npos) << "not on the terminal";
  std::string log = e2e::ReadFileBytes(root_ + "/state/flikdeck/dosbox.log");
  size_t first = log.find("ALSA lib pcm.c: Unknown PCM default");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("ALSA lib pcm.c", first + 1), std::string::npos) << "both runs" << log;
  t.SendKeys({"x"});
  EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
