#include "host/terminal_backend.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <fcntl.h>
#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/running_child.h"
#include "host/terminfo_text.h"
#include "host/write_fully.h"
#include "kit/cp437.h"

namespace host {
namespace {

// --- What the signal handlers need: plain data, written before they are installed.
// The signals that end the program (the faults among them come from our own
// code, so they are caught even where they were ignored).
constexpr int kSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                            SIGXCPU, SIGXFSZ, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_oldActions[kSignalCount];
struct sigaction g_oldWinch;
struct sigaction g_oldStop;
struct sigaction g_oldContinue;
volatile sig_atomic_t g_active = 0;  // ncurses owns the terminal
volatile sig_atomic_t g_winch = 0;
int g_inFd = -1;
int g_outFd = -1;
int g_wakePipe[2] = {-1, -1};
struct termios g_savedModes;  // the modes the user had before we started
char g_reset[512];            // mouse off, colours off, cursor on, back to the normal screen
size_t g_resetLen = 0;
size_t g_resetModesLen = 0;  // the part before the screen change
bool g_atExitRegistered = false;
TerminalBackend* g_open = nullptr;
// Job control: the modes ncurses runs in, the bytes that take the screen back
// after a stop, and whether a child program has the terminal (then a stop
// and a continue are the child's business and ours leaves it alone).
struct termios g_programModes;
char g_resume[256];  // the alternate screen and mouse reporting again
size_t g_resumeLen = 0;
volatile sig_atomic_t g_childHasTerminal = 0;
volatile sig_atomic_t g_redraw = 0;     // the screen must be drawn whole: it was cleared under us
volatile sig_atomic_t g_continued = 0;  // a SIGCONT came since the last stop began

// Mouse reporting where the terminal description names no way of its own:
// clicks (1000), in the SGR form (1006) when that is the form its kmous names.
constexpr char kClicksOn[] = "\x1b[?1000h";
constexpr char kClicksOff[] = "\x1b[?1000l";
constexpr char kSgrOn[] = "\x1b[?1006h";
constexpr char kSgrOff[] = "\x1b[?1006l";

// Async-signal-safe: puts the terminal back as the user had it.
void RestoreTerminalNow() {
  if (!g_active) return;
  g_active = 0;
  // While a child has the terminal we are on the normal screen already:
  // leaving the alternate one again would put the cursor back over its text.
  WriteFully(g_outFd, g_reset, g_childHasTerminal ? g_resetModesLen : g_resetLen);
  tcsetattr(g_inFd, TCSANOW, &g_savedModes);
}

void OnFatalSignal(int sig) {
  int saved = errno;
  EndRunningChild();  // it goes first, so no program of ours is left at the prompt
  RestoreTerminalNow();
  // SA_RESETHAND put the default action back; the raised signal is delivered
  // once this handler returns (for SIGSEGV and SIGBUS, the fault recurs).
  raise(sig);
  errno = saved;
}

void OnWinch(int) {
  int saved = errno;
  g_winch = 1;
  if (g_wakePipe[1] >= 0) {
    char c = 'w';
    ssize_t ignored = write(g_wakePipe[1], &c, 1);
    (void)ignored;
  }
  errno = saved;
}

void AtExitRestore() { RestoreTerminalNow(); }

void WakeMainLoop() {
  if (g_wakePipe[1] >= 0) {
    char c = 'c';
    ssize_t ignored = write(g_wakePipe[1], &c, 1);
    (void)ignored;
  }
}

void OnStop(int);

// Async-signal-safe: our modes, the alternate screen and mouse reporting again;
// the main loop then draws every cell.
void TakeTerminalBack() {
  tcsetattr(g_inFd, TCSANOW, &g_programModes);
  WriteFully(g_outFd, g_resume, g_resumeLen);
  g_redraw = 1;
  WakeMainLoop();
}

// SIGTSTP (Ctrl-Z): the terminal goes back to the user as if we had ended
// (mouse reporting off above all, or every click would type into the shell
// prompt), then we stop as the default action would.
void OnStop(int) {
  int saved = errno;
  const bool handOver = g_active && !g_childHasTerminal;
  if (handOver) {
    tcgetattr(g_inFd, &g_programModes);
    WriteFully(g_outFd, g_reset, g_resetLen);
    tcsetattr(g_inFd, TCSANOW, &g_savedModes);
  }
  g_continued = 0;
  struct sigaction def = {};
  def.sa_handler = SIG_DFL;
  sigemptyset(&def.sa_mask);
  sigaction(SIGTSTP, &def, nullptr);
  raise(SIGTSTP);  // held until the unblock below, which stops us
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // A process group without a parent shell to continue it is never stopped
  // (the kernel drops the signal): then the terminal is taken back at once.
  if (handOver && !g_continued) TakeTerminalBack();
  // Continued: catch the next stop too.
  struct sigaction again = {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &again, nullptr);
  errno = saved;
}

// SIGCONT: the terminal is ours again (whatever stopped us, SIGTSTP or
// SIGSTOP); the main loop draws every cell anew.
void OnContinue(int) {
  int saved = errno;
  g_continued = 1;
  if (g_active && !g_childHasTerminal) TakeTerminalBack();
  errno = saved;
}

bool ValidCap(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// A capability as the description holds it: for what is read, never sent
// (a key's sequence, the acsc table).
std::string Cap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return ValidCap(s) ? std::string(s) : std::string();
}

// A capability to send, padding applied.
std::string Out(const char* name) { return TerminfoText(tigetstr(const_cast<char*>(name))); }

std::string CursorTo(int row, int col) {
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!ValidCap(cup)) return {};
  return TerminfoText(tiparm(cup, row, col));
}

// ncurses draws on the alternate screen; endwin returns to the normal one,
// where the console's last lines (as many as the screen holds) are written
// again, so they stay in view above whatever comes next.
std::string TranscriptText(const kit::Console* console, bool utf8) {
  std::string text;
  if (!console) return text;
  const auto& lines = console->Transcript();
  size_t from = lines.size() > kit::kRows ? lines.size() - kit::kRows : 0;
  for (size_t i = from; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    for (char c : line) text += kit::Cp437ToText(static_cast<uint8_t>(c), utf8);
    text += "\r\n";
  }
  return text;
}

int SwapRedBlue(int c) { return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2); }

