// The terminal backend in a real terminal: the probe program (term_probe)
// draws a known screen and logs the events it decodes; tmux shows what
// reached the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux.h"

namespace {

using e2e::Tmux;

using e2e::PaneCell;
using e2e::ParseCapture;

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) lines.push_back(line);
  return lines;
}

// Waits until the log has at least `n` lines.
bool WaitLines(const std::string& path, size_t n) {
  for (int i = 0; i < 200; ++i) {
    if (ReadLines(path).size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

std::string ProbeCommand(const std::string& log) { return e2e::Program("term_probe") + " " + log; }

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = e2e::TempDir("fdk-term");
    log_ = dir_ + "/events.log";
  }
  void TearDown() override {
    if (!dir_.empty()) e2e::Run("rm -rf '" + dir_ + "'");
  }
  std::string dir_, log_;
};

TEST_F(TerminalTest, DrawsGlyphsAndColoursAndLeavesTheConsoleTextOnExit) {
  Tmux t("echo EARLIER OUTPUT; " + ProbeCommand(log_), dir_);
  ASSERT_TRUE(t.WaitFor("PROBE READY")) << t.Capture();
  auto rows = ParseCapture(t.CaptureWithEscapes());
  ASSERT_GE(rows.size(), 25u);
  auto cell = [&](int x, int y) { return rows.at(y - 1).at(x - 1); };

  struct Expect {
    int x, y;
    const char* glyph;
    int fg, bg;  // terminal colours: PC blue (1) is ANSI 4, PC red (4) is ANSI 1
  } cells[] = {
      {1, 1, "░", 15, 0},  {80, 1, "░", 15, 0}, {80, 24, "░", 15, 0},  // 0xB0 in 0x0F
      {5, 3, "┌", 11, 4},  {6, 3, "─", 11, 4},  {34, 3, "┐", 11, 4},   // frame in 0x1E
      {5, 4, "│", 11, 4},  {5, 10, "└", 11, 4}, {34, 10, "┘", 11, 4}, {7, 4, "P", 11, 4},
      {50, 6, "√", 15, 1},  // 0xFB in 0x4F
      {5, 12, "☺", 7, 0},  {8, 12, "►", 7, 0},  {10, 12, "▲", 7, 0},  {12, 12, "⌂", 7, 0},
  };
  for (const auto& e : cells) {
    SCOPED_TRACE("cell " + std::to_string(e.x) + "," + std::to_string(e.y));
    PaneCell got = cell(e.x, e.y);
    EXPECT_EQ(got.glyph, e.glyph);
    EXPECT_EQ(got.fg, e.fg);
    EXPECT_EQ(got.bg, e.bg);
  }
  EXPECT_EQ(cell(41, 4).bg, 1) << "the inside of the 0x4F box";
  EXPECT_EQ(ReadLines(log_).at(0).substr(ReadLines(log_).at(0).find("colours")), "colours 16");

  t.SendKeys({"q"});
  ASSERT_EQ(t.WaitExit(), 0);
  std::vector<std::string> after = t.Rows();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "EARLIER OUTPUT") << "back on the normal screen";
  EXPECT_EQ(after[1], "Have a nice day!");
  EXPECT_EQ(t.Capture().find("░"), std::string::npos);
}

