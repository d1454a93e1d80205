// PCPaint / Pictor pictures (.PIC) and clips (.CLP), decoded into indexed
// images whose rows run top-down.
//
// PIC: u16 0x1234, u16 width, u16 height, u16 x, u16 y (the lower-left
// corner on a screen whose origin is its lower left), u8 plane info (low
// nibble bits per pixel per plane, high nibble planes - 1), u8 0xFF, u8 video
// mode letter, u16 palette type, u16 palette size, the palette, u16 block
// count (0: raw data follows), the run-length blocks. Rows are stored
// bottom-up; the leftmost pixel sits in a byte's high bits.
//
// CLP: u16 file size, u16 width, u16 height, u16 x, u16 y, u8 plane info,
// then raw rows, or two more bytes and one run-length block (told apart by
// which of them fits the file). A clip has no palette of its own: it takes
// the screen's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

struct Image {
  int width = 0;
  int height = 0;
  int x = 0, y = 0;          // lower-left corner as the file gives it
  int bits = 0;              // colour bits per pixel, all planes together
  char mode = 0;             // the video mode letter of a PIC; 0 for a clip
  bool ownPalette = false;   // the file brought its colours (else: the depth's defaults)
  bool interleaved = false;  // planes were stored row by row rather than one after another
  Palette palette{};
  std::vector<uint8_t> pixels;  // width*height colour indexes, top row first

  uint8_t At(int px, int py) const { return pixels[static_cast<size_t>(py * width + px)]; }
};

// The colours a screen of `bits` colour bits starts with: black and white;
// the CGA's palette 1 (black, cyan, magenta, light grey); the sixteen PC colours; for 256
// colours the VGA's start-up table.
Palette DefaultPalette(int bits);
// An EGA palette register value (rgbRGB bits) as a colour.
Rgb EgaColour(int value);

// Each answers "" on success, else the reason in one line.
std::string DecodePic(std::string_view bytes, Image& out);
std::string DecodeClip(std::string_view bytes, Image& out);
// A picture by its content: a PIC (0x1234 and 0xFF at byte 11) even when
// named .CLP, else a clip. `namedPic`: the member is named .PIC, so when it
// is no clip either, the refusal says what is wrong with it as a PIC.
std::string DecodePicture(std::string_view bytes, Image& out, bool namedPic = false);

}  // namespace gl
