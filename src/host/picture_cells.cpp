#include "host/picture_cells.h"

#include <algorithm>

#include "host/chafa_api.h"

namespace host {
namespace {

void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void PutMove(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

const char* CellModeName(CellMode mode) {
  switch (mode) {
    case CellMode::Kitty:
      return "kitty graphics";
    case CellMode::Sixel:
      return "sixels";
    case CellMode::TrueColor:
      return "symbols in true colour";
    case CellMode::Colors256:
      return "symbols in 256 colours";
    case CellMode::Colors16:
      return "symbols in 16 colours";
    case CellMode::Ascii:
      return "ASCII in 16 colours";
    case CellMode::Mono:
      return "ASCII without colour";
  }
  return "";
}

void FitPicture(int termCols, int termRows, int& cols, int& rows, int& left, int& top) {
  // 4:3 with cells of 1:2: rows = cols * 3 / 8.
  cols = std::max(1, std::min(termCols, termRows * 8 / 3));
  rows = std::max(1, std::min(termRows, (cols * 3 + 4) / 8));
  left = std::max(0, (termCols - cols) / 2);
  top = std::max(0, (termRows - rows) / 2);
}

struct PictureCells::Impl {
  const chafa::Api* api = nullptr;  // null for our own symbols, or when chafa is not installed
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaTermInfo* term = nullptr;  // only for the image protocols
};

namespace {

// The modes whose cells are block symbols of our own; chafa draws the rest.
bool OwnSymbols(CellMode mode) {
  return mode == CellMode::TrueColor || mode == CellMode::Colors256 || mode == CellMode::Colors16;
}

}  // namespace

PictureCells::PictureCells(CellMode mode, int cols, int rows, int left, int top, int cellWidth,
                           int cellHeight)
    : mode_(mode), cols_(cols), rows_(rows), left_(left), top_(top), impl_(new Impl) {
  shown_.assign(static_cast<size_t>(cols) * rows, Cell{});
  if (OwnSymbols(mode) || (impl_->api = chafa::Load()) == nullptr) return;
  const chafa::Api& api = *impl_->api;
  impl_->config = api.chafa_canvas_config_new();
  api.chafa_canvas_config_set_geometry(impl_->config, cols, rows);
  api.chafa_canvas_config_set_cell_geometry(impl_->config, cellWidth, cellHeight);
  ChafaCanvasMode canvasMode = CHAFA_CANVAS_MODE_INDEXED_16;
  ChafaPixelMode pixelMode = CHAFA_PIXEL_MODE_SYMBOLS;
  ChafaSymbolTags tags = CHAFA_SYMBOL_TAG_ASCII;
  switch (mode) {
    case CellMode::Kitty:
      canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
      pixelMode = CHAFA_PIXEL_MODE_KITTY;
      break;
    case CellMode::Sixel:
      canvasMode = CHAFA_CANVAS_MODE_TRUECOLOR;
      pixelMode = CHAFA_PIXEL_MODE_SIXELS;
      break;
    case CellMode::Mono:
      canvasMode = CHAFA_CANVAS_MODE_FGBG;
      break;
    default:
      break;
  }
  api.chafa_canvas_config_set_canvas_mode(impl_->config, canvasMode);
  api.chafa_canvas_config_set_pixel_mode(impl_->config, pixelMode);
  impl_->symbols = api.chafa_symbol_map_new();
  api.chafa_symbol_map_add_by_tags(impl_->symbols, tags);
  api.chafa_canvas_config_set_symbol_map(impl_->config, impl_->symbols);
  // Sharp enough for ASCII and quick enough for a frame.
  api.chafa_canvas_config_set_work_factor(impl_->config, 0.2f);
  // A screen of symbols is a few thousand cells: one thread draws them
  // sooner than chafa's pool of threads, which it starts anew for each
  // frame (at the first picture some 40 ms, most of the player's start).
  if (mode != CellMode::Kitty && mode != CellMode::Sixel) api.chafa_set_n_threads(1);
  impl_->canvas = api.chafa_canvas_new(impl_->config);
  if (mode == CellMode::Kitty || mode == CellMode::Sixel)
    impl_->term = api.chafa_term_db_get_fallback_info(api.chafa_term_db_get_default());
}

PictureCells::~PictureCells() {
  if (!impl_->api) return;
  const chafa::Api& api = *impl_->api;
  if (impl_->term) api.chafa_term_info_unref(impl_->term);
  if (impl_->canvas) api.chafa_canvas_unref(impl_->canvas);
  if (impl_->symbols) api.chafa_symbol_map_unref(impl_->symbols);
  if (impl_->config) api.chafa_canvas_config_unref(impl_->config);
}

void PictureCells::Invalidate() { std::fill(shown_.begin(), shown_.end(), Cell{}); }

std::string PictureCells::Sgr(int fg, int bg) const {
  // Each colour is sent whole: kKeep leaves it as it is, -1 is the
  // terminal's default (39, 49). Never a bare ESC[m, which would drop the
  // other colour while this side still counts it as set.
  auto part = [&](int c, bool isFg) {
    if (c < 0) return std::string(isFg ? "39" : "49");
    if (mode_ == CellMode::TrueColor)
      return std::string(isFg ? "38;2;" : "48;2;") + std::to_string(c >> 16 & 0xFF) + ";" +
             std::to_string(c >> 8 & 0xFF) + ";" + std::to_string(c & 0xFF);
    if (mode_ == CellMode::Colors256)
      return std::string(isFg ? "38;5;" : "48;5;") + std::to_string(c);
    int base = isFg ? (c < 8 ? 30 : 90) : (c < 8 ? 40 : 100);
    return std::to_string(base + (c & 7));
  };
  std::string s = "\x1b[";
  if (fg != kKeep) s += part(fg, true);
  if (bg != kKeep) s += (fg != kKeep ? ";" : "") + part(bg, false);
  return s + "m";
}

std::string PictureCells::Frame(const uint8_t* rgb, int width, int height) {
  std::string out;
  if (OwnSymbols(mode_) || !impl_->api) {
    // Without chafa the other modes get symbols in the 16 colours, and a
    // terminal of ASCII its picture's colours in blanks.
    const SymbolPalette palette = mode_ == CellMode::TrueColor   ? SymbolPalette::TrueColor
                                  : mode_ == CellMode::Colors256 ? SymbolPalette::Xterm240
                                                                 : SymbolPalette::Ansi16;
    DrawSymbols(rgb, width, height, cols_, rows_, palette, symbols_);
    if (mode_ == CellMode::Ascii || mode_ == CellMode::Mono)
      for (SymbolCell& cell : symbols_) cell.ch = ' ', cell.fg = -1;
    return Changes(out);
  }
  const chafa::Api& api = *impl_->api;
  rgba_.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgba_[4 * i] = rgb[3 * i];
    rgba_[4 * i + 1] = rgb[3 * i + 1];
    rgba_[4 * i + 2] = rgb[3 * i + 2];
    rgba_[4 * i + 3] = 0xFF;
  }
  api.chafa_canvas_draw_all_pixels(impl_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                   width, height, width * 4);
  if (impl_->term) {
    // An image protocol redraws the whole picture. Kitty keeps every image
    // it was sent: the last one is deleted first, or a long show would pile
    // them up in the terminal's memory.
    GString* g = api.chafa_canvas_print(impl_->canvas, impl_->term);
    if (mode_ == CellMode::Kitty) out += "\x1b_Ga=d,d=a\x1b\\";
    PutMove(out, top_, left_);
    out.append(g->str, g->len);
    api.g_string_free(g, TRUE);
    return out;
  }
  symbols_.resize(static_cast<size_t>(cols_) * rows_);
  const bool mono = mode_ == CellMode::Mono;
  for (int y = 0; y < rows_; ++y)
    for (int x = 0; x < cols_; ++x) {
      SymbolCell& c = symbols_[static_cast<size_t>(y) * cols_ + x];
      c.ch = api.chafa_canvas_get_char_at(impl_->canvas, x, y);
      c.fg = c.bg = -1;
      if (!mono) {
        api.chafa_canvas_get_raw_colors_at(impl_->canvas, x, y, &c.fg, &c.bg);
        // Anything outside the palette (transparent, the terminal's own
        // colours) is the terminal's default.
        if (c.fg < 0 || c.fg > 255) c.fg = -1;
        if (c.bg < 0 || c.bg > 255) c.bg = -1;
      }
    }
  return Changes(out);
}

std::string& PictureCells::Changes(std::string& out) {
  const bool mono = mode_ == CellMode::Mono;
  int lastFg = kUnknown, lastBg = kUnknown;
  for (int y = 0; y < rows_; ++y) {
    int cursor = -1;  // column the cursor stands at in this row, -1: unknown
    for (int x = 0; x < cols_; ++x) {
      const SymbolCell& now = symbols_[static_cast<size_t>(y) * cols_ + x];
      Cell c{now.ch, mono ? -1 : now.fg, mono ? -1 : now.bg};
      // A blank shows only its background: whatever foreground is set may stay.
      const bool blank = c.ch == 0 || c.ch == ' ';
      if (blank) c.fg = -1;
      Cell& was = shown_[static_cast<size_t>(y) * cols_ + x];
      if (c == was) continue;
      was = c;
      if (cursor != x) PutMove(out, top_ + y, left_ + x);
      const bool fgChanges = c.fg != lastFg && !(blank && lastFg != kUnknown);
      if (!mono && (fgChanges || c.bg != lastBg)) {
        out += Sgr(fgChanges ? c.fg : kKeep, c.bg != lastBg ? c.bg : kKeep);
        if (fgChanges) lastFg = c.fg;
        lastBg = c.bg;
      }
      PutUtf8(out, c.ch ? c.ch : ' ');
      cursor = x + 1;
    }
  }
  return out;
}

}  // namespace host
