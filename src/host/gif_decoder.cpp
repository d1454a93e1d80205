/*
 * Decodes the first image of an in-memory GIF into a screen-sized grid of colour indexes and a
 * 256-entry palette. DecodeGif checks the signature, opens giflib on a Source cursor that Read
 * advances, and hands the handle to ReadFirstImage, which walks the records until an image turns
 * up. Errors travel as text: an empty string means success, and on failure the caller's picture is
 * reset, so nothing half-filled gets out.
 */
#include "host/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// A picture larger than this on either side is refused rather than
// allocated: archives come from anywhere, and no screen of theirs is near it.
constexpr int kMaxSide = 4096;

struct Source {
  std::string_view bytes;
  size_t at = 0;
};

// giflib's input callback. Near the end it hands over fewer bytes than asked, and 0 once drained,
// which giflib takes as a failed read, so a truncated file ends in an error. `at` never passes the
// size, so the subtraction cannot wrap.
int Read(GifFileType* gif, GifByteType* to, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  size_t k = std::min(static_cast<size_t>(std::max(n, 0)), s->bytes.size() - s->at);
  std::memcpy(to, s->bytes.data() + s->at, k);
  s->at += k;
  return static_cast<int>(k);
}

std::string Why(int error) {
  const char* s = GifErrorString(error);
  return std::string("not a readable GIF: ") + (s ? s : "error " + std::to_string(error));
}

std::string ReadFirstImage(GifFileType* gif, GifPicture& out) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return Why(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return "a GIF without an image";
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return Why(gif->Error);
      // The sub-blocks must be read up to the null that ends them, or the next record type would
      // be taken from the middle of the extension.
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return Why(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return Why(gif->Error);
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxSide || d.Height > kMaxSide)
      return "a GIF image of " + std::to_string(d.Width) + "x" + std::to_string(d.Height);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return "a GIF without colours";
    // A logical screen of 0 (or one too large to be meant) is the image's own size.
    out.width = gif->SWidth > 0 && gif->SWidth <= kMaxSide ? gif->SWidth : d.Left + d.Width;
    out.height = gif->SHeight > 0 && gif->SHeight <= kMaxSide ? gif->SHeight : d.Top + d.Height;
    // Only the fallback sums can trip this: Left 4000 with Width 200 gives 4200.
    if (out.width > kMaxSide || out.height > kMaxSide)
      return "a GIF image placed at " + std::to_string(d.Left) + "," + std::to_string(d.Top);
    out.bits = std::clamp(map->BitsPerPixel, 1, 8);
    out.palette.assign(256 * 3, 0);
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
      out.palette[i * 3] = map->Colors[i].Red;
      out.palette[i * 3 + 1] = map->Colors[i].Green;
      out.palette[i * 3 + 2] = map->Colors[i].Blue;
    }
    // Cells the image does not cover keep the background index.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height,
                      static_cast<uint8_t>(gif->SBackGroundColor));
    // The whole image is decoded here first, as rows may arrive out of order and giflib expects
    // full rows even where the screen cuts them off.
    std::vector<GifPixelType> rows(static_cast<size_t>(d.Width) * d.Height);
    // An interlaced image sends every 8th row from 0, every 8th from 4,
    // every 4th from 2, then every 2nd from 1.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    int passes = d.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p)
      for (int r = d.Interlace ? kStart[p] : 0; r < d.Height; r += d.Interlace ? kStep[p] : 1)
        if (DGifGetLine(gif, &rows[static_cast<size_t>(r) * d.Width], d.Width) != GIF_OK)
          return Why(gif->Error);
    // Clips to the screen: with a width of 8, Left 6 and Width 4, columns 0 and 1 land in 6 and 7
    // and the other two are dropped.
    for (int r = 0; r < d.Height && d.Top + r < out.height; ++r)
      for (int c = 0; c < d.Width && d.Left + c < out.width; ++c)
        out.pixels[static_cast<size_t>(d.Top + r) * out.width + d.Left + c] =
            rows[static_cast<size_t>(r) * d.Width + c];
    return "";
  }
}

}  // namespace

bool LooksLikeGif(std::string_view b) {
  return b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a");
}

std::string DecodeGif(std::string_view bytes, GifPicture& out) {
  out = GifPicture{};
  if (!LooksLikeGif(bytes)) return "not a GIF";
  Source src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, Read, &error);
  if (!gif) return Why(error);
  std::string why = ReadFirstImage(gif, out);
  // Closed here for success and failure alike; ReadFirstImage has already turned gif->Error into
  // text, which the closed handle could no longer supply.
  DGifCloseFile(gif, &error);
  if (!why.empty()) out = GifPicture{};
  return why;
}

}  // namespace host
