#include "gl/pic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gl {
namespace {

constexpr int kMaxSide = 4096;  // far beyond any PC screen; keeps a bad header's image small

uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

// A 6-bit DAC value as 8 bits: the top bits repeated into the bottom ones.
uint8_t Scale6(int v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); }

// The sixteen colours of the CGA in PC order.
Rgb Pc16(int i) {
  static const Rgb table[16] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  return table[i & 15];
}

// The VGA BIOS's table for 256 colours: the sixteen PC colours, sixteen
// greys, then nine rings of 24 hues (three brightnesses, three saturations).
Palette VgaStartup() {
  Palette p{};
  for (int i = 0; i < 16; ++i) p[i] = Pc16(i);
  static const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {Scale6(greys[i]), Scale6(greys[i]), Scale6(greys[i])};
  static const int levels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  for (int ring = 0; ring < 9; ++ring) {
    const int* L = levels[ring];
    // Blue to magenta to red to yellow to green to cyan and back towards blue.
    int rgb[24][3];
    for (int k = 0; k < 4; ++k) {
      int up = L[k], down = L[4 - k];
      int set[6][3] = {{up, L[0], L[4]},   {L[4], L[0], down}, {L[4], up, L[0]},
                       {down, L[4], L[0]}, {L[0], L[4], up},   {L[0], down, L[4]}};
      for (int s = 0; s < 6; ++s)
        for (int c = 0; c < 3; ++c) rgb[s * 4 + k][c] = set[s][c];
    }
    for (int i = 0; i < 24; ++i)
      p[32 + ring * 24 + i] = {Scale6(rgb[i][0]), Scale6(rgb[i][1]), Scale6(rgb[i][2])};
  }
  return p;  // 248..255 stay black
}

// Where decoded bytes go: `Linear` in the order they come, `RowsUp` into
// an image of one byte per pixel whose rows the stream gives bottom-up.
struct Linear {
  uint8_t* out;
  void Copy(size_t at, const uint8_t* from, size_t n) const { std::memcpy(out + at, from, n); }
  void Fill(size_t at, uint8_t value, size_t n) const { std::memset(out + at, value, n); }
};
struct RowsUp {
  uint8_t* out;
  size_t width, height;
  template <typename Put>
  void Split(size_t at, size_t n, Put put) const {
    while (n > 0) {
      size_t row = at / width, col = at % width, k = std::min(n, width - col);
      put(out + (height - 1 - row) * width + col, k);
      at += k;
      n -= k;
    }
  }
  void Copy(size_t at, const uint8_t* from, size_t n) const {
    Split(at, n, [&](uint8_t* to, size_t k) {
      std::memcpy(to, from, k);
      from += k;
    });
  }
  void Fill(size_t at, uint8_t value, size_t n) const {
    Split(at, n, [&](uint8_t* to, size_t k) { std::memset(to, value, k); });
  }
};

// Byte-level run-length decoding of one block's coded bytes into the
// stream's bytes [have, limit). Answers the new end. `exact` is cleared
// when the coded bytes wanted more than `limit` or ended inside a run's code.
template <typename Sink>
size_t Unpack(std::string_view coded, uint8_t marker, const Sink& out, size_t have, size_t limit,
              bool& exact) {
  const uint8_t* in = reinterpret_cast<const uint8_t*>(coded.data());
  const uint8_t* const end = in + coded.size();
  while (in < end) {
    // Literals up to the next marker go over in one copy, a run in one fill.
    const uint8_t* m = static_cast<const uint8_t*>(std::memchr(in, marker, end - in));
    const uint8_t* stop = m ? m : end;
    size_t n = static_cast<size_t>(stop - in);
    if (n > limit - have) {
      out.Copy(have, in, limit - have);
      exact = false;
      return limit;
    }
    out.Copy(have, in, n);
    have += n;
    in = stop;
    if (!m) break;
    ++in;
    if (in >= end) {
      exact = false;
      break;
    }
    size_t count = *in++;
    if (count == 0) {
      if (end - in < 2) {
        exact = false;
        break;
      }
      count = static_cast<size_t>(in[0]) | static_cast<size_t>(in[1]) << 8;
      in += 2;
    }
    if (in >= end) {
      exact = false;
      break;
    }
    uint8_t value = *in++;
    if (count > limit - have) {
      out.Fill(have, value, limit - have);
      exact = false;
      return limit;
    }
    out.Fill(have, value, count);
    have += count;
  }
  return have;
}

