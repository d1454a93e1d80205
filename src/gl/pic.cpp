#include "gl/pic.h"

#include <algorithm>
#include <cstdio>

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

// Byte-level run-length decoding of one block's coded bytes into `out`,
// never past `limit` bytes in all.
void Unpack(std::string_view coded, uint8_t marker, std::vector<uint8_t>& out, size_t limit) {
  size_t i = 0;
  while (i < coded.size() && out.size() < limit) {
    uint8_t b = static_cast<uint8_t>(coded[i++]);
    if (b != marker) {
      out.push_back(b);
      continue;
    }
    if (i >= coded.size()) break;
    size_t count = static_cast<uint8_t>(coded[i++]);
    if (count == 0) {
      if (i + 2 > coded.size()) break;
      count = U16(coded, i);
      i += 2;
    }
    if (i >= coded.size()) break;
    uint8_t value = static_cast<uint8_t>(coded[i++]);
    out.insert(out.end(), std::min(count, limit - out.size()), value);
  }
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

// How well rows hang together: bytes equal to the byte above them.
size_t Coherence(const std::vector<uint8_t>& data, const Layout& l, bool interleaved) {
  size_t rb = l.RowBytes(), same = 0;
  for (int p = 0; p < l.planes; ++p) {
    for (int r = 1; r < l.height; ++r) {
      size_t a = interleaved ? (static_cast<size_t>(r - 1) * l.planes + p) * rb
                             : p * l.PlaneBytes() + (r - 1) * rb;
      size_t b = interleaved ? a + rb * l.planes : a + rb;
      for (size_t i = 0; i < rb; ++i) same += data[a + i] == data[b + i];
    }
  }
  return same;
}

// Spreads the decoded stream (stored rows bottom-up) into the image's
// top-down colour indexes. Plane p gives the bits p*bpp.. of each index.
void Spread(const std::vector<uint8_t>& data, const Layout& l, bool interleaved, Image& out) {
  out.pixels.assign(static_cast<size_t>(l.width) * l.height, 0);
  const size_t rb = l.RowBytes();
  const int mask = (1 << l.bpp) - 1;
  for (int p = 0; p < l.planes; ++p) {
    for (int r = 0; r < l.height; ++r) {
      size_t at = interleaved ? (static_cast<size_t>(r) * l.planes + p) * rb
                              : p * l.PlaneBytes() + static_cast<size_t>(r) * rb;
      uint8_t* row = &out.pixels[static_cast<size_t>(l.height - 1 - r) * l.width];
      for (int x = 0; x < l.width; ++x) {
        int bit = x * l.bpp;
        int v = (data[at + bit / 8] >> (8 - l.bpp - bit % 8)) & mask;
        row[x] = static_cast<uint8_t>(row[x] | v << (p * l.bpp));
      }
    }
  }
}

// Decodes the data that begins at `at`: raw bytes when `blocks` is 0, else
// that many run-length blocks. A short stream leaves the rest as colour 0.
void DecodeData(std::string_view bytes, size_t at, size_t blocks, const Layout& l, Image& out) {
  std::vector<uint8_t> data;
  const size_t total = l.Total();
  data.reserve(total);
  std::vector<size_t> ends;  // where each block's output ended
  if (blocks == 0) {
    std::string_view raw = bytes.substr(std::min(at, bytes.size()));
    raw = raw.substr(0, std::min(raw.size(), total));
    data.assign(raw.begin(), raw.end());
  } else {
    for (size_t b = 0; b < blocks && at + 5 <= bytes.size() && data.size() < total; ++b) {
      size_t size = U16(bytes, at);
      uint8_t marker = static_cast<uint8_t>(bytes[at + 4]);
      if (size < 5) break;  // a block that cannot hold its own header ends the data
      size_t end = std::min(at + size, bytes.size());
      Unpack(bytes.substr(at + 5, end - at - 5), marker, data, total);
      ends.push_back(data.size());
      at = end;
    }
  }
  data.resize(total, 0);
  bool interleaved = false;
  if (l.planes > 1) {
    // The documents leave the order of separate planes open, and both orders
    // fill the same number of bytes. Blocks cut at plane ends settle it.
    // Else row by row is taken only when its rows resemble their neighbours
    // clearly better (a picture read the wrong way still has rows alike);
    // otherwise one plane after another, the order libavcodec reads.
    bool cutAtPlanes = ends.size() > 1;
    for (size_t i = 0; i + 1 < ends.size(); ++i)
      cutAtPlanes = cutAtPlanes && ends[i] % l.PlaneBytes() == 0;
    if (!cutAtPlanes) interleaved = Coherence(data, l, true) > 2 * Coherence(data, l, false) + 8;
  }
  out.interleaved = interleaved;
  Spread(data, l, interleaved, out);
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
    p = VgaStartup();
  }
  return p;
}

std::string DecodePic(std::string_view bytes, Image& out) {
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
  DecodeData(bytes, 19 + palSize, U16(bytes, 17 + palSize), l, out);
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
  out.width = l.width;
  out.height = l.height;
  out.x = static_cast<int>(U16(bytes, 6));
  out.y = static_cast<int>(U16(bytes, 8));
  out.bits = l.bpp * l.planes;
  out.palette = DefaultPalette(out.bits);
  // Raw rows fill the file exactly; anything else is the two extra header
  // bytes and one run-length block.
  if (size - 11 == l.Total())
    DecodeData(bytes, 11, 0, l, out);
  else
    DecodeData(bytes, 13, 1, l, out);
  return "";
}

std::string DecodePicture(std::string_view bytes, Image& out) {
  // A clip whose size happens to be 0x1234 starts like a PIC: byte 11 tells.
  bool pic = bytes.size() >= 12 && U16(bytes, 0) == 0x1234 &&
             (bytes.size() != 0x1234 || static_cast<uint8_t>(bytes[11]) == 0xFF);
  return pic ? DecodePic(bytes, out) : DecodeClip(bytes, out);
}

}  // namespace gl