// The VT100 line-drawing character that ncurses' ACS maps onto the
// terminal's own glyph for a CP437 line, shade or block; 0 for none. Double
// lines have no ACS of their own and are drawn single.
char AcsOf(uint8_t ch) {
  struct Group {
    char acs;
    const char* bytes;
  };
  static constexpr Group kGroups[] = {
      {'x', "\xB3\xBA"},
      {'q', "\xC4\xCD"},
      {'l', "\xDA\xC9\xD5\xD6"},
      {'k', "\xBF\xBB\xB7\xB8"},
      {'m', "\xC0\xC8\xD3\xD4"},
      {'j', "\xD9\xBC\xBD\xBE"},
      {'t', "\xC3\xCC\xC6\xC7"},
      {'u', "\xB4\xB9\xB5\xB6"},
      {'v', "\xC1\xCA\xCF\xD0"},
      {'w', "\xC2\xCB\xD1\xD2"},
      {'n', "\xC5\xCE\xD7\xD8"},
      {'a', "\xB0\xB1\xB2"},
      {'0', "\xDB"},
  };
  for (const auto& g : kGroups)
    if (std::strchr(g.bytes, static_cast<char>(ch)) && ch != 0) return g.acs;
  return 0;
}

}  // namespace

TerminalBackend::Style TerminalBackend::StyleOf(uint8_t attr, int colours) {
  int fg = attr & 0x0F;
  int bg = attr >> 4;
  Style s;
  if (colours >= 16) {
    s.fg = SwapRedBlue(fg & 7) | (fg & 8);
    s.bg = SwapRedBlue(bg & 7) | (bg & 8);
  } else if (colours >= 8) {
    s.fg = SwapRedBlue(fg & 7);
    s.bg = SwapRedBlue(bg & 7);
    s.bold = (fg & 8) != 0;
  } else {
    // As on the PC's monochrome adapter: a light background is reverse
    // video, a bright foreground bold, blue on black underlined.
    s.bold = (fg & 8) != 0;
    s.reverse = (bg & 7) != 0;
    s.underline = !s.reverse && (fg & 7) == 1;
  }
  return s;
}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error) {
  return OpenOn(STDIN_FILENO, STDOUT_FILENO, nullptr, error);
}

std::unique_ptr<TerminalBackend> TerminalBackend::OpenOn(int inFd, int outFd, const char* term,
                                                         std::string& error) {
  std::unique_ptr<TerminalBackend> b(new TerminalBackend());
  if (!b->Start(inFd, outFd, term, error)) return nullptr;
  return b;
}