struct Layout {
  int width, height, bpp, planes;
  size_t RowBytes() const { return (static_cast<size_t>(width) * bpp + 7) / 8; }
  size_t PlaneBytes() const { return RowBytes() * height; }
  size_t Total() const { return PlaneBytes() * planes; }
};

std::string CheckLayout(int width, int height, int planeInfo, Layout& l) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return "picture size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not 1..4096 x 1..4096";
  int bpp = planeInfo & 0x0F, planes = (planeInfo >> 4) + 1;
  if ((bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) || bpp * planes > 8) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", planeInfo);
    return std::string("plane info ") + hex + " is not a layout the player knows";
  }
  l = {width, height, bpp, planes};
  return "";
}

// Bits unlike the bit `gap` stored rows further on, over the stored rows
// of all planes one after another.
size_t RowsDiffer(const uint8_t* data, const Layout& l, size_t gap) {
  const size_t rb = l.RowBytes(), rows = static_cast<size_t>(l.height) * l.planes;
  if (rows <= gap) return 0;
  const size_t n = (rows - gap) * rb;
  const uint8_t* b = data + gap * rb;
  size_t differ = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, data + i, 8);
    std::memcpy(&y, b + i, 8);
    differ += static_cast<size_t>(__builtin_popcountll(x ^ y));
  }
  for (; i < n; ++i) differ += static_cast<size_t>(__builtin_popcount(data[i] ^ b[i]));
  return differ;
}

// Each byte of a 1-bit plane as eight pixel bytes of 0 or 1, the left pixel first.
struct Bits8 {
  uint64_t v[256];
  Bits8() {
    for (int b = 0; b < 256; ++b) {
      uint8_t px[8];
      for (int i = 0; i < 8; ++i) px[i] = static_cast<uint8_t>(b >> (7 - i) & 1);
      std::memcpy(&v[b], px, 8);
    }
  }
};
const Bits8 kBits8;

// Spreads the decoded stream (stored rows bottom-up) into the image's
// top-down colour indexes. Plane p gives the bits p*bpp.. of each index.
// Rows are appended top first, so no pixel is written twice.
void Spread(const uint8_t* data, const Layout& l, bool interleaved, Image& out) {
  const size_t w = static_cast<size_t>(l.width), rb = l.RowBytes();
  out.pixels.clear();
  out.pixels.reserve(w * l.height);
  auto stored = [&](int p, int r) {
    return data + (interleaved ? (static_cast<size_t>(r) * l.planes + p) * rb
                               : p * l.PlaneBytes() + static_cast<size_t>(r) * rb);
  };
  auto append = [&](const void* row) {
    const auto* b = static_cast<const uint8_t*>(row);
    out.pixels.insert(out.pixels.end(), b, b + w);
  };
  if (l.planes == 1 && l.bpp == 8) {
    for (int r = l.height - 1; r >= 0; --r) append(stored(0, r));
    return;
  }
  if (l.bpp == 1) {
    // Whole bytes of pixels: room for the last byte's padding.
    std::vector<uint64_t> acc(rb);
    for (int r = l.height - 1; r >= 0; --r) {
      const uint8_t* in = stored(0, r);
      for (size_t i = 0; i < rb; ++i) acc[i] = kBits8.v[in[i]];
      for (int p = 1; p < l.planes; ++p) {
        in = stored(p, r);
        for (size_t i = 0; i < rb; ++i) acc[i] |= kBits8.v[in[i]] << p;
      }
      append(acc.data());
    }
    return;
  }
  std::vector<uint8_t> row(rb * 8);
  const int per = 8 / l.bpp, mask = (1 << l.bpp) - 1;
  for (int r = l.height - 1; r >= 0; --r) {
    std::fill(row.begin(), row.end(), 0);
    for (int p = 0; p < l.planes; ++p) {
      const uint8_t* in = stored(p, r);
      uint8_t* o = row.data();
      for (size_t i = 0; i < rb; ++i)
        for (int k = 0; k < per; ++k)
          *o++ |= static_cast<uint8_t>((in[i] >> (8 - l.bpp * (k + 1)) & mask) << (p * l.bpp));
    }
    append(row.data());
  }
}

