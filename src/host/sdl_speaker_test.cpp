#include "host/sdl_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace host {
namespace {

struct Segment {
  size_t length = 0;       // samples
  size_t signChanges = 0;  // inside the segment
};

// Splits the samples into the runs between stretches of silence (the square
// wave never sits at zero) and counts each run's sign changes.
std::vector<Segment> Segments(const std::vector<int16_t>& s) {
  constexpr size_t kGap = 32;  // zero samples that end a tone
  std::vector<Segment> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    Segment seg;
    size_t start = i;
    size_t zeros = 0;
    int last = s[i] > 0 ? 1 : -1;
    size_t end = i;
    for (; i < s.size() && zeros < kGap; ++i) {
      if (s[i] == 0) {
        ++zeros;
        continue;
      }
      zeros = 0;
      end = i + 1;
      int sign = s[i] > 0 ? 1 : -1;
      if (sign != last) ++seg.signChanges;
      last = sign;
    }
    seg.length = end - start;
    out.push_back(seg);
    i = end;
  }
  return out;
}

TEST(SdlSpeakerTest, DiskDriverRecordsEachFrequency) {
  if (!SdlSpeaker::SdlBuiltIn()) GTEST_SKIP() << "built without SDL2";
  std::string templ = (fs::temp_directory_path() / "fdk-speaker-XXXXXX").string();
  fs::path dir = mkdtemp(templ.data());
  fs::path raw = dir / "tones.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  {
    // What the sound libraries print while the device opens must not reach
    // the terminal (the disk driver announces itself on standard error).
    fs::path err = dir / "stderr.txt";
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    auto speaker = std::make_unique<SdlSpeaker>();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(fs::file_size(err), 0u);
    ASSERT_FALSE(speaker->Silent()) << "SDL's disk audio driver did not open";
    speaker->Tone(200, 100);
    speaker->Tone(0, 40);  // a pause keeps the tones apart
    speaker->Tone(500, 100);
    speaker->Silence();
  }
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t k = 0; k < samples.size(); ++k) {  // S16LE
    samples[k] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                      (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
  }
  std::vector<Segment> segs = Segments(samples);
  ASSERT_EQ(segs.size(), 2u);
  const int wantHz[] = {200, 500};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(wantHz[k]);
    double seconds = static_cast<double>(segs[k].length) / SdlSpeaker::kSampleRate;
    EXPECT_NEAR(seconds, 0.100, 0.003);
    double hz = (segs[k].signChanges + 1) / 2.0 / seconds;
    EXPECT_NEAR(hz, wantHz[k], wantHz[k] * 0.03);
  }
}

TEST(SdlSpeakerTest, WithoutDeviceItIsSilentButStillPlays) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  {
    SdlSpeaker speaker;
    EXPECT_TRUE(speaker.Silent());
    speaker.Tone(440, 5);
    speaker.Tone(-1, 1);
    speaker.Silence();
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace host
