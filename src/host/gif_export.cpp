/*
 * Builds a GIF animation in memory through giflib and puts it on disk in one go at the end. Create
 * only checks the size and notes the path; the first Add opens the encoder, whose output Collect
 * appends to bytes_, and makes that frame's palette the global one. Close comes last: it ends the
 * stream, splices in the looping block if asked, and writes the file.
 */
#include "host/gif_export.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

int Collect(GifFileType* gif, const GifByteType* data, int n) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + n);
  return n;
}

std::string GifError(int code) {
  const char* s = GifErrorString(code);
  return s ? s : "GIF error " + std::to_string(code);
}

// Owns a giflib colour map for one scope. giflib copies the maps it is given, so the holder may go
// once the call is over. `map` is null when it could not be made, hence the checks after
// construction.
struct MapHolder {
  ColorMapObject* map = nullptr;
  MapHolder(const uint8_t* palette, int colours) {
    std::vector<GifColorType> c(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) c[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    map = GifMakeMapObject(colours, c.data());
  }
  ~MapHolder() { GifFreeMapObject(map); }
};

}  // namespace

// Still open here only if Close was not called. Closing frees giflib's state and may append to
// bytes_, which outlives this body; no file is written.
GifFile::~GifFile() {
  if (gif_) {
    int err = 0;
    EGifCloseFile(static_cast<GifFileType*>(gif_), &err);
  }
}

std::unique_ptr<GifFile> GifFile::Create(const std::string& path, int width, int height,
                                         std::string& why) {
  // The format stores each side in 16 bits.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    why = "a GIF cannot hold a screen of " + std::to_string(width) + "x" + std::to_string(height);
    return nullptr;
  }
  std::unique_ptr<GifFile> f(new GifFile);
  f->path_ = path;
  f->width_ = width;
  f->height_ = height;
  return f;
}

std::string GifFile::Add(const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                         const uint8_t* palette, int colours, int delay) {
  // A delay of 150000 becomes 65535 on the full frame, then 1x1 frames of 65535 and 18930. That
  // pixel was just drawn, so repainting it changes nothing.
  std::string why = Image(screen, x, y, w, h, palette, colours, std::min(delay, 65535));
  // One unchanged pixel a frame carries the rest of a long delay.
  for (delay -= 65535; why.empty() && delay > 0; delay -= 65535)
    why = Image(screen, x, y, 1, 1, palette, colours, std::min(delay, 65535));
  return why;
}

std::string GifFile::Image(const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                           const uint8_t* palette, int colours, int delay) {
  int err = 0;
  const std::vector<uint8_t> colourBytes(palette, palette + colours * 3);
  if (!gif_) {
    GifFileType* gif = EGifOpen(&bytes_, Collect, &err);
    if (!gif) return "cannot start a GIF: " + GifError(err);
    gif_ = gif;
    EGifSetGifVersion(gif, true);
    MapHolder global(palette, colours);
    if (!global.map) return "out of memory";
    if (EGifPutScreenDesc(gif, width_, height_, 8, 0, global.map) == GIF_ERROR)
      return "cannot write the GIF: " + GifError(gif->Error);
    // Taken before any frame is written, so it marks the end of the screen descriptor and global
    // map.
    afterHeader_ = bytes_.size();
    global_ = colourBytes;
  }
  auto* gif = static_cast<GifFileType*>(gif_);
  GraphicsControlBlock gcb{};
  // The drawn frame stays on the canvas, so the next one need only cover what changed.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) == GIF_ERROR)
    return "cannot write the GIF: " + GifError(gif->Error);
  std::unique_ptr<MapHolder> local;
  if (colourBytes != global_) {
    local = std::make_unique<MapHolder>(palette, colours);
    if (!local->map) return "out of memory";
  }
  if (EGifPutImageDesc(gif, x, y, w, h, false, local ? local->map : nullptr) == GIF_ERROR)
    return "cannot write the GIF: " + GifError(gif->Error);
  std::vector<GifPixelType> row(static_cast<size_t>(w));
  for (int r = 0; r < h; ++r) {
    // width_ is the stride of `screen`, and the rectangle must lie inside it. With width 320, x 5,
    // y 10 and r 2, the copy starts at 3845.
    std::memcpy(row.data(), screen.data() + static_cast<size_t>(y + r) * width_ + x, w);
    if (EGifPutLine(gif, row.data(), w) == GIF_ERROR)
      return "cannot write the GIF: " + GifError(gif->Error);
  }
  return "";
}

std::string GifFile::Close(bool loopForever) {
  if (!gif_) return "no frame to write";
  int err = 0;
  int done = EGifCloseFile(static_cast<GifFileType*>(gif_), &err);
  // The handle is gone even when closing fails, so it is cleared before the error return to keep
  // the destructor from closing it again.
  gif_ = nullptr;
  if (done == GIF_ERROR) return "cannot finish the GIF: " + GifError(err);
  if (loopForever) {
    // The application block browsers read: repeat count 0, for ever.
    static const uint8_t netscape[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                       'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    bytes_.insert(bytes_.begin() + static_cast<long>(afterHeader_), std::begin(netscape),
                  std::end(netscape));
  }
  FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f) return path_ + ": " + std::strerror(errno);
  bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose may overwrite errno, so the write's error is kept first. A failing fclose counts too,
  // as buffered bytes may reach the disk only then.
  int saved = errno;
  if (std::fclose(f) != 0 && written) return path_ + ": " + std::strerror(errno);
  if (!written) return path_ + ": " + std::strerror(saved);
  return "";
}

}  // namespace host