// Decodes the run-length blocks that begin at `at` into the stream's
// Total() bytes. Answers the bytes decoded; `ends` gets where each block's
// output ended, and `exact` is cleared when a block's code went wrong or
// past the end.
template <typename Sink>
size_t UnpackBlocks(std::string_view bytes, size_t at, size_t blocks, const Layout& l,
                    const Sink& out, std::vector<size_t>* ends, bool& exact) {
  const size_t total = l.Total();
  size_t have = 0;
  for (size_t b = 0; b < blocks && at + 5 <= bytes.size() && have < total; ++b) {
    size_t size = U16(bytes, at);
    uint8_t marker = static_cast<uint8_t>(bytes[at + 4]);
    if (size < 5) {  // a block that cannot hold its own header ends the data
      exact = false;
      break;
    }
    if (at + size > bytes.size()) exact = false;
    size_t end = std::min(at + size, bytes.size());
    have = Unpack(bytes.substr(at + 5, end - at - 5), marker, out, have, total, exact);
    if (ends) ends->push_back(have);
    at = end;
  }
  return have;
}

// Neighbouring pixels of another colour, across and down.
size_t Edges(const Image& img) {
  const size_t w = static_cast<size_t>(img.width), n = img.pixels.size();
  const uint8_t* p = img.pixels.data();
  size_t edges = 0;
  for (size_t i = 0; i + 1 < n; ++i) edges += p[i] != p[i + 1] && (i + 1) % w != 0;
  for (size_t i = 0; i + w < n; ++i) edges += p[i] != p[i + w];
  return edges;
}

// The decoded stream as the image's pixels. Separate planes come in an
// order the documents leave open, and both orders fill the same number of
// bytes. Blocks cut at plane ends settle it. Else the stored rows tell:
// one plane after another puts each row beside the row above it in the
// same plane; row by row puts the planes of one picture row side by side,
// and the same plane's next row `planes` rows on. Art is far more alike
// between picture rows than between planes, so one of the two stands out.
// Where it does not (thin lines on one colour), the picture is read both
// ways and the one with fewer edges between colours is kept: the wrong
// order lays rows of different planes over each other. Where that does not
// stand out either (noise), one plane after another is taken, the order
// libavcodec reads.
void Finish(const uint8_t* data, const Layout& l, const std::vector<size_t>& ends, Image& out) {
  bool interleaved = false;
  if (l.planes > 1) {
    bool cutAtPlanes = ends.size() > 1;
    for (size_t i = 0; i + 1 < ends.size(); ++i)
      cutAtPlanes = cutAtPlanes && ends[i] % l.PlaneBytes() == 0;
    if (!cutAtPlanes && l.height > 1) {
      const double next = static_cast<double>(RowsDiffer(data, l, 1)) + 1,
                   down = static_cast<double>(RowsDiffer(data, l, static_cast<size_t>(l.planes))) + 1;
      if (next > 2 * down) {
        interleaved = true;
      } else if (2 * next >= down) {
        Image other;
        other.width = l.width;
        other.height = l.height;
        Spread(data, l, true, other);
        Spread(data, l, false, out);
        size_t rows = Edges(other), planes = Edges(out);
        if (rows + rows / 8 + 8 < planes) {
          out.pixels.swap(other.pixels);
          out.interleaved = true;
        }
        return;
      }
    }
  }
  out.interleaved = interleaved;
  Spread(data, l, interleaved, out);
}

