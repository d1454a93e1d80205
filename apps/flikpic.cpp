// flikpic: the title picture (FLIKPIC.EXE), shown by the shell at start
// until a key is pressed. It draws through the terminal backend, so the
// picture sits in the middle of a larger terminal, a smaller one gets the
// shell's "too small" notice, and a terminal without UTF-8 or colours gets
// line drawing, ASCII and reverse video. It draws on the terminal's alternate
// screen and leaves the terminal as it found it: modes, cursor and the
// screen beneath.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "gl/picture.h"
#include "host/terminal_backend.h"
#include "kit/screen.h"

namespace {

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


const cli::Program kFlikpic{
    "flikpic",
    {},
    "The title picture of FlikDeck (FLIKPIC.EXE): draws the title screen in the\n"
    "middle of the terminal until a key is pressed, then leaves the terminal as it\n"
    "found it. A terminal smaller than 80x25 shows a notice until it is made\n"
    "larger. Without a terminal it ends at once.",
    {},
    "",
    "",
    0,
    "Exit status: 0, shown or not, as the shell does not read it; 2 for a wrong\n"
    "command line."};

}  // namespace

int main(int argc, char** argv) {
  cli::Parsed args;
  if (int code = cli::Parse(kFlikpic, argc, argv, args, std::cout, std::cerr); code != cli::kGoOn)
    return code;
  std::string error;
  auto terminal = host::TerminalBackend::Open(error);
  if (!terminal) return 0;  // nothing to show it on: the shell goes on
  // Ctrl-C is a key like any other here.
  termios modes;
  if (::tcgetattr(0, &modes) == 0) {
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    ::tcsetattr(0, TCSANOW, &modes);
  }

  const gl::Picture title = TitlePicture();
  kit::Screen screen;
  for (int y = 0; y < title.height && y < kit::kRows; ++y)
    for (int x = 0; x < title.width && x < kit::kCols; ++x)
      screen.At(x + 1, y + 1) = {title.At(x, y).ch, title.At(x, y).attr};
  screen.SetCursorShape(kit::CursorShape::kHidden);
  terminal->Present(screen);
  // A resize redraws (or shows the notice) inside NextEvent; clicks are no keys.
  while (terminal->NextEvent().type != kit::Event::Type::kKey) {
  }
  // The rest of a key that arrived in pieces must not reach the shell as keys of its own.
  while (terminal->NextEvent(60).type != kit::Event::Type::kNone) {
  }
  terminal->Close();
  return 0;
}
