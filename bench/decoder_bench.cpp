// The picture decoder against libavcodec's in the same run: the time from a
// member's bytes to colour indexes and palette, for the pictures a show
// holds. Rounds alternate which decoder goes first; each decoder's median
// over the rounds is reported, and the ratio ours / libavcodec's.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl/archive.h"
#include "gl/pic.h"
#include "gl/pic_writer.h"
#include "gl/samples.h"

namespace {

using Clock = std::chrono::steady_clock;

// The field's decoder, opened once as a player would keep it.
class AvPictor {
 public:
  AvPictor() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PICTOR);
    ctx_ = avcodec_alloc_context3(codec);
    // A libavcodec built without this decoder gives a null codec; ok_ then stays false, every
    // Decode fails and main stops at its first picture.
    ok_ = codec && avcodec_open2(ctx_, codec, nullptr) == 0;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~AvPictor() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
  }
  // One packet in, one frame out. av_new_packet allocates the padding libavcodec needs past the
  // data, so the bytes are copied in, and that copy counts in the measured time. Only PAL8 passes,
  // since main compares data[0] as one colour index per byte.
  bool Decode(const std::string& file) {
    if (!ok_ || av_new_packet(pkt_, static_cast<int>(file.size())) != 0) return false;
    std::memcpy(pkt_->data, file.data(), file.size());
    bool done = avcodec_send_packet(ctx_, pkt_) == 0 && avcodec_receive_frame(ctx_, frame_) == 0;
    // Frees the payload on success and failure alike, or each timed call would leak one.
    av_packet_unref(pkt_);
    return done && frame_->format == AV_PIX_FMT_PAL8;
  }
  // Still owned by this object; the next Decode overwrites it.
  const AVFrame* frame() const { return frame_; }

 private:
  AVCodecContext* ctx_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool ok_ = false;
};

// A fixed seed and a fixed order of calls give the same pictures on every run; one more call to
// Random changes all that are drawn after it.
uint32_t g_seed = 12345;
// The product wraps at 32 bits and the shift leaves 0..65535, so the result is 0..n-1; n must be
// above zero.
int Random(int n) { return static_cast<int>((g_seed = g_seed * 1103515245 + 12345) >> 16) % n; }

// One byte per pixel whatever `bits` is.
gl::Image Blank(int w, int h, int bits) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = bits;
  img.pixels.assign(static_cast<size_t>(w) * h, 0);
  img.palette = gl::DefaultPalette(bits);
  img.ownPalette = bits == 8;
  return img;
}

// Filled rectangles and outlines over bands: drawn art of `colours` colours.
gl::Image Drawn(int w, int h, int bits) {
  gl::Image img = Blank(w, h, bits);
  const int colours = 1 << bits;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels[static_cast<size_t>(y) * w + x] = (y / 23) % colours;
  for (int i = 0; i < 40; ++i) {
    // At 320x200, x1 is x0 + 10..115 and y1 is y0 + 6..71, cut off at the last column and row.
    // Even shapes are filled, odd ones only outlined.
    int x0 = Random(w), y0 = Random(h), x1 = std::min(w - 1, x0 + 10 + Random(w / 3)),
        y1 = std::min(h - 1, y0 + 6 + Random(h / 3)), c = Random(colours);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (i % 2 == 0 || y == y0 || y == y1 || x == x0 || x == x1)
          img.pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(c);
  }
  return img;
}

// The upper half runs, the lower half noise.
gl::Image HalfNoise() {
  gl::Image img = Drawn(320, 200, 8);
  // 64000 pixels, so noise starts at index 32000, the first pixel of row 100.
  for (size_t i = img.pixels.size() / 2; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<uint8_t>(Random(256));
  return img;
}

// Empty if the archive is absent or unreadable or lacks the member; main then stops with an error.
std::string SampleMember(const char* archiveName, const char* member) {
  for (const gl::SampleFile& f : gl::SampleArchives()) {
    if (f.name != archiveName) continue;
    gl::Archive a;
    if (!gl::ReadArchive(f.bytes, a).empty()) break;
    for (const gl::Member& m : a.members)
      if (m.name == member) return m.data;
  }
  return "";
}

// Sorts its own copy; `v` must not be empty. With 41 rounds it picks index 20, the true middle.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  struct Picture {
    const char* what;
    std::string file;
  } pictures[] = {
      {"HILLS.PIC, 320x200 256 colours, mostly runs", SampleMember("DEMO.GL", "HILLS.PIC")},
      {"320x200 256 colours, half noise", gl::EncodePic(HalfNoise(), 'L', 0x08)},
      {"320x200 4 colours (2 bits)", gl::EncodePic(Drawn(320, 200, 2), 'A', 0x02)},
      {"320x200 16 colours (4 bits packed)", gl::EncodePic(Drawn(320, 200, 4), 'I', 0x04)},
      {"640x350 16 colours in 4 planes", gl::EncodePic(Drawn(640, 350, 4), 'G', 0x31)},
  };
  constexpr int kRounds = 41, kPerRound = 50;
  AvPictor av;
  std::printf("%-46s %10s %12s %7s\n", "decode, median of rounds", "ours us", "libavcodec",
              "ratio");
  int worse = 0;
  for (const Picture& p : pictures) {
    if (p.file.empty() || !av.Decode(p.file)) {
      std::printf("%-46s libavcodec cannot decode it\n", p.what);
      return 1;
    }
    gl::Image img;
    std::string why = gl::DecodePic(p.file, img);
    if (!why.empty()) {
      std::printf("%-46s %s\n", p.what, why.c_str());
      return 1;
    }
    // Both must read the same picture, or the times compare nothing.
    const AVFrame* f = av.frame();
    // Row by row, because libavcodec may pad its rows: linesize can exceed the width, while ours
    // lie back to back.
    for (int y = 0; y < img.height; ++y)
      if (std::memcmp(&img.pixels[static_cast<size_t>(y) * img.width],
                      f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0], img.width) != 0) {
        std::printf("%-46s the decoders differ at row %d\n", p.what, y);
        return 1;
      }
    std::vector<double> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        // Round 0 starts with ours, round 1 with libavcodec's, and so on.
        bool oursNow = (round + turn) % 2 == 0;
        auto start = Clock::now();
        for (int i = 0; i < kPerRound; ++i) {
          if (oursNow)
            gl::DecodePic(p.file, img);
          else
            av.Decode(p.file);
        }
        double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                    kPerRound;
        (oursNow ? ours : theirs).push_back(us);
      }
    }
    double a = Median(ours), b = Median(theirs);
    // Counts the pictures where our median is strictly higher; a tie is not worse.
    worse += a > b;
    std::printf("%-46s %10.1f %12.1f %6.2fx\n", p.what, a, b, a / b);
  }
  std::printf("%s\n", worse ? "slower than libavcodec on some picture" : "never slower than libavcodec");
  // Being slower does not fail the run: only a picture that cannot be decoded or differs returns
  // 1.
  return 0;
}