// Decodes the data that begins at `at`: raw bytes when `blocks` is 0, else
// that many run-length blocks. A short stream leaves the rest as colour 0.
// `reuse`: pixel memory of an earlier picture, taken when it is the size
// needed.
void DecodeData(std::string_view bytes, size_t at, size_t blocks, const Layout& l, Image& out,
                std::vector<uint8_t>& reuse) {
  const size_t total = l.Total();
  bool exact = true;
  if (l.planes == 1 && l.bpp == 8) {
    // A byte a pixel: straight into the image's rows.
    reuse.resize(total);
    out.pixels.swap(reuse);
    RowsUp sink{out.pixels.data(), static_cast<size_t>(l.width), static_cast<size_t>(l.height)};
    size_t have = 0;
    if (blocks == 0) {
      std::string_view raw = bytes.substr(std::min(at, bytes.size()));
      have = std::min(raw.size(), total);
      sink.Copy(0, reinterpret_cast<const uint8_t*>(raw.data()), have);
    } else {
      have = UnpackBlocks(bytes, at, blocks, l, sink, nullptr, exact);
    }
    sink.Fill(have, 0, total - have);
    return;
  }
  std::unique_ptr<uint8_t[]> data(new uint8_t[total]);
  std::vector<size_t> ends;  // where each block's output ended
  size_t have = 0;
  if (blocks == 0) {
    std::string_view raw = bytes.substr(std::min(at, bytes.size()));
    have = std::min(raw.size(), total);
    std::memcpy(data.get(), raw.data(), have);
  } else {
    have = UnpackBlocks(bytes, at, blocks, l, Linear{data.get()}, &ends, exact);
  }
  std::memset(data.get() + have, 0, total - have);
  out.pixels.swap(reuse);
  Finish(data.get(), l, ends, out);
}

void SetPalette(std::string_view pal, int type, Image& out) {
  out.palette = DefaultPalette(out.bits);
  out.ownPalette = false;
  const size_t n = pal.size();
  // Palette data under type 0 has no stated meaning; the depth's colours stay.
  if (n == 0 || type == 0) return;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(pal[i]); };
  // Colours the file does not give are black, as on a card whose
  // registers the picture set.
  out.palette = Palette{};
  out.ownPalette = true;
  if (type == 1) {
    // CGA: the first byte picks one of the six colour sets of the CGA's
    // graphics modes (palette 1, palette 0, the mode-5 set, then the same
    // three bright); an unknown pick means palette 1.
    static const int sets[6][3] = {{3, 5, 7},    {2, 4, 6},    {3, 4, 7},
                                   {11, 13, 15}, {10, 12, 14}, {11, 12, 15}};
    int select = byte(0) < 6 ? byte(0) : 0;
    for (int i = 0; i < 3; ++i) out.palette[1 + i] = Pc16(sets[select][i]);
  } else if (type == 2) {
    for (size_t i = 0; i < std::min<size_t>(n, 16); ++i) out.palette[i] = Pc16(byte(i));
  } else if (type == 3) {
    for (size_t i = 0; i < std::min<size_t>(n, 16); ++i) out.palette[i] = EgaColour(byte(i));
  } else {
    // VGA (type 4, and the later types, which all carry RGB triples).
    for (size_t i = 0; i < std::min<size_t>(n / 3, 256); ++i)
      out.palette[i] = {Scale6(byte(3 * i)), Scale6(byte(3 * i + 1)), Scale6(byte(3 * i + 2))};
  }
}

}  // namespace