// Runs of one glyph in one colour go out as the glyph and the terminal's
// repeat (rep): every cell of such a run shows, and nothing past its end.
// Inside tmux only ASCII is repeated (tmux repeats nothing else); the frame's
// bytes are recorded on the way (script) to see that the repeat was used.
TEST_F(TerminalTest, RepeatedRunsShowEveryCellAndEndWhereTheyShould) {
  Tmux t("script -qfec '" + ProbeCommand(log_) + "' frame.raw", dir_);
  ASSERT_TRUE(t.WaitFor("PROBE READY")) << t.Capture();
  auto rows = ParseCapture(t.CaptureWithEscapes());
  ASSERT_GE(rows.size(), 25u);
  auto cell = [&](int x, int y) { return rows.at(y - 1).at(x - 1); };
  const std::string raw = e2e::ReadFileBytes(dir_ + "/frame.raw");
  EXPECT_NE(raw.find(" \x1b[30b"), std::string::npos) << "the red box's rows, 31 blanks";
  EXPECT_FALSE(std::regex_search(raw, std::regex("\xe2\x96\x91\x1b\\[[0-9]+b")))
      << "no repeat after a glyph of several bytes inside tmux";

  struct Run {
    int x1, x2, y;
    const char* glyph;
    int fg, bg;
  } runs[] = {
      {40, 70, 4, " ", -1, 1},    // the 0x4F box, a whole row of it
      {40, 49, 6, " ", -1, 1},    // up to the check mark
      {51, 70, 6, " ", -1, 1},    // and after it
      {6, 33, 5, " ", -1, 4},     // the 0x1E box's inside
      {35, 39, 4, "░", 15, 0},    // the background between the boxes
      {71, 80, 4, "░", 15, 0},    // and after the red box: the run ended there
      {6, 33, 3, "─", 11, 4},     // the frame's top line
  };
  for (const auto& r : runs) {
    for (int x = r.x1; x <= r.x2; ++x) {
      SCOPED_TRACE("cell " + std::to_string(x) + "," + std::to_string(r.y));
      PaneCell got = cell(x, r.y);
      EXPECT_EQ(got.glyph, r.glyph);
      if (r.fg >= 0) {
        EXPECT_EQ(got.fg, r.fg);
      }
      EXPECT_EQ(got.bg, r.bg);
    }
  }
  EXPECT_EQ(cell(50, 6).glyph, "√");
  t.SendKeys({"q"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(TerminalTest, DecodesKeysAndMouseAndRedrawsAfterAChild) {
  Tmux t(ProbeCommand(log_), dir_);
  ASSERT_TRUE(t.WaitFor("PROBE READY")) << t.Capture();
  ASSERT_TRUE(WaitLines(log_, 1));

  std::vector<std::string> expected;
  auto send = [&](const std::vector<std::string>& keys, const std::vector<std::string>& events) {
    t.SendKeys(keys);
    expected.insert(expected.end(), events.begin(), events.end());
    ASSERT_TRUE(WaitLines(log_, expected.size() + 1)) << testing::PrintToString(keys);
  };
  auto sendRaw = [&](const std::string& bytes, const std::vector<std::string>& events) {
    t.SendRaw(bytes);
    expected.insert(expected.end(), events.begin(), events.end());
    ASSERT_TRUE(WaitLines(log_, expected.size() + 1)) << testing::PrintToString(bytes);
  };
  send({"M-t"}, {"Alt+T"});
  send({"BTab", "F10", "Up", "Down", "Left", "Right"},
       {"Shift-Tab", "F10", "Up", "Down", "Left", "Right"});
  send({"Home", "End", "PPage", "NPage", "IC", "DC", "F1", "F5"},
       {"Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1", "F5"});
  send({"Enter", "BSpace", "Tab", "a"}, {"Enter", "Backspace", "Tab", "'a'"});
  send({"Escape"}, {"Esc"});  // alone, so it must wait out the timeout
  sendRaw("\x1b[<0;12;6M\x1b[<0;12;6m", {"Click(12,6)", "Release(12,6)"});
  sendRaw("\x1b[<0;12;6M\x1b[<0;12;6m", {"DoubleClick(12,6)", "Release(12,6)"});
  sendRaw("\x1b[<0;13;6M", {"Click(13,6)"});
  sendRaw(std::string("\x1b[M") + char(32 + 0) + char(32 + 30) + char(32 + 7) + "\x1b[M" +
              char(32 + 3) + char(32 + 30) + char(32 + 7),
          {"Click(30,7)", "Release(30,7)"});
  std::vector<std::string> log = ReadLines(log_);
  log.erase(log.begin());
  EXPECT_EQ(log, expected);

  // A child program gets the terminal with the screen as last presented under
  // it and writes below the console's line; the next frame repaints every cell.
  std::string fill;
  for (int i = 0; i < 80; ++i) fill += "░";
  t.SendKeys({"c"});
  ASSERT_TRUE(t.WaitFor("CHILD RAN")) << t.Capture();
  std::vector<std::string> during = t.Rows();
  ASSERT_GE(during.size(), 14u);
  EXPECT_EQ(during[0], fill) << t.Capture();
  EXPECT_TRUE(during[12].starts_with("About to run the child░")) << during[12];
  EXPECT_TRUE(during[13].starts_with("CHILD RAN░")) << during[13];
  ASSERT_TRUE(t.WaitFor("child done")) << t.Capture();
  std::vector<std::string> rows = t.Rows();
  EXPECT_EQ(t.Capture().find("CHILD RAN"), std::string::npos) << t.Capture();
  EXPECT_EQ(rows.at(0), fill);
  t.SendKeys({"q"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST_F(TerminalTest, ShowsANoticeWhileTheTerminalIsTooSmall) {
  Tmux t(ProbeCommand(log_), dir_, 60, 20);
  ASSERT_TRUE(t.WaitFor("too small")) << t.Capture();
  EXPECT_TRUE(t.WaitFor("60 columns and 20 rows")) << t.Capture();
  t.SendKeys({"x"});  // held back: it would act on a screen nobody sees
  e2e::Run("tmux -S '" + t.Socket() + "' resize-window -t 0 -x 80 -y 25");
  ASSERT_TRUE(t.WaitFor("PROBE READY")) << t.Capture();
  ASSERT_TRUE(WaitLines(log_, 2));
  EXPECT_EQ(ReadLines(log_).at(1), "Resize");
  EXPECT_EQ(t.Rows().at(0).substr(0, 3), "░");
}

TEST_F(TerminalTest, SignalsPutTheTerminalBack) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    std::string stty = dir_ + "/stty.txt";
    std::remove(stty.c_str());
    Tmux t("ulimit -c 0; echo EARLIER OUTPUT; " + ProbeCommand(log_) + "; stty -a > " + stty, dir_);
    ASSERT_TRUE(t.WaitFor("PROBE READY")) << t.Capture();
    ASSERT_TRUE(WaitLines(log_, 1));
    int pid = std::atoi(ReadLines(log_).at(0).c_str() + 4);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    t.WaitExit();
    std::string modes = e2e::ReadFileBytes(stty);
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_EQ(t.Rows().at(0), "EARLIER OUTPUT") << t.Capture();
  }
}

TEST_F(TerminalTest, WithoutATerminalItSaysSoAndFails) {
  struct Case {
    std::string command;
    std::string message;
  } cases[] = {
      {"</dev/null", "needs a terminal"},
      {"TERM=no-such-terminal", "unknown terminal type"},
      {"TERM=", "TERM is not set"},
      {"TERM=dumb", "cannot place the cursor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string err = dir_ + "/err.txt";
    std::string cmd = c.command.find('<') == 0 ? e2e::Program("term_probe") + " " + c.command
                                               : c.command + " " + e2e::Program("term_probe");
    Tmux t(cmd + " 2>" + err, dir_);
    EXPECT_EQ(t.WaitExit(), 1);
    EXPECT_NE(e2e::ReadFileBytes(err).find(c.message), std::string::npos)
        << e2e::ReadFileBytes(err);
  }
  // And with no terminal at all, as under CI.
  int status = 0;
  std::string out = e2e::Run(e2e::Program("term_probe") + " </dev/null 2>&1 | cat", &status);
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
  e2e::Run(e2e::Program("term_probe") + " </dev/null >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
