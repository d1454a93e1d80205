// Pictures as terminal output: block symbols in true colour, 256 or 16
// colours (block_symbols.h), or through libchafa ASCII symbols and the kitty
// and sixel image protocols.
//
// In the symbol modes only the cells that changed since the last frame are
// sent, each run of them behind one cursor move, colours only when they
// change; a picture that moves a little costs little.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/block_symbols.h"

namespace host {

enum class CellMode {
  Kitty,      // kitty graphics protocol
  Sixel,      // DEC sixels
  TrueColor,  // symbols, 24-bit colour
  Colors256,  // symbols, xterm's 256 colours
  Colors16,   // symbols, the 16 ANSI colours
  Ascii,      // ASCII symbols in 16 colours (a locale that is not UTF-8)
  Mono,       // ASCII symbols, no colour at all
};

const char* CellModeName(CellMode mode);

class PictureCells {
 public:
  // A picture area of `cols` x `rows` cells whose top left is at the
  // terminal's (left, top), counted from 0. `cellWidth`, `cellHeight`: the
  // size of a cell in pixels, for the image protocols.
  PictureCells(CellMode mode, int cols, int rows, int left, int top, int cellWidth = 10,
               int cellHeight = 20);
  ~PictureCells();
  PictureCells(const PictureCells&) = delete;
  PictureCells& operator=(const PictureCells&) = delete;

  // The bytes that bring the terminal from the last frame to this one (RGB,
  // top row first). The first frame, and the first after Invalidate, send
  // every cell.
  std::string Frame(const uint8_t* rgb, int width, int height);
  void Invalidate();

  CellMode mode() const { return mode_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // One cell as computed: its symbol and colours (RGB in true
  // colour, else a palette index; -1 the terminal's default).
  struct Cell {
    uint32_t ch = 0;
    int fg = -2, bg = -2;  // -2: never sent
    bool operator==(const Cell&) const = default;
  };
  // The cells of the last frame, row by row: what the terminal shows now.
  const std::vector<Cell>& cells() const { return shown_; }

 private:
  static constexpr int kKeep = -4, kUnknown = -3;
  std::string Sgr(int fg, int bg) const;
  // Appends what brings the terminal from `shown_` to `symbols_`.
  std::string& Changes(std::string& out);

  CellMode mode_;
  int cols_, rows_, left_, top_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Cell> shown_;  // what the terminal shows now
  std::vector<uint8_t> rgba_;
  std::vector<SymbolCell> symbols_;
};

// The picture area for a 4:3 screen in a terminal of `cols` x `rows`, with
// cells twice as tall as wide: as large as fits, centred.
void FitPicture(int termCols, int termRows, int& cols, int& rows, int& left, int& top);

}  // namespace host
