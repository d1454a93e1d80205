// GIF pictures, decoded by giflib: the first image of a file on its logical
// screen, as colour indexes and the colour map that gives them their
// colours. Bytes in, pixels out: no file is opened.
//
// Some GRASP archives hold GIF pictures beside their PICs; the player reads
// them through this. Only the first image counts, and transparency is not
// looked at: every pixel keeps its index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct GifPicture {
  int width = 0, height = 0;     // the logical screen
  int bits = 0;                  // bits of the colour map in use, 1..8
  std::vector<uint8_t> palette;  // 256 x RGB; entries past the map's are black
  std::vector<uint8_t> pixels;   // width x height indexes, top row first
};

// Whether the bytes start as a GIF file does ("GIF87a" or "GIF89a").
bool LooksLikeGif(std::string_view bytes);

// Answers "" on success, else the reason in one line.
std::string DecodeGif(std::string_view bytes, GifPicture& out);

}  // namespace host