bool TerminalBackend::Start(int inFd, int outFd, const char* term, std::string& error) {
  if (g_open) {
    error = "the terminal is already in use by this program";
    return false;
  }
  // Checked before ncurses starts, which would otherwise draw into a file or a pipe.
  if (!isatty(inFd) || !isatty(outFd)) {
    error = "this program needs a terminal: its input and output are not a terminal";
    return false;
  }
  // A terminal in another codeset cannot show UTF-8: frames go out as its own
  // line drawing and the other glyphs as ASCII. Only the codeset is taken
  // from the locale: the texts are the program's own, numbers are written
  // with a point in any language, and each category more is files read at
  // every start.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!term) term = std::getenv("TERM");
  if (!term || !*term) {
    error = "TERM is not set: the terminal type is unknown";
    return false;
  }
  if (tcgetattr(inFd, &g_savedModes) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  // Copies of the descriptors for ncurses' streams, not handed on to child programs.
  int in = fcntl(inFd, F_DUPFD_CLOEXEC, 0), out = fcntl(outFd, F_DUPFD_CLOEXEC, 0);
  FILE* inFile = in >= 0 ? fdopen(in, "r") : nullptr;
  FILE* outFile = out >= 0 ? fdopen(out, "w") : nullptr;
  if (!inFile || !outFile) {
    if (inFile)
      fclose(inFile);
    else if (in >= 0)
      close(in);
    if (outFile)
      fclose(outFile);
    else if (out >= 0)
      close(out);
    error = "cannot open the terminal";
    return false;
  }
  // Our own handlers replace the ones newterm installs; the user's come back on Close.
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], nullptr, &g_oldActions[i]);
  sigaction(SIGWINCH, nullptr, &g_oldWinch);
  sigaction(SIGTSTP, nullptr, &g_oldStop);
  sigaction(SIGCONT, nullptr, &g_oldContinue);

  SCREEN* sp = newterm(const_cast<char*>(term), outFile, inFile);
  if (!sp) {
    fclose(inFile);
    fclose(outFile);
    error = std::string("unknown terminal type \"") + term + "\" (TERM)";
    return false;
  }
  set_term(sp);
  if (CursorTo(0, 0).empty()) {
    endwin();
    delscreen(sp);
    RemoveSignalHandlers();
    fclose(inFile);
    fclose(outFile);
    error = std::string("the terminal type \"") + term + "\" cannot place the cursor";
    return false;
  }
  screen_ = sp;
  inFile_ = inFile;
  outFile_ = outFile;
  inFd_ = inFd;
  outFd_ = outFd;

  cbreak();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // we decode the raw bytes ourselves
  typeahead(-1);          // a frame is drawn whole, even while keys wait
  set_escdelay(InputDecoder::kEscTimeoutMs);
  if (has_colors() && start_color() == OK) {
    colours_ = COLORS >= 16 ? 16 : COLORS >= 8 ? 8 : 0;
    // Pair 0, the margin around the 80x25 area, in the terminal's own colours.
    use_default_colors();
  }
  FindMouse();
  Place();
  acsc_ = Cap("acsc");
  acsOnText_ = Out("smacs");
  acsOffText_ = Out("rmacs");
  {
    const char* rep = tigetstr(const_cast<char*>("rep"));
    if (ValidCap(rep)) {
      const std::string a = TerminfoText(tiparm(rep, 'A', 5)),
                        b = TerminfoText(tiparm(rep, 'B', 5));
      // Most terminals that answer to xterm-256color repeat only an ASCII
      // character, and some none at all, so in a UTF-8 locale (where ncurses
      // itself never repeats) only xterm, which names itself in
      // XTERM_VERSION, gets the repeat of a glyph of more bytes, and tmux
      // (TMUX, whatever TERM says), which repeats ASCII, that of ASCII.
      // Elsewhere every cell goes out whole: more bytes, never a blank.
      const bool afterGlyph = a.size() > 1 && a[0] == 'A' && b[0] == 'B' &&
                              a.substr(1) == b.substr(1) && a.find('A', 1) == std::string::npos;
      const bool tmux = std::getenv("TMUX") != nullptr;
      const bool xterm = std::getenv("XTERM_VERSION") != nullptr && !tmux;
      repAfterGlyph_ = afterGlyph && xterm;
      repAscii_ = !utf8_ || xterm || tmux;
    }
  }
  // Sends what newterm set up (the alternate screen among it), before any
  // frame of ours goes out by its own write; the cursor starts hidden.
  curs_set(0);
  cursorVisible_ = 0;

  // The reset string of the signal handlers, made now: nothing may be built in a handler.
  // Leaving the alternate screen brings back the cursor where the user had
  // it; without one, the cursor goes below the last row of ours.
  std::string reset = mouseOff_ + Out("sgr0") + Out("cnorm");
  g_resetModesLen = std::min(reset.size(), sizeof g_reset);
  std::string rmcup = Out("rmcup");
  reset += rmcup.empty() ? CursorTo(LINES - 1, 0) + "\r\n" : rmcup;
  g_resetLen = std::min(reset.size(), sizeof g_reset);
  std::memcpy(g_reset, reset.data(), g_resetLen);
  std::string resume = Out("smcup") + mouseOn_;
  g_resumeLen = std::min(resume.size(), sizeof g_resume);
  std::memcpy(g_resume, resume.data(), g_resumeLen);
  tcgetattr(inFd, &g_programModes);
  g_childHasTerminal = 0;
  g_redraw = 0;
  g_inFd = inFd;
  g_outFd = outFd;
  if (g_wakePipe[0] < 0 && pipe(g_wakePipe) == 0) {
    for (int fd : g_wakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  if (!g_atExitRegistered) {
    std::atexit(AtExitRestore);
    g_atExitRegistered = true;
  }
  g_active = 1;
  g_open = this;
  open_ = true;
  InstallSignalHandlers();
  SetMouse(true);
  return true;
}

TerminalBackend::~TerminalBackend() { Close(nullptr); }

void TerminalBackend::InstallSignalHandlers() {
  struct sigaction sa = {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  // A stop or a continue must not come between the terminal's restore and our end.
  sigaddset(&sa.sa_mask, SIGTSTP);
  sigaddset(&sa.sa_mask, SIGCONT);
  sa.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < kSignalCount; ++i) {
    int sig = kSignals[i];
    bool fault =
        sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
    // What our caller ignores (nohup's SIGHUP, SIGINT of a background job) stays ignored.
    if (!fault && g_oldActions[i].sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  struct sigaction wa = {};
  wa.sa_handler = OnWinch;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, nullptr);
  InstallJobControlHandlers();
}

void TerminalBackend::InstallJobControlHandlers() {
  struct sigaction st = {};
  st.sa_handler = OnStop;
  sigemptyset(&st.sa_mask);
  sigaddset(&st.sa_mask, SIGWINCH);
  st.sa_flags = SA_RESTART;
  if (g_oldStop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &st, nullptr);
  struct sigaction co = {};
  co.sa_handler = OnContinue;
  sigemptyset(&co.sa_mask);
  co.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &co, nullptr);
}

void TerminalBackend::RemoveSignalHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_oldActions[i], nullptr);
  sigaction(SIGWINCH, &g_oldWinch, nullptr);
  sigaction(SIGTSTP, &g_oldStop, nullptr);
  sigaction(SIGCONT, &g_oldContinue, nullptr);
}

