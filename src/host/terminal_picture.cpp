#include "host/terminal_picture.h"

#include "host/chafa_api.h"
#include "host/input_decoder.h"

#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/write_fully.h"

namespace host {
namespace {

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";
// A kitty graphics query (a 1x1 image, answered "OK" by a terminal that has
// the protocol), then Primary Device Attributes, which every terminal
// answers: its answer ends the wait, and a 4 among its numbers means sixels.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kAttributes = "\x1b[c";
constexpr int kProbeMs = 300;
constexpr int kEscapeMs = 40;  // bytes closer than this behind Esc belong to one key

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_old[4];
termios g_saved;
bool g_active = false;

void WriteAll(std::string_view s) { WriteFully(STDOUT_FILENO, s); }

void RestoreTerminal() {
  if (!g_active) return;
  g_active = false;
  WriteAll(kLeave);
  ::tcsetattr(0, TCSANOW, &g_saved);
}

void OnSignal(int sig) {
  RestoreTerminal();  // write() and tcsetattr() are async-signal-safe
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

bool ReadableWithin(int ms) {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool InsideTmux() {
  const char* tmux = std::getenv("TMUX");
  return tmux && *tmux;
}

int TerminfoColours() {
  int err = 0;
  if (setupterm(nullptr, 1, &err) != OK) return -1;
  int colours = tigetnum(const_cast<char*>("colors"));  // -1: the entry has no colours
  if (colours < 0) colours = 0;
  del_curterm(cur_term);
  cur_term = nullptr;
  return colours;
}

}  // namespace

CellMode ChooseCellMode(const std::string& answer, const std::string& term,
                        const std::string& colorterm, int colors, bool utf8,
                        const std::string& choice) {
  static const std::pair<const char*, CellMode> named[] = {
      {"kitty", CellMode::Kitty},   {"sixel", CellMode::Sixel}, {"truecolor", CellMode::TrueColor},
      {"256", CellMode::Colors256}, {"16", CellMode::Colors16}, {"ascii", CellMode::Ascii},
      {"mono", CellMode::Mono},
  };
  for (auto [name, mode] : named)
    if (choice == name) return mode;
  const bool noColour = term.empty() || term == "dumb" || (colors >= 0 && colors < 8);
  if (noColour) return CellMode::Mono;
  if (answer.find("\x1b_Gi=31;OK") != std::string::npos) return CellMode::Kitty;
  // The device attributes: ESC [ ? n ; n ; ... c
  if (size_t da = answer.find("\x1b[?"); da != std::string::npos) {
    size_t end = answer.find('c', da);
    std::string params = answer.substr(da + 3, end == std::string::npos ? end : end - da - 3);
    params = ";" + params + ";";
    if (params.find(";4;") != std::string::npos) return CellMode::Sixel;
  }
  if (!utf8) return CellMode::Ascii;
  if (colorterm == "truecolor" || colorterm == "24bit") return CellMode::TrueColor;
  if (colors >= 256 || term.find("256color") != std::string::npos) return CellMode::Colors256;
  return CellMode::Colors16;
}

std::unique_ptr<TerminalPicture> TerminalPicture::Open(std::string& error) {
  if (!::isatty(0) || !::isatty(1)) {
    error = "standard input and output are not a terminal";
    return nullptr;
  }
  if (g_active) {
    error = "the terminal is already in use";
    return nullptr;
  }
  std::unique_ptr<TerminalPicture> t(new TerminalPicture);
  if (::tcgetattr(0, &g_saved) != 0) {
    error = "the terminal's modes cannot be read";
    return nullptr;
  }
  termios raw = g_saved;
  // ISIG off: Ctrl-C ends the show as Esc does (Poll), and Ctrl-Z cannot
  // stop the player with the terminal still in its raw modes.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN | ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_active = true;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  for (size_t i = 0; i < 4; ++i) sigaction(kSignals[i], &sa, &g_old[i]);
  std::atexit(RestoreTerminal);
  ::tcsetattr(0, TCSANOW, &raw);

  std::string choice = Env("FLIKPLAY_GRAPHICS"), answer;
  int colours = TerminfoColours();
  if (choice.empty()) {
    // tmux answers for the terminal itself and has no kitty graphics of its
    // own: it takes the query for a title and keeps it as the pane's title
    // after the player ends. Inside it only the attributes are asked.
    if (!InsideTmux()) WriteAll(kKittyQuery);
    WriteAll(kAttributes);
    char buf[256];
    while (answer.find('c', answer.find("\x1b[?")) == std::string::npos && answer.size() < 4096 &&
           ReadableWithin(kProbeMs)) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  t->mode_ = ChooseCellMode(answer, Env("TERM"), Env("COLORTERM"), colours, utf8, choice);
  // Images are chafa's: without it such a terminal gets symbols.
  if ((t->mode_ == CellMode::Kitty || t->mode_ == CellMode::Sixel) && chafa::Load() == nullptr)
    t->mode_ = utf8 ? CellMode::TrueColor : CellMode::Ascii;
  WriteAll(kEnter);
  t->open_ = true;
  return t;
}

TerminalPicture::~TerminalPicture() { Close(); }

void TerminalPicture::Close() {
  if (!open_) return;
  open_ = false;
  RestoreTerminal();
  for (size_t i = 0; i < 4; ++i) sigaction(kSignals[i], &g_old[i], nullptr);
}

namespace {

bool TerminalSize(int& cols, int& rows) {
  winsize ws{};
  if (::ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

}  // namespace

void TerminalPicture::Show(const uint8_t* rgb, int width, int height) {
  if (!open_) return;
  if (rgb != last_.data()) last_.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
  lastWidth_ = width;
  lastHeight_ = height;
  winsize ws{};
  int cols = 80, rows = 24, cw = 10, ch = 20;
  if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cw = std::max(1, ws.ws_xpixel / cols);
      ch = std::max(1, ws.ws_ypixel / rows);
    }
  }
  std::string out;
  if (!cells_ || cols != termCols_ || rows != termRows_) {
    // A new size: a new picture area on a cleared screen.
    termCols_ = cols;
    termRows_ = rows;
    int pc, pr, left, top;
    FitPicture(cols, rows, pc, pr, left, top);
    cells_ = std::make_unique<PictureCells>(mode_, pc, pr, left, top, cw, ch);
    out = "\x1b[0m\x1b[2J";
  }
  out += cells_->Frame(rgb, width, height);
  lastBytes_ = out.size();
  WriteAll(out);
}

ViewKey TerminalPicture::Poll(int ms) {
  if (!open_) return ViewKey::None;
  constexpr int kSizeCheckMs = 100;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    int left = ms < 0 ? kSizeCheckMs
                      : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             end - std::chrono::steady_clock::now())
                                             .count());
    if (ReadableWithin(std::clamp(left, 0, kSizeCheckMs))) break;
    int cols, rows;
    if (cells_ && TerminalSize(cols, rows) && (cols != termCols_ || rows != termRows_))
      Show(last_.data(), lastWidth_, lastHeight_);
    if (ms >= 0 && left <= kSizeCheckMs) return ViewKey::None;
  }
  unsigned char c = 0;
  if (::read(0, &c, 1) != 1) return ViewKey::Escape;  // the terminal went away
  bool more = ReadableWithin(kEscapeMs);
  // The rest of a key's sequence must not count as further keys.
  std::string bytes(1, static_cast<char>(c));
  while (ReadableWithin(c == 0x1B ? kEscapeMs : 0)) {
    char rest[64];
    ssize_t n = ::read(0, rest, sizeof rest);
    if (n <= 0) break;
    if (bytes.size() < 256) bytes.append(rest, static_cast<size_t>(n));
  }
  if (c == 0x03) return ViewKey::Escape;  // Ctrl-C
  if (c == 0x1B && !more) return ViewKey::Escape;
  // The first key of the bytes, read as the shell's keys are.
  InputDecoder decode;
  decode.Feed(bytes, 0);
  decode.Tick(1000);
  kit::Event e = decode.Pop();
  key_ = e.type == kit::Event::Type::kKey ? e.key : -1;
  return ViewKey::Key;
}

}  // namespace host