Rgb EgaColour(int v) {
  auto level = [&](int hi, int lo) {
    return static_cast<uint8_t>(((v >> hi) & 1) * 170 + ((v >> lo) & 1) * 85);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

Palette DefaultPalette(int bits) {
  Palette p{};
  if (bits <= 1) {
    p[1] = {255, 255, 255};
  } else if (bits == 2) {
    p[1] = Pc16(3);
    p[2] = Pc16(5);
    p[3] = Pc16(7);
  } else if (bits <= 4) {
    for (int i = 0; i < 16; ++i) p[i] = Pc16(i);
  } else {
    static const Palette vga = VgaStartup();
    p = vga;
  }
  return p;
}

std::string DecodePic(std::string_view bytes, Image& out) {
  // The pixel memory of the image decoded last is used again.
  std::vector<uint8_t> reuse;
  reuse.swap(out.pixels);
  out = Image{};
  if (bytes.size() < 2 || U16(bytes, 0) != 0x1234)
    return "not a PIC picture (no 0x1234 at the start)";
  if (bytes.size() < 19) return "PIC header cut short";
  if (static_cast<uint8_t>(bytes[11]) != 0xFF)
    return "old-style PIC header (byte 11 is not 0xFF): not shown";
  char mode = bytes[12];
  if (mode >= '0' && mode <= '9')
    return std::string("text-mode PIC (mode ") + mode + "): not shown";
  Layout l;
  std::string why = CheckLayout(static_cast<int>(U16(bytes, 2)), static_cast<int>(U16(bytes, 4)),
                                static_cast<uint8_t>(bytes[10]), l);
  if (!why.empty()) return why;
  size_t palSize = U16(bytes, 15);
  if (17 + palSize + 2 > bytes.size())
    return "PIC palette of " + std::to_string(palSize) + " bytes runs past the end";
  out.width = l.width;
  out.height = l.height;
  out.x = static_cast<int>(U16(bytes, 6));
  out.y = static_cast<int>(U16(bytes, 8));
  out.bits = l.bpp * l.planes;
  out.mode = mode;
  SetPalette(bytes.substr(17, palSize), static_cast<int>(U16(bytes, 13)), out);
  DecodeData(bytes, 19 + palSize, U16(bytes, 17 + palSize), l, out, reuse);
  return "";
}

std::string DecodeClip(std::string_view bytes, Image& out) {
  out = Image{};
  if (bytes.size() < 11) return "clip header cut short";
  size_t size = U16(bytes, 0);
  if (size < 11 || size > bytes.size())
    return "clip says it holds " + std::to_string(size) + " bytes, the file has " +
           std::to_string(bytes.size());
  bytes = bytes.substr(0, size);
  Layout l;
  std::string why = CheckLayout(static_cast<int>(U16(bytes, 2)), static_cast<int>(U16(bytes, 4)),
                                static_cast<uint8_t>(bytes[10]), l);
  if (!why.empty()) return why;
  // No flag tells raw rows from a run-length block, and a block can be as
  // long as the raw rows. A block at byte 13 that spans the rest of the
  // file and decodes to exactly the rows' size is taken; else raw rows that
  // fill the file exactly; else neither fits.
  const size_t total = l.Total();
  std::unique_ptr<uint8_t[]> data(new uint8_t[total]);
  bool rle = false;
  std::string block;
  if (size < 13 + 5) {
    block = "no room for a run-length block";
  } else if (U16(bytes, 13) != size - 13) {
    block = "the run-length block at byte 13 says " + std::to_string(U16(bytes, 13)) +
            " bytes where " + std::to_string(size - 13) + " are left";
  } else {
    bool exact = true;
    size_t got = Unpack(bytes.substr(18), static_cast<uint8_t>(bytes[17]), Linear{data.get()}, 0,
                        total, exact);
    rle = exact && got == total;
    if (!rle)
      block = "the run-length block at byte 13 decodes to " +
              (exact ? std::to_string(got) : std::string("more than ") + std::to_string(total)) +
              " bytes";
  }
  if (!rle) {
    if (size - 11 != total) {
      char layout[40];
      std::snprintf(layout, sizeof layout, "%dx%d at %d bits", l.width, l.height,
                    l.bpp * l.planes);
      return std::string("clip of ") + layout + " needs " + std::to_string(total) +
             " bytes of rows: raw it has " + std::to_string(size - 11) + ", and " + block;
    }
    std::memcpy(data.get(), bytes.data() + 11, total);
  }
  out.width = l.width;
  out.height = l.height;
  out.x = static_cast<int>(U16(bytes, 6));
  out.y = static_cast<int>(U16(bytes, 8));
  out.bits = l.bpp * l.planes;
  out.palette = DefaultPalette(out.bits);
  Finish(data.get(), l, {}, out);
  return "";
}

std::string DecodePicture(std::string_view bytes, Image& out, bool namedPic) {
  // A clip whose size happens to be 0x1234 starts like a PIC: byte 11 tells.
  bool pic = bytes.size() >= 12 && U16(bytes, 0) == 0x1234 &&
             (bytes.size() != 0x1234 || static_cast<uint8_t>(bytes[11]) == 0xFF);
  if (pic) return DecodePic(bytes, out);
  std::string why = DecodeClip(bytes, out);
  // A .PIC that is no clip either is refused as the picture it claims to be.
  if (!why.empty() && namedPic) return DecodePic(bytes, out);
  return why;
}

}  // namespace gl
