// The player's picture on the process's own terminal, drawn by PictureCells.
//
// The picture goes on the alternate screen with the cursor hidden; the
// terminal's modes, cursor and normal screen are put back on Close, at exit
// and on SIGINT, SIGTERM, SIGHUP and SIGQUIT. Kitty graphics or sixels are
// used where the terminal says it has them (asked with an escape sequence
// at the start; inside tmux, which keeps a kitty query as the pane's title,
// only sixels are asked for), else symbols in the most colours the terminal has; ASCII
// when the locale is not UTF-8, and without colour on a terminal that has
// none. FLIKPLAY_GRAPHICS (kitty, sixel, truecolor, 256, 16, ascii, mono)
// chooses instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/picture_cells.h"

namespace host {

enum class ViewKey { None, Key, Escape };

class TerminalPicture {
 public:
  // nullptr when standard input or output is not a terminal; `error` says why.
  static std::unique_ptr<TerminalPicture> Open(std::string& error);
  ~TerminalPicture();
  TerminalPicture(const TerminalPicture&) = delete;
  TerminalPicture& operator=(const TerminalPicture&) = delete;

  // Draws the picture (RGB, top row first), fitted to the terminal's size
  // as it is now.
  void Show(const uint8_t* rgb, int width, int height);
  // Waits up to `ms` (less than 0: for ever) for a key. Esc alone and Ctrl-C are Escape;
  // the bytes of any other key, arrows and function keys included, are one Key.
  // A terminal resized meanwhile gets the last picture again, fitted anew.
  ViewKey Poll(int ms);
  // The key the last Poll answered Key for, as a DOS program reads it: its
  // code (CP437 for text), or 256 + the PC scan code for an arrow, a
  // function key and the like; -1 for a sequence of no known key.
  int key() const { return key_; }
  // Puts the terminal back; Show and Poll do nothing after it.
  void Close();

  CellMode mode() const { return mode_; }
  size_t lastFrameBytes() const { return lastBytes_; }

 private:
  TerminalPicture() = default;
  CellMode mode_ = CellMode::TrueColor;
  std::unique_ptr<PictureCells> cells_;
  std::vector<uint8_t> last_;  // the last picture shown, for a resize
  int lastWidth_ = 0, lastHeight_ = 0;
  int termCols_ = 0, termRows_ = 0;
  size_t lastBytes_ = 0;
  int key_ = -1;
  bool open_ = false;
};

// The mode for a terminal from what it answered and its settings: `answer`
// holds the bytes it sent back to the probe, `term` and `colorterm` the
// environment's TERM and COLORTERM, `colors` its terminfo colour count (-1
// unknown), `utf8` whether the locale is UTF-8, `choice` FLIKPLAY_GRAPHICS.
CellMode ChooseCellMode(const std::string& answer, const std::string& term,
                        const std::string& colorterm, int colors, bool utf8,
                        const std::string& choice);

}  // namespace host
