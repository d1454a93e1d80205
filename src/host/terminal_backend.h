// The kit's screen and input on a real terminal, through ncursesw.
//
// ncurses holds the terminal's modes and description; each frame's bytes
// (only the cells that changed) are composed here and sent in one write,
// runs of one glyph in one colour through the terminal's repeat (rep) where
// it has one.
//
// The 80x25 screen sits in the middle of the terminal, the margin in the
// terminal's default background; a smaller terminal shows a notice instead
// (and input is held back) until it is resized. CP437 bytes go out as their
// Unicode glyphs, or, where the locale's codeset is not UTF-8, lines as the
// terminal's own line drawing (ACS) and the rest as ASCII. PC attributes
// become colour pairs, or reverse video, bold and underline on a terminal
// with fewer than 8 colours. Input is read as raw bytes and decoded by
// InputDecoder, mouse cells moved to count from the 80x25 area; mouse
// reporting is switched on only where the terminal description has a mouse
// (kmous), with its own switch (XM) where it names one.
//
// The screen is drawn on the terminal's alternate screen; Close writes the
// console's last lines on the normal screen, so what the console wrote last
// is still there after the program ends. A child program gets the normal
// screen with the last presented screen drawn on it. The terminal is put back on Close,
// on exit() and on every signal that ends the program (SIGINT, SIGQUIT,
// SIGTERM, SIGHUP, the faults and the rest); a child program still running
// then gets SIGTERM first (host/running_child.h). On SIGTSTP the terminal
// is the user's while we are stopped, mouse reporting off; on SIGCONT the
// screen comes back whole, unless a child program has the terminal.
// Only one backend is open at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/input_decoder.h"
#include "kit/backend.h"
#include "kit/console.h"
#include "kit/screen.h"

namespace host {

class TerminalBackend : public kit::Backend {
 public:
  // On the process's own terminal (standard input and output). Without a
  // terminal, with an unknown TERM or one that cannot place the cursor, or
  // while another backend is open: nullptr, and `error` says why.
  static std::unique_ptr<TerminalBackend> Open(std::string& error);
  // On a given terminal (e.g. a pty), with the given TERM (nullptr: $TERM).
  static std::unique_ptr<TerminalBackend> OpenOn(int inFd, int outFd, const char* term,
                                                 std::string& error);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const kit::Screen& screen) override;
  kit::Event NextEvent(int timeoutMs = -1) override;
  void Delay(int ms) override;
  void Invalidate() override;

  // Around a child program (the EXEC hooks): hand the terminal over in the
  // state the user had it, and take it back; the next Present redraws all.
  // The child finds on the normal screen the screen as last presented,
  // colours included, with the cursor where the console left it (below the
  // "About to show" notice) and the console's colours set.
  void Suspend(const kit::Console* console = nullptr);
  void Resume();

  // Ends ncurses and puts the terminal back. With a console, its last lines
  // (Transcript(), at most 25) are written on the terminal, so they stay
  // above the shell's prompt; on a cleared screen when a child program was
  // handed the screen before. Safe to call twice; the destructor calls it.
  // `kScreen`: the last presented screen stays on the terminal instead,
  // colours included, the cursor where the console left it: what the shell
  // drew for the batch file stays until the next program draws.
  // `kLinesOnClearScreen`: the last lines always start from a cleared
  // screen, for a shell run by the batch file, whose terminal may still show
  // the screen an earlier run left for it.
  enum class Leave { kLines, kLinesOnClearScreen, kScreen };
  void Close(const kit::Console* console = nullptr, Leave leave = Leave::kLines);

  // The colours in use: 16 (bright colours as colours 8-15), 8 (bright
  // foregrounds bold, bright backgrounds dark) or 0 (no colour).
  int Colours() const { return colours_; }
  // Whether glyphs go out as UTF-8 (else as ACS line drawing and ASCII).
  bool Utf8() const { return utf8_; }
  // Whether mouse reporting is on while the program has the terminal.
  bool HasMouse() const { return !mouseOn_.empty(); }
  // Where the 80x25 area starts: the terminal column and row (from 0) of its
  // top-left cell. Both are 0 in a terminal of 80x25 or smaller.
  int Left() const { return left_; }
  int Top() const { return top_; }

  // How a PC attribute (background * 16 + foreground) shows on a terminal of
  // `colours` colours. The PC orders its colours black, blue, green, cyan,
  // red, magenta, brown, grey; ANSI has blue and red the other way round.
  struct Style {
    int fg = -1;  // terminal colour numbers; -1 on a terminal without colour
    int bg = -1;
    bool bold = false;
    bool reverse = false;    // without colour: a light background
    bool underline = false;  // without colour: blue on black, as on a monochrome adapter
    bool operator==(const Style&) const = default;
  };
  static Style StyleOf(uint8_t attr, int colours);

  struct Stats {
    long presents = 0;
    long flushes = 0;       // frames composed (sent when anything changed)
    long writes = 0;        // write calls that sent them
    long cellsWritten = 0;  // cells sent
  };
  const Stats& GetStats() const { return stats_; }

 private:
  TerminalBackend() = default;
  bool Start(int inFd, int outFd, const char* term, std::string& error);
  void Draw(const kit::Screen& screen);
  void DrawNotice();
  std::string HandOverText(const kit::Console* console) const;
  std::string AttrText(uint8_t attr) const;
  bool CheckSize();  // true when the size changed
  bool TooSmall() const;
  void StyleText(uint8_t attr, std::string& out);
  void GlyphRun(uint8_t ch, int count, std::string& out);
  void SendFrame(const std::string& out);
  void LeaveScreen();
  void FindMouse();
  void SetMouse(bool on);
  void Place();
  // Moves a mouse event's cell into the 80x25 area; false when it lies outside.
  bool ToScreen(kit::Event& e) const;
  void InstallSignalHandlers();
  void InstallJobControlHandlers();
  void RemoveSignalHandlers();
  void RememberProgramModes();
  void RedrawAfterContinue();
  int64_t NowMs() const;

  void* screen_ = nullptr;
  void* inFile_ = nullptr;
  void* outFile_ = nullptr;
  int inFd_ = -1;
  int outFd_ = -1;
  bool open_ = false;
  bool suspended_ = false;
  bool handedOver_ = false;  // the normal screen holds a screen drawn for a child
  int colours_ = 0;
  bool utf8_ = true;
  std::string mouseOn_, mouseOff_;  // empty without a mouse
  int left_ = 0, top_ = 0;
  bool marginDirty_ = true;  // cells outside the 80x25 area may hold old glyphs
  int inputClosedCount_ = 0;

  InputDecoder decoder_;
  std::array<kit::Cell, kit::kCols * kit::kRows> shown_{};  // what the terminal shows
  bool shownValid_ = false;
  std::unique_ptr<kit::Screen> last_;  // the last presented screen, redrawn after a resize
  int cursorVisible_ = -1;
  // What the terminal was last sent: its attribute, and outside UTF-8
  // whether the line-drawing set is on.
  Style style_;
  bool styleKnown_ = false;
  static constexpr int kAcsOff = 0, kAcsOnState = 1, kAcsUnknown = 2;
  int acsOn_ = kAcsUnknown;
  std::string acsc_, acsOnText_, acsOffText_;
  bool repAfterGlyph_ = false;  // a glyph of several bytes may be repeated (xterm)
  bool repAscii_ = false;       // a one-byte glyph may be repeated
  Stats stats_;
};

}  // namespace host