// After a stop the terminal showed the user's screen: every cell is drawn
// again, and the cursor's visibility is set anew (ncurses still believes in
// the one it set last, which the stop put back to visible).
void TerminalBackend::RedrawAfterContinue() {
  g_redraw = 0;
  CheckSize();
  Invalidate();
  if (TooSmall()) {
    DrawNotice();
  } else if (last_) {
    Draw(*last_);
  }
}

// Only a terminal whose description has a mouse (kmous) gets mouse modes:
// its own switch (the extended XM) where it names one.
void TerminalBackend::FindMouse() {
  mouseOn_.clear();
  mouseOff_.clear();
  std::string kmous = Cap("kmous");
  if (kmous.empty()) return;
  const char* xm = tigetstr(const_cast<char*>("XM"));
  if (ValidCap(xm)) {
    mouseOn_ = TerminfoText(tiparm(xm, 1));
    mouseOff_ = TerminfoText(tiparm(xm, 0));
    if (!mouseOn_.empty()) return;
  }
  const bool sgr = kmous.rfind("\x1b[<", 0) == 0;
  mouseOn_ = std::string(kClicksOn) + (sgr ? kSgrOn : "");
  mouseOff_ = std::string(sgr ? kSgrOff : "") + kClicksOff;
}

// Written straight to the terminal, not through ncurses (putp would go to the
// process's stdout buffer). Mouse modes are not tied to a screen buffer, so
// they need no ordering with what ncurses still holds.
void TerminalBackend::SetMouse(bool on) {
  const std::string& s = on ? mouseOn_ : mouseOff_;
  WriteFully(outFd_, s.data(), s.size());
}

