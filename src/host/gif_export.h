// GIF animations through giflib: the screen's colour indexes as they are,
// each frame in the palette it was shown in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class GifFile {
 public:
  ~GifFile();
  // A GIF of `width` x `height` (square pixels) to be written at `path`
  // when it is closed; nothing is written before.
  static std::unique_ptr<GifFile> Create(const std::string& path, int width, int height,
                                         std::string& why);

  // The part (x, y, w, h; top row first) of a screen of colour indexes, in
  // `colours` colours of `palette` (RGB bytes; `colours` a power of two up
  // to 256), on show for `delay` hundredths of a second. A palette that
  // differs from the first frame's goes with the frame. A delay longer
  // than the field holds is carried by frames that change nothing.
  std::string Add(const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                  const uint8_t* palette, int colours, int delay);
  // Writes the file: played once, or again and again for ever.
  std::string Close(bool loopForever);

 private:
  GifFile() = default;
  std::string Image(const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                    const uint8_t* palette, int colours, int delay);

  std::string path_;
  int width_ = 0, height_ = 0;
  void* gif_ = nullptr;  // GifFileType, opened on the first frame
  std::vector<uint8_t> bytes_;
  size_t afterHeader_ = 0;  // where the looping block goes
  std::vector<uint8_t> global_;
};

}  // namespace host
