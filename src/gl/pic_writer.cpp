#include "gl/pic_writer.h"

#include <algorithm>

namespace gl {
namespace {

constexpr size_t kBlockBytes = 8192;  // decoded bytes per block; sizes stay in 16 bits
constexpr uint8_t kMarker = 0xE5;

void PutU16(std::string& out, size_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Rows bottom-up, planes one after another, the left pixel in the high bits.
std::string Planes(const Image& img, int planeInfo) {
  int bpp = planeInfo & 15, planes = (planeInfo >> 4) + 1;
  size_t rb = (static_cast<size_t>(img.width) * bpp + 7) / 8;
  std::string out(rb * img.height * planes, '\0');
  for (int p = 0; p < planes; ++p) {
    for (int r = 0; r < img.height; ++r) {
      size_t at = (static_cast<size_t>(p) * img.height + r) * rb;
      for (int x = 0; x < img.width; ++x) {
        int v = (img.At(x, img.height - 1 - r) >> (p * bpp)) & ((1 << bpp) - 1);
        int bit = x * bpp;
        out[at + bit / 8] = static_cast<char>(out[at + bit / 8] | v << (8 - bpp - bit % 8));
      }
    }
  }
  return out;
}

// One block: runs of three or more (and any byte equal to the marker) as
// marker, count, value; the long count form past 255.
std::string Block(std::string_view part) {
  std::string coded;
  for (size_t i = 0; i < part.size();) {
    size_t run = 1;
    while (i + run < part.size() && part[i + run] == part[i] && run < 0xFFFF) ++run;
    if (run >= 3 || static_cast<uint8_t>(part[i]) == kMarker) {
      coded += static_cast<char>(kMarker);
      if (run <= 255) {
        coded += static_cast<char>(run);
      } else {
        coded += '\0';
        PutU16(coded, run);
      }
      coded += part[i];
      i += run;
    } else {
      coded += part[i++];
    }
  }
  std::string out;
  PutU16(out, coded.size() + 5);
  PutU16(out, part.size());
  out += static_cast<char>(kMarker);
  return out + coded;
}

std::string Header(const Image& img) {
  std::string h;
  PutU16(h, static_cast<size_t>(img.width));
  PutU16(h, static_cast<size_t>(img.height));
  PutU16(h, static_cast<size_t>(img.x));
  PutU16(h, static_cast<size_t>(img.y));
  return h;
}

}  // namespace

std::string EncodePic(const Image& img, char mode, int planeInfo) {
  std::string out;
  PutU16(out, 0x1234);
  out += Header(img);
  out += static_cast<char>(planeInfo);
  out += '\xFF';
  out += mode;
  std::string pal;
  if (img.ownPalette) {
    int bits = (planeInfo & 15) * ((planeInfo >> 4) + 1);
    for (int i = 0; i < (1 << bits); ++i) {
      for (uint8_t v : {img.palette[i].r, img.palette[i].g, img.palette[i].b})
        pal += static_cast<char>(v >> 2);
    }
  }
  PutU16(out, img.ownPalette ? 4 : 0);
  PutU16(out, pal.size());
  out += pal;
  std::string data = Planes(img, planeInfo), blocks;
  size_t count = 0;
  for (size_t at = 0; at < data.size(); at += kBlockBytes, ++count)
    blocks += Block(std::string_view(data).substr(at, kBlockBytes));
  PutU16(out, count);
  return out + blocks;
}

std::string EncodeClip(const Image& img, int planeInfo, bool compress) {
  std::string body = Header(img);
  body += static_cast<char>(planeInfo);
  std::string data = Planes(img, planeInfo);
  std::string block = compress && data.size() <= 0xFFFF - 5 ? Block(data) : "";
  // A coded clip exactly as long as a raw one would be read as raw: write it raw.
  if (!block.empty() && 2 + block.size() != data.size()) {
    PutU16(body, 1);  // the two bytes a compressed clip has more; taken as a block count
    body += block;
  } else {
    body += data;
  }
  std::string out;
  PutU16(out, body.size() + 2);
  return out + body;
}

}  // namespace gl