// The 80x25 area sits in the middle of a larger terminal, as DOSBox centres
// its screen; the margin keeps the terminal's default background.
void TerminalBackend::Place() {
  int left = COLS > kit::kCols ? (COLS - kit::kCols) / 2 : 0;
  int top = LINES > kit::kRows ? (LINES - kit::kRows) / 2 : 0;
  if (left != left_ || top != top_) marginDirty_ = true;
  left_ = left;
  top_ = top;
}

bool TerminalBackend::ToScreen(kit::Event& e) const {
  if (!e.IsMouse()) return true;
  e.x -= left_;
  e.y -= top_;
  return kit::Screen::InRange(e.x, e.y);
}

// Read by OnContinue; a stop meanwhile would see half of them.
void TerminalBackend::RememberProgramModes() {
  sigset_t jobs, old;
  sigemptyset(&jobs);
  sigaddset(&jobs, SIGTSTP);
  sigaddset(&jobs, SIGCONT);
  sigprocmask(SIG_BLOCK, &jobs, &old);
  tcgetattr(inFd_, &g_programModes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int64_t TerminalBackend::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TerminalBackend::TooSmall() const { return LINES < kit::kRows || COLS < kit::kCols; }

bool TerminalBackend::CheckSize() {
  g_winch = 0;
  char drain[64];
  while (g_wakePipe[0] >= 0 && read(g_wakePipe[0], drain, sizeof drain) > 0) {
  }
  struct winsize ws = {};
  if (ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
    marginDirty_ = true;
    Place();
    Invalidate();
    return true;
  }
  return false;
}

// The frame's bytes are composed here and sent in one write: ncurses keeps
// the terminal's modes and the screen change, but its own update sends a
// frame in many writes and never repeats a glyph outside ASCII (the shaded
// background is most of a frame). Only the cells that changed go out.
void TerminalBackend::Draw(const kit::Screen& screen) {
  std::string out;
  if (marginDirty_) {
    // The margin around the 80x25 area in the terminal's own colours.
    out += Out("sgr0") + Out("clear");
    marginDirty_ = false;
    shownValid_ = false;
    styleKnown_ = false;
    acsOn_ = kAcsUnknown;
  }
  // A terminal that scrolls when its last cell is written (automatic margins
  // without the xterm-style deferred wrap) keeps that one cell blank.
  const bool lastCellScrolls = tigetflag(const_cast<char*>("am")) > 0 &&
                               tigetflag(const_cast<char*>("xenl")) <= 0 &&
                               top_ + kit::kRows == LINES && left_ + kit::kCols == COLS;
  for (int y = 1; y <= kit::kRows; ++y) {
    int at = -1;  // the column (from 1) the terminal's cursor is at on this row; -1 unknown
    for (int x = 1; x <= kit::kCols;) {
      const kit::Cell& cell = screen.At(x, y);
      kit::Cell& shown = shown_[(y - 1) * kit::kCols + (x - 1)];
      if (shownValid_ && shown == cell) {
        ++x;
        continue;
      }
      if (lastCellScrolls && y == kit::kRows && x == kit::kCols) {
        shown = cell;
        break;
      }
      // The run of changed cells of this one glyph and attribute.
      int run = 1;
      while (x + run <= kit::kCols &&
             !(lastCellScrolls && y == kit::kRows && x + run == kit::kCols)) {
        const kit::Cell& next = screen.At(x + run, y);
        if (next.ch != cell.ch || next.attr != cell.attr) break;
        if (shownValid_ && shown_[(y - 1) * kit::kCols + (x + run - 1)] == next) break;
        ++run;
      }
      for (int i = 0; i < run; ++i) shown_[(y - 1) * kit::kCols + (x + i - 1)] = cell;
      if (at != x) out += CursorTo(top_ + y - 1, left_ + x - 1);
      StyleText(cell.attr, out);
      GlyphRun(cell.ch, run, out);
      stats_.cellsWritten += run;
      x += run;
      // After the last column the cursor waits to wrap: its place is not to be counted on.
      at = x <= kit::kCols ? x : -1;
    }
  }
  shownValid_ = true;
  bool visible = screen.Shape() == kit::CursorShape::kUnderline &&
                 kit::Screen::InRange(screen.CursorX(), screen.CursorY());
  if (visible) out += CursorTo(top_ + screen.CursorY() - 1, left_ + screen.CursorX() - 1);
  if (static_cast<int>(visible) != cursorVisible_) {
    out += Out(visible ? "cnorm" : "civis");
    cursorVisible_ = visible;
  }
  SendFrame(out);
}

// The escape sequences that take the terminal from the attribute it has to
// `attr`: only the colours that change, or all from plain (sgr0) where an
// attribute has to go off.
void TerminalBackend::StyleText(uint8_t attr, std::string& out) {
  const Style st = StyleOf(attr, colours_);
  const bool fromPlain = !styleKnown_ || (style_.bold && !st.bold) ||
                         (style_.reverse && !st.reverse) || (style_.underline && !st.underline);
  if (!fromPlain && st == style_) return;
  if (fromPlain) {
    out += AttrText(attr);
    // sgr0 may or may not end the line-drawing set.
    if (acsOn_ != kAcsOff) acsOn_ = kAcsUnknown;
  } else {
    if (st.bold && !style_.bold) out += Out("bold");
    if (st.reverse && !style_.reverse) out += Out("rev");
    if (st.underline && !style_.underline) out += Out("smul");
    const char* setaf = tigetstr(const_cast<char*>("setaf"));
    const char* setab = tigetstr(const_cast<char*>("setab"));
    if (st.fg != style_.fg && st.fg >= 0 && ValidCap(setaf))
      out += TerminfoText(tiparm(setaf, st.fg));
    if (st.bg != style_.bg && st.bg >= 0 && ValidCap(setab))
      out += TerminfoText(tiparm(setab, st.bg));
  }
  style_ = st;
  styleKnown_ = true;
}

// `count` cells of one glyph: as UTF-8, or outside UTF-8 as the terminal's
// line drawing (between smacs and rmacs) or ASCII; through the terminal's
// repeat (rep) where it has one and that is shorter.
void TerminalBackend::GlyphRun(uint8_t ch, int count, std::string& out) {
  std::string glyph;
  bool acs = false;
  if (utf8_) {
    glyph = kit::Cp437ToUtf8(ch);
  } else if (char a = AcsOf(ch)) {
    for (size_t i = 0; i + 1 < acsc_.size(); i += 2) {
      if (acsc_[i] == a) {
        glyph = std::string(1, acsc_[i + 1]);
        acs = true;
        break;
      }
    }
  }
  if (glyph.empty()) glyph = std::string(1, kit::Cp437ToAscii(ch));
  if (!utf8_) {
    const int want = acs ? kAcsOnState : kAcsOff;
    if (acsOn_ != want) {
      out += acs ? acsOnText_ : acsOffText_;
      acsOn_ = want;
    }
  }
  const char* rep = tigetstr(const_cast<char*>("rep"));
  if (count >= 2 && ValidCap(rep)) {
    std::string repeated;
    if (glyph.size() == 1 && repAscii_) {
      repeated = TerminfoText(tiparm(rep, static_cast<unsigned char>(glyph[0]), count));
    } else if (repAfterGlyph_) {
      // The terminal repeats the last glyph shown, whatever its bytes: the
      // glyph once, then the repeat's own sequence for the rest.
      repeated = glyph + TerminfoText(tiparm(rep, 'A', count)).substr(1);
    }
    if (!repeated.empty() && repeated.size() < glyph.size() * static_cast<size_t>(count)) {
      out += repeated;
      return;
    }
  }
  for (int i = 0; i < count; ++i) out += glyph;
}

// One write for the frame (a pty or a slow line may take it in parts).
void TerminalBackend::SendFrame(const std::string& out) {
  ++stats_.flushes;
  if (out.empty()) return;
  ++stats_.writes;
  const char* p = out.data();
  size_t n = out.size();
  while (n > 0) {
    ssize_t w = write(outFd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
    if (n > 0) ++stats_.writes;
  }
}

void TerminalBackend::DrawNotice() {
  const std::string lines[] = {
      "The terminal is too small.",
      "This program needs 80 columns and 25 rows;",
      "this terminal has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) +
          " rows.",
      "Please make the window larger.",
  };
  std::string out = Out("sgr0") + Out("clear");
  if (!utf8_) out += acsOffText_;
  int row = 0;
  for (const auto& l : lines) {
    if (row >= LINES) break;
    out += CursorTo(row++, 0) + l.substr(0, static_cast<size_t>(std::max(0, COLS)));
  }
  if (cursorVisible_ != 0) out += Out("civis");
  cursorVisible_ = 0;
  styleKnown_ = false;
  acsOn_ = utf8_ ? kAcsUnknown : kAcsOff;
  shownValid_ = false;
  marginDirty_ = true;
  SendFrame(out);
}

void TerminalBackend::Present(const kit::Screen& screen) {
  if (!open_ || suspended_) return;
  ++stats_.presents;
  if (!last_)
    last_ = std::make_unique<kit::Screen>(screen);
  else
    *last_ = screen;
  if (g_winch) CheckSize();
  if (TooSmall())
    DrawNotice();
  else
    Draw(screen);
}

void TerminalBackend::Invalidate() {
  shownValid_ = false;
  cursorVisible_ = -1;
  if (open_) clearok(curscr, TRUE);
}

kit::Event TerminalBackend::NextEvent(int timeoutMs) {
  if (!open_) return kit::Key(kit::key::kEsc);
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (g_redraw && !suspended_) RedrawAfterContinue();
    if (g_winch && CheckSize()) {
      if (TooSmall()) {
        DrawNotice();
      } else {
        if (last_) Draw(*last_);
        return {kit::Event::Type::kResize};
      }
    }
    if (TooSmall()) {
      // Keys typed at the notice would act on a screen nobody sees.
      while (decoder_.HasEvent()) decoder_.Pop();
    } else {
      // Mouse cells count from the 80x25 area; a click in the margin hits nothing.
      bool got = false;
      kit::Event e;
      while (!got && decoder_.HasEvent()) {
        e = decoder_.Pop();
        got = ToScreen(e);
      }
      if (got) return e;
    }

    // Even with no time left, input that is already there is read once.
    int64_t now = NowMs();
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - now));
    int settle = decoder_.MsUntilTimeout(now);
    if (settle >= 0 && (wait < 0 || settle < wait)) wait = settle;

    struct pollfd fds[2] = {{inFd_, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    int n = poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    now = NowMs();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[512];
      ssize_t got = read(inFd_, buf, sizeof buf);
      if (got > 0) {
        inputClosedCount_ = 0;
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(got)), now);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone. Esc unwinds the screens so the program can end
        // in order; one that keeps asking is ended as a hang-up would end it.
        if (++inputClosedCount_ > 100) raise(SIGHUP);
        return kit::Key(kit::key::kEsc);
      }
    }
    decoder_.Tick(now);
    if (deadline >= 0 && now >= deadline && !decoder_.HasEvent() && !g_winch) return {};
  }
}

