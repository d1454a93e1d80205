// WebM and MP4 films of a show, through libavformat and libavcodec. Those
// libraries take tens of milliseconds to load, more than the player needs
// to start, so they live in a module of their own that only an export to
// film loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class VideoFile {
 public:
  virtual ~VideoFile() = default;
  // A picture (RGB, top row first, of the size given at Create) on show
  // from `startMs` for `ms` milliseconds; frames come in time order.
  virtual std::string Add(const uint8_t* rgb, int64_t startMs, int64_t ms) = 0;
  // A square-wave tone of the PC speaker; it comes before the frame that
  // covers its time.
  virtual void Tone(int hz, int64_t startMs, int ms) = 0;
  // Writes what is left and closes the file. Answers "" on success.
  virtual std::string Close() = 0;
};

// The film formats this build writes ("webm", "mp4"), none when the module
// is not installed beside the player.
std::vector<std::string> VideoFormats();

// A film of `format` at `path`, of pictures `width` x `height` shown at
// 4:3; nullptr and `why` when it cannot be made.
std::unique_ptr<VideoFile> CreateVideo(const std::string& path, const std::string& format,
                                       int width, int height, std::string& why);

}  // namespace host

// What the module exports; `why` is set when it answers nullptr.
extern "C" host::VideoFile* fdk_create_video(const char* path, const char* format, int width,
                                             int height, std::string* why);
