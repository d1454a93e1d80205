#include "host/block_symbols.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// The 16 colours as the PC's text mode shows them (ANSI order), which is
// where most terminals' defaults come from: the EGA colours of a picture
// each find their own.
constexpr uint8_t kAnsi[16][3] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                                  {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                                  {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                  {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};

int CubeStep(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

int Distance(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// The ways a cell is split into ink and paper. Each symbol stands for its
// complement too, the colours swapped: an upper half is a lower half with
// ink and paper exchanged.
enum Split : uint8_t { kLower, kLeft, kQuadrants, kDiagonal };
struct Symbol {
  uint32_t ch;
  Split split;
  uint8_t
      n;  // eighths from the bottom or the left; for quadrants, which (bit 0 right, bit 1 lower)
};
constexpr Symbol kSymbols[] = {
    {0x2584, kLower, 4},     {0x258C, kLeft, 4},      {0x2596, kQuadrants, 2},
    {0x2597, kQuadrants, 3}, {0x2598, kQuadrants, 0}, {0x259D, kQuadrants, 1},
    {0x259A, kDiagonal, 0},  {0x2581, kLower, 1},     {0x2582, kLower, 2},
    {0x2583, kLower, 3},     {0x2585, kLower, 5},     {0x2586, kLower, 6},
    {0x2587, kLower, 7},     {0x258F, kLeft, 1},      {0x258E, kLeft, 2},
    {0x258D, kLeft, 3},      {0x258B, kLeft, 5},      {0x258A, kLeft, 6},
    {0x2589, kLeft, 7},
};

// Below this gain in squared error over the cell's 64 samples a cell stays
// a blank: ink and paper some 4 levels apart across half the cell.
constexpr double kMinGain = 256;

struct Sums {
  int v[3] = {0, 0, 0};
  void Add(const uint8_t* p) {
    v[0] += p[0];
    v[1] += p[1];
    v[2] += p[2];
  }
  void Add(const Sums& s) {
    v[0] += s.v[0];
    v[1] += s.v[1];
    v[2] += s.v[2];
  }
};

// How much of the cell's error a split into `ink` (n samples) and the rest
// takes away, but for a constant: the larger the better.
double Score(const Sums& ink, int n, const Sums& all) {
  double s = 0;
  for (int c = 0; c < 3; ++c) {
    double i = ink.v[c], p = all.v[c] - ink.v[c];
    s += i * i / n + p * p / (64 - n);
  }
  return s;
}

int Mean(int sum, int n) { return (2 * sum + n) / (2 * n); }

// For each of `n` sample columns (or rows), the source pixels it averages:
// [first, first + count).
// 2^32 / n, rounded up: a sum of n bytes times it, shifted down by 32 and
// rounded, is their mean.
uint64_t Reciprocal(uint64_t n) { return ((uint64_t{1} << 32) + n - 1) / n; }

struct Span {
  int first, count;
  uint64_t reciprocal;  // Reciprocal(count)
};
uint8_t MeanOf(uint64_t sum, uint64_t reciprocal) {
  return static_cast<uint8_t>(
      std::min<uint64_t>(255, (sum * reciprocal + (uint64_t{1} << 31)) >> 32));
}
std::vector<Span> Spans(int source, int n) {
  std::vector<Span> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int a = static_cast<int>(static_cast<int64_t>(i) * source / n);
    int b = static_cast<int>(static_cast<int64_t>(i + 1) * source / n);
    if (b <= a) {
      // More samples than pixels: the pixel under the sample's middle.
      a = static_cast<int>((static_cast<int64_t>(2 * i + 1) * source) / (2 * n));
      b = a + 1;
    }
    a = std::min(a, source - 1);
    b = std::min(std::max(b, a + 1), source);
    s[static_cast<size_t>(i)] = {a, b - a, Reciprocal(static_cast<uint64_t>(b - a))};
  }
  return s;
}

// The nearest colour but `except`, for ink that would vanish into its paper.
int NearestOther(SymbolPalette palette, int r, int g, int b, int except) {
  int best = -1, bestDistance = 1 << 30;
  auto consider = [&](int index, int cr, int cg, int cb) {
    int d = Distance(r, g, b, cr, cg, cb);
    if (index != except && d < bestDistance) bestDistance = d, best = index;
  };
  if (palette == SymbolPalette::Ansi16) {
    for (int i = 0; i < 16; ++i) consider(i, kAnsi[i][0], kAnsi[i][1], kAnsi[i][2]);
  } else {
    for (int i = 0; i < 216; ++i) consider(16 + i, kCube[i / 36], kCube[i / 6 % 6], kCube[i % 6]);
    for (int k = 0; k < 24; ++k) consider(232 + k, 8 + 10 * k, 8 + 10 * k, 8 + 10 * k);
  }
  return best;
}

int PaletteDistance(SymbolPalette palette, int index, const int* rgb) {
  int c[3];
  if (palette == SymbolPalette::Ansi16) {
    for (int i = 0; i < 3; ++i) c[i] = kAnsi[index][i];
  } else if (index >= 232) {
    c[0] = c[1] = c[2] = 8 + 10 * (index - 232);
  } else {
    c[0] = kCube[(index - 16) / 36], c[1] = kCube[(index - 16) / 6 % 6],
    c[2] = kCube[(index - 16) % 6];
  }
  return Distance(rgb[0], rgb[1], rgb[2], c[0], c[1], c[2]);
}

// Ink and paper this far apart (squared, over the three channels) are
// detail worth a colour of its own, even where both are nearest to one
// palette colour: the film strip's holes on its grey in 16 colours.
constexpr int kDetail = 3 * 40 * 40;

}  // namespace

int NearestColour(SymbolPalette palette, int r, int g, int b) {
  switch (palette) {
    case SymbolPalette::TrueColor:
      return r << 16 | g << 8 | b;
    case SymbolPalette::Xterm240: {
      int cr = CubeStep(r), cg = CubeStep(g), cb = CubeStep(b);
      int cube = Distance(r, g, b, kCube[cr], kCube[cg], kCube[cb]);
      int k = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
      int v = 8 + 10 * k;
      if (Distance(r, g, b, v, v, v) < cube) return 232 + k;
      return 16 + 36 * cr + 6 * cg + cb;
    }
    case SymbolPalette::Ansi16: {
      int best = 0, bestDistance = 1 << 30;
      for (int i = 0; i < 16; ++i) {
        int d = Distance(r, g, b, kAnsi[i][0], kAnsi[i][1], kAnsi[i][2]);
        if (d < bestDistance) bestDistance = d, best = i;
      }
      return best;
    }
  }
  return 0;
}

void DrawSymbols(const uint8_t* rgb, int width, int height, int cols, int rows,
                 SymbolPalette palette, std::vector<SymbolCell>& out) {
  out.assign(static_cast<size_t>(std::max(cols, 0)) * std::max(rows, 0), SymbolCell{});
  if (width <= 0 || height <= 0 || cols <= 0 || rows <= 0) return;
  const int sw = cols * 8, sh = rows * 8;
  const std::vector<Span> xs = Spans(width, sw), ys = Spans(height, sh);

  // The samples, a row of cells at a time.
  std::vector<uint8_t> band(static_cast<size_t>(sw) * 8 * 3);
  std::vector<int64_t> acc(static_cast<size_t>(sw) * 3);
  for (int cy = 0; cy < rows; ++cy) {
    for (int y = 0; y < 8; ++y) {
      const Span& sy = ys[static_cast<size_t>(cy * 8 + y)];
      uint8_t* dst = &band[static_cast<size_t>(y) * sw * 3];
      if (sy.count == 1) {
        const uint8_t* src = rgb + static_cast<size_t>(sy.first) * width * 3;
        for (int x = 0; x < sw; ++x) {
          const Span& sx = xs[static_cast<size_t>(x)];
          if (sx.count == 1) {
            std::memcpy(dst + 3 * x, src + 3 * sx.first, 3);
            continue;
          }
          uint64_t s[3] = {0, 0, 0};
          for (int i = 0; i < sx.count; ++i)
            for (int c = 0; c < 3; ++c) s[c] += src[3 * (sx.first + i) + c];
          for (int c = 0; c < 3; ++c) dst[3 * x + c] = MeanOf(s[c], sx.reciprocal);
        }
        continue;
      }
      // Several source rows: summed column by column, then across.
      std::fill(acc.begin(), acc.end(), 0);
      uint64_t lastN = 0, lastReciprocal = 0;
      for (int x = 0; x < sw; ++x) {
        const Span& sx = xs[static_cast<size_t>(x)];
        int64_t* a = &acc[static_cast<size_t>(x) * 3];
        for (int j = 0; j < sy.count; ++j) {
          const uint8_t* src = rgb + (static_cast<size_t>(sy.first + j) * width + sx.first) * 3;
          for (int i = 0; i < sx.count; ++i)
            for (int c = 0; c < 3; ++c) a[c] += src[3 * i + c];
        }
        const uint64_t n = static_cast<uint64_t>(sx.count) * sy.count;
        if (n != lastN) lastN = n, lastReciprocal = Reciprocal(n);
        for (int c = 0; c < 3; ++c)
          dst[3 * x + c] = MeanOf(static_cast<uint64_t>(a[c]), lastReciprocal);
      }
    }

    for (int cx = 0; cx < cols; ++cx) {
      SymbolCell& cell = out[static_cast<size_t>(cy) * cols + cx];
      const uint8_t* first = &band[static_cast<size_t>(cx) * 8 * 3];
      bool flat = true;
      for (int y = 0; y < 8 && flat; ++y) {
        const uint8_t* p = first + static_cast<size_t>(y) * sw * 3;
        for (int x = 0; x < 8; ++x)
          if (p[3 * x] != first[0] || p[3 * x + 1] != first[1] || p[3 * x + 2] != first[2]) {
            flat = false;
            break;
          }
      }
      if (flat) {
        cell.bg = NearestColour(palette, first[0], first[1], first[2]);
        continue;
      }
      Sums row[8], column[8], quadrant[4], all;
      for (int y = 0; y < 8; ++y) {
        const uint8_t* p = first + static_cast<size_t>(y) * sw * 3;
        Sums left, right;
        for (int x = 0; x < 4; ++x) {
          left.Add(p + 3 * x);
          column[x].Add(p + 3 * x);
        }
        for (int x = 4; x < 8; ++x) {
          right.Add(p + 3 * x);
          column[x].Add(p + 3 * x);
        }
        row[y].Add(left);
        row[y].Add(right);
        quadrant[(y >= 4) * 2].Add(left);
        quadrant[(y >= 4) * 2 + 1].Add(right);
      }
      for (const Sums& q : quadrant) all.Add(q);
      // Eighths from the bottom and from the left, counted up.
      Sums lower[8], leftOf[8];
      for (int k = 1; k < 8; ++k) {
        lower[k] = lower[k - 1];
        lower[k].Add(row[8 - k]);
        leftOf[k] = leftOf[k - 1];
        leftOf[k].Add(column[k - 1]);
      }
      double flatScore = 0;
      for (int c = 0; c < 3; ++c) flatScore += static_cast<double>(all.v[c]) * all.v[c] / 64;
      double best = flatScore + kMinGain;
      const Symbol* chosen = nullptr;
      Sums chosenInk;
      int chosenN = 0;
      for (const Symbol& s : kSymbols) {
        Sums ink;
        int n = 0;
        switch (s.split) {
          case kLower:
            ink = lower[s.n], n = 8 * s.n;
            break;
          case kLeft:
            ink = leftOf[s.n], n = 8 * s.n;
            break;
          case kQuadrants:
            ink = quadrant[s.n], n = 16;
            break;
          case kDiagonal:
            ink = quadrant[0];
            ink.Add(quadrant[3]);
            n = 32;
            break;
        }
        double score = Score(ink, n, all);
        if (score > best) best = score, chosen = &s, chosenInk = ink, chosenN = n;
      }
      if (!chosen) {
        cell.bg =
            NearestColour(palette, Mean(all.v[0], 64), Mean(all.v[1], 64), Mean(all.v[2], 64));
        continue;
      }
      const int n = chosenN;
      const int ink[3] = {Mean(chosenInk.v[0], n), Mean(chosenInk.v[1], n),
                          Mean(chosenInk.v[2], n)};
      const int paper[3] = {Mean(all.v[0] - chosenInk.v[0], 64 - n),
                            Mean(all.v[1] - chosenInk.v[1], 64 - n),
                            Mean(all.v[2] - chosenInk.v[2], 64 - n)};
      int fg = NearestColour(palette, ink[0], ink[1], ink[2]);
      int bg = NearestColour(palette, paper[0], paper[1], paper[2]);
      if (fg == bg && palette != SymbolPalette::TrueColor &&
          Distance(ink[0], ink[1], ink[2], paper[0], paper[1], paper[2]) >= kDetail) {
        // One of them moves to its next colour: the one that costs less.
        int otherFg = NearestOther(palette, ink[0], ink[1], ink[2], bg);
        int otherBg = NearestOther(palette, paper[0], paper[1], paper[2], fg);
        int64_t costFg = static_cast<int64_t>(n) * PaletteDistance(palette, otherFg, ink) +
                         static_cast<int64_t>(64 - n) * PaletteDistance(palette, bg, paper);
        int64_t costBg = static_cast<int64_t>(n) * PaletteDistance(palette, fg, ink) +
                         static_cast<int64_t>(64 - n) * PaletteDistance(palette, otherBg, paper);
        if (costFg <= costBg)
          fg = otherFg;
        else
          bg = otherBg;
      }
      cell.bg = bg;
      if (fg != bg) cell.ch = chosen->ch, cell.fg = fg;
    }
  }
}

}  // namespace host
