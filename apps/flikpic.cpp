// flikpic: the title picture (FLIKPIC.EXE), shown by the shell at start
// until a key is pressed. It draws on the terminal's alternate screen and
// leaves the terminal as it found it: modes, cursor and the screen beneath.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "gl/ansi.h"
#include "gl/picture.h"

namespace {

termios savedModes;
bool modesSaved = false;

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l";

void WriteAll(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(1, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

void Restore() {
  WriteAll(kLeave);
  if (modesSaved) ::tcsetattr(0, TCSANOW, &savedModes);
}

void OnSignal(int sig) {
  Restore();  // write() and tcsetattr() are async-signal-safe
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Block letters, 5 columns by 5 rows, '#' for a full block.
const char* Glyph(char c) {
  // clang-format off
  switch (c) {
    case 'F': return "#####" "#    " "#### " "#    " "#    ";
    case 'L': return "#    " "#    " "#    " "#    " "#####";
    case 'I': return " ### " "  #  " "  #  " "  #  " " ### ";
    case 'K': return "#   #" "#  # " "###  " "#  # " "#   #";
    case 'D': return "#### " "#   #" "#   #" "#   #" "#### ";
    case 'E': return "#####" "#    " "#### " "#    " "#####";
    case 'C': return " ####" "#    " "#    " "#    " " ####";
    default: return "                         ";
  }
  // clang-format on
}

void Centre(gl::Picture& p, int y, std::string_view text, uint8_t attr) {
  gl::PutText(p, (p.width - static_cast<int>(text.size())) / 2, y, text, attr);
}

gl::Picture TitlePicture() {
  gl::Picture p = gl::BlankPicture(80, 25, 0x1F);
  // A strip of film along the top and the bottom.
  for (int y : {1, 23}) {
    for (int x = 0; x < 80; ++x) {
      p.At(x, y - 1) = {0xDC, 0x08};
      p.At(x, y) = {static_cast<uint8_t>(x % 4 < 2 ? 0xDB : ' '), 0x07};
      p.At(x, y + 1) = {0xDF, 0x08};
    }
  }
  const std::string_view word = "FLIKDECK";
  const int left = (80 - static_cast<int>(word.size()) * 7 + 2) / 2;
  for (size_t i = 0; i < word.size(); ++i) {
    const char* g = Glyph(word[i]);
    uint8_t colour = i < 4 ? 0x1E : 0x1B;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        if (g[y * 5 + x] != '#') continue;
        int px = left + static_cast<int>(i) * 7 + x;
        p.At(px, 6 + y) = {0xDB, colour};
        if (p.At(px + 1, 7 + y).ch == ' ') p.At(px + 1, 7 + y) = {0xB0, 0x10};  // shadow
      }
    }
  }
  Centre(p, 14, "The GRASP animation deck", 0x1F);
  Centre(p, 16, "List, tag, view and delete .GL and .EXE animations", 0x17);
  Centre(p, 17, "in Memory Economy Mode or in Speed Mode", 0x17);
  Centre(p, 20, "Press any key", 0x1E);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Usage: flikpic\n"
                 "The title picture of FlikDeck (FLIKPIC.EXE): draws the title screen in the\n"
                 "terminal until a key is pressed, then leaves the terminal as it found it.\n"
                 "Without a terminal it ends at once. Its exit code is always 0.\n";
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "flikpic (FlikDeck) 2.1\n";
    return 0;
  }
  if (!::isatty(0) || !::isatty(1) || ::tcgetattr(0, &savedModes) != 0) return 0;
  modesSaved = true;

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);

  termios raw = savedModes;
  // ISIG off as well: Ctrl-C is a key like any other here.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);

  gl::Picture title = TitlePicture();
  std::string out(kEnter);
  for (int y = 0; y < title.height; ++y)
    out += "\x1b[" + std::to_string(y + 1) + ";1H" + gl::AnsiRow(title, y);
  WriteAll(out);

  char c;
  ssize_t n;
  do {
    n = ::read(0, &c, 1);
  } while (n < 0 && errno == EINTR);
  // The rest of a multi-byte key must not reach the shell as keys of its own.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;
  ::tcsetattr(0, TCSANOW, &raw);
  char rest[64];
  while (::read(0, rest, sizeof rest) > 0) {
  }
  Restore();
  return 0;
}