void TerminalBackend::Delay(int ms) {
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  while (ms > 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The escape sequence that gives the terminal's own output a PC attribute,
// from plain (sgr0) up, as Draw shows the same attribute through ncurses.
std::string TerminalBackend::AttrText(uint8_t attr) const {
  Style st = StyleOf(attr, colours_);
  std::string out = Out("sgr0");
  if (st.bold) out += Out("bold");
  if (st.reverse) out += Out("rev");
  if (st.underline) out += Out("smul");
  const char* setaf = tigetstr(const_cast<char*>("setaf"));
  const char* setab = tigetstr(const_cast<char*>("setab"));
  if (st.fg >= 0 && ValidCap(setaf)) {
    out += TerminfoText(tiparm(setaf, st.fg));
  }
  if (st.bg >= 0 && ValidCap(setab)) {
    out += TerminfoText(tiparm(setab, st.bg));
  }
  return out;
}

// What a child program finds on the normal screen: the screen as the kit last
// presented it, every cell in its colours and glyphs and where Draw puts it
// (the title bar, the yellow "About to show" notice, the status line), and
// the cursor where the console left it, in the console's colours, so that a
// text player writes on below the notice as it did on DOS. Without a
// presented screen, or in a terminal too small for it, the console's last
// lines stand in.
std::string TerminalBackend::HandOverText(const kit::Console* console) const {
  if (!last_ || TooSmall()) return TranscriptText(console, utf8_);
  const kit::Screen& screen = *last_;
  // Outside UTF-8, lines and shades go out as the terminal's own line drawing
  // (its acsc pairs between smacs and rmacs), the rest as ASCII, as in Draw.
  const std::string acsc = Cap("acsc"), acsOn = Out("smacs"), acsOff = Out("rmacs");
  auto glyph = [&](uint8_t ch) {
    if (utf8_) return kit::Cp437ToUtf8(ch);
    if (char acs = AcsOf(ch)) {
      for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        if (acsc[i] == acs) return acsOn + acsc[i + 1] + acsOff;
      }
    }
    return std::string(1, kit::Cp437ToAscii(ch));
  };
  // A terminal that scrolls when its last cell is written (automatic margins
  // without the xterm-style deferred wrap) keeps that one cell blank.
  const bool lastCellScrolls = tigetflag(const_cast<char*>("am")) > 0 &&
                               tigetflag(const_cast<char*>("xenl")) <= 0 &&
                               top_ + kit::kRows == LINES && left_ + kit::kCols == COLS;
  std::string out = Out("clear");
  int attr = -1;
  for (int y = 1; y <= kit::kRows; ++y) {
    out += CursorTo(top_ + y - 1, left_);
    for (int x = 1; x <= kit::kCols; ++x) {
      if (lastCellScrolls && y == kit::kRows && x == kit::kCols) break;
      const kit::Cell& cell = screen.At(x, y);
      if (cell.attr != attr) {
        attr = cell.attr;
        out += AttrText(cell.attr);
      }
      out += glyph(cell.ch);
    }
  }
  out += console ? AttrText(console->Attr()) : Out("sgr0");
  const int cx = console ? console->X() : screen.CursorX();
  const int cy = console ? console->Y() : screen.CursorY();
  if (kit::Screen::InRange(cx, cy)) out += CursorTo(top_ + cy - 1, left_ + cx - 1);
  return out;
}

void TerminalBackend::Suspend(const kit::Console* console) {
  if (!open_ || suspended_) return;
  SetMouse(false);
  def_prog_mode();
  LeaveScreen();
  endwin();
  std::string text = HandOverText(console);
  WriteFully(outFd_, text.data(), text.size());
  handedOver_ = true;
  suspended_ = true;
  g_childHasTerminal = 1;
}

void TerminalBackend::Resume() {
  if (!open_ || !suspended_) return;
  reset_prog_mode();
  RememberProgramModes();
  g_childHasTerminal = 0;
  suspended_ = false;
  Invalidate();
  // ncurses takes the alternate screen back at its own update.
  doupdate();
  curs_set(0);
  cursorVisible_ = 0;
  SetMouse(true);
  CheckSize();
  Invalidate();
}

// Frames go out by our own write, so ncurses does not know where they left
// the cursor: it is put on the last row, where endwin puts it (by a move
// from the place ncurses last knew, which may be relative). endwin then sets
// the attributes plain and the cursor visible.
void TerminalBackend::LeaveScreen() {
  const std::string to =
      Out("sgr0") + (utf8_ ? std::string() : acsOffText_) + CursorTo(LINES - 1, 0);
  WriteFully(outFd_, to.data(), to.size());
  styleKnown_ = false;
  acsOn_ = kAcsUnknown;
}

void TerminalBackend::Close(const kit::Console* console, Leave leave) {
  if (!open_) return;
  std::string after = TranscriptText(console, utf8_);
  // A screen handed to a child program is still on the normal screen: the
  // last lines start from a clear screen, as after the shell's own ClrScr.
  if ((handedOver_ || leave == Leave::kLinesOnClearScreen) && !after.empty())
    after = Out("clear") + after;
  if (leave == Leave::kScreen) after = HandOverText(console) + Out("sgr0");
  if (!suspended_) {
    SetMouse(false);
    LeaveScreen();
    endwin();
  }
  if (!after.empty()) WriteFully(outFd_, after.data(), after.size());
  g_active = 0;
  tcsetattr(inFd_, TCSANOW, &g_savedModes);
  RemoveSignalHandlers();
  delscreen(static_cast<SCREEN*>(screen_));
  fclose(static_cast<FILE*>(inFile_));
  fclose(static_cast<FILE*>(outFile_));
  screen_ = inFile_ = outFile_ = nullptr;
  open_ = false;
  g_open = nullptr;
}

}  // namespace host
