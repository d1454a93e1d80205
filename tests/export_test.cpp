// flikplay --export as a user runs it: the GIF read back by giflib and the
// films by libavcodec, against the stills --dump writes of the same show.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable; posix_spawn gets it below so that the
// player runs in the test's own environment.
extern char** environ;

#include "gl/archive.h"
#include "gl/pic_writer.h"
#include "host/png_file.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// One frame of a GIF as a viewer shows it: the whole screen, composed.
struct GifFrame {
  // A full copy of the composed screen, three bytes a pixel, row by row from the top, so that it
  // compares directly with a still read from a PNG.
  std::vector<uint8_t> rgb;
  int delay = 0;  // hundredths
  // The rectangle stored in the file for this frame, from the top left of the screen. It can be
  // far smaller than what `rgb` shows.
  int x = 0, y = 0, width = 0, height = 0;
  // True when the frame carries a colour table of its own instead of using the file's global one.
  bool ownColours = false;
};

struct Gif {
  int width = 0, height = 0;
  bool loops = false;
  std::vector<GifFrame> frames;
  int Total() const {
    int t = 0;
    for (const GifFrame& f : frames) t += f.delay;
    return t;
  }
};

// Returns "" on success, else a message. One canvas is carried through all the frames: each paints
// its rectangle over what the frames before it left, and the result is copied into the list.
std::string ReadGif(const std::string& path, Gif& out) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) return "cannot open " + path;
  // DGifSlurp loads every frame into memory before any is looked at; the handle has to be closed
  // on this failure path too.
  if (DGifSlurp(gif) == GIF_ERROR) {
    DGifCloseFile(gif, &err);
    return "cannot read " + path;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<uint8_t> canvas(static_cast<size_t>(out.width) * out.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    for (int e = 0; e < img.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = img.ExtensionBlocks[e];
      // The identifier is 8 bytes of name and 3 of version, hence 11. Its presence alone counts as
      // looping; the repeat count that follows it is not read.
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
        out.loops = true;
    }
    // Zeroed first, so that a frame with no control block reads as a delay of 0.
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const GifImageDesc& d = img.ImageDesc;
    // A frame's own table takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        int c = img.RasterBits[y * d.Width + x];
        // The rectangle's offset turns a frame position into a screen position. For a clip at (10,
        // 178) on a screen 320 wide, its first pixel starts at byte (178 * 320 + 10) * 3 = 170910.
        size_t at = (static_cast<size_t>(d.Top + y) * out.width + d.Left + x) * 3;
        canvas[at] = map->Colors[c].Red;
        canvas[at + 1] = map->Colors[c].Green;
        canvas[at + 2] = map->Colors[c].Blue;
      }
    out.frames.push_back({canvas, gcb.DelayTime, d.Left, d.Top, d.Width, d.Height, d.ColorMap != nullptr});
  }
  DGifCloseFile(gif, &err);
  return "";
}

// A film decoded: its pictures as RGB (one sample from each block of the
// scale), their times, and the sound.
struct Film {
  // The size after sampling, not the coded one: a film 640 wide read with a scale of 2 gives 320.
  int width = 0, height = 0;
  // Shape of one coded pixel, width to height; 0/1 is libavformat's way of saying unknown.
  AVRational sar{0, 1};
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int64_t> ms;  // each picture's time
  double seconds = 0;       // the container's duration
  std::vector<float> sound;  // mono, at `rate`
  int rate = 0;
};

// Limits before rounding, so the cast cannot wrap: 255.4 gives 255 and -3.2 gives 0.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// Decodes the whole film into `out`. Only a failure to open is returned as a message; past that
// point the callers judge by the number of pictures and the sound they find.
std::string ReadFilm(const std::string& path, int scale, Film& out) {
  av_log_set_level(AV_LOG_FATAL);  // the sound decoder's notes on its lead-in
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return "cannot open " + path;
  avformat_find_stream_info(in, nullptr);
  // The container's duration is counted in units of 1/AV_TIME_BASE second.
  out.seconds = static_cast<double>(in->duration) / AV_TIME_BASE;
  // One decoder for each stream, at the stream's own index, so that a packet's stream_index finds
  // its decoder directly.
  std::vector<AVCodecContext*> dec(in->nb_streams, nullptr);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodec* c = avcodec_find_decoder(in->streams[i]->codecpar->codec_id);
    dec[i] = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(dec[i], in->streams[i]->codecpar);
    avcodec_open2(dec[i], c, nullptr);
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      out.sar = av_guess_sample_aspect_ratio(in, in->streams[i], nullptr);
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  // Takes out every frame the decoder has ready. One packet may yield none or several, so this
  // runs after each packet sent and again after the flush at the end.
  auto drain = [&](unsigned s) {
    while (avcodec_receive_frame(dec[s], f) >= 0) {
      AVStream* st = in->streams[s];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        out.width = f->width / scale;
        out.height = f->height / scale;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < out.height; ++y)
          for (int x = 0; x < out.width; ++x) {
            // Samples near the middle of each block. With a scale of 2, x = 5 reads luma column 11
            // and, halved, chroma column 5: each sampled pixel then has a chroma sample of its
            // own, unmixed with its neighbours.
            int px = x * scale + scale / 2, py = y * scale + scale / 2;
            // Undoes limited-range BT.601 on 8-bit planes with chroma halved both ways: black is
            // luma 16, white 235, and neutral chroma 128. White gives 1.164 * 219 = 254.9, which
            // rounds to 255.
            double Y = f->data[0][py * f->linesize[0] + px] - 16.0;
            double U = f->data[1][py / 2 * f->linesize[1] + px / 2] - 128.0;
            double V = f->data[2][py / 2 * f->linesize[2] + px / 2] - 128.0;
            rgb.push_back(Clamp(1.164 * Y + 1.596 * V));
            rgb.push_back(Clamp(1.164 * Y - 0.392 * U - 0.813 * V));
            rgb.push_back(Clamp(1.164 * Y + 2.017 * U));
          }
        out.pictures.push_back(std::move(rgb));
        // Rescaled from the stream's own time unit to whole milliseconds, which is why the times
        // are compared with a tolerance of 1.
        out.ms.push_back(av_rescale_q(f->best_effort_timestamp, st->time_base, {1, 1000}));
      } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        out.rate = f->sample_rate;
        // Planar sound keeps each channel in an array of its own, packed sound interleaves them.
        // Either way only the first channel is kept: in packed stereo, sample 3 is at index 6.
        // Samples are read as floats, so the decoder has to deliver that type.
        const bool planar = f->format == AV_SAMPLE_FMT_FLTP;
        for (int i = 0; i < f->nb_samples; ++i)
          out.sound.push_back(reinterpret_cast<const float*>(f->data[0])[planar ? i : i * f->ch_layout.nb_channels]);
      }
    }
  };
  while (av_read_frame(in, pkt) >= 0) {
    unsigned s = static_cast<unsigned>(pkt->stream_index);
    if (dec[s] && avcodec_send_packet(dec[s], pkt) >= 0) drain(s);
    // av_read_frame hands over a reference with each packet; it is dropped here before the packet
    // is reused.
    av_packet_unref(pkt);
  }
  // An empty packet tells a decoder that the stream has ended. Decoders hold frames back, so
  // without this second round the last pictures and the end of the sound could be missing.
  for (unsigned s = 0; s < in->nb_streams; ++s) {
    avcodec_send_packet(dec[s], nullptr);
    drain(s);
    avcodec_free_context(&dec[s]);
  }
  av_frame_free(&f);
  av_packet_free(&pkt);
  avformat_close_input(&in);
  return "";
}

// A plain picture with its own palette: all `colour`, except for the first ten rows stored, which
// are colour 2 (near white). It needs h to be at least 10. `shade` goes to entry 1, so callers
// pass 1 as `colour` to see it.
gl::Image Picture(int w, int h, uint8_t colour, gl::Rgb shade) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8, img.ownPalette = true;
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  std::fill(img.pixels.begin(), img.pixels.begin() + w * 10, 2);
  img.palette[1] = shade;
  img.palette[2] = {252, 252, 252};
  // Not used by the picture itself: the clip in Fixture is filled with colour 3.
  img.palette[3] = {0, 252, 0};
  return img;
}

// Unlike Picture it does not mark a palette as its own, so the clip brings no colours along.
gl::Image Square(int w, int h, uint8_t colour) {
  gl::Image img;
  img.width = w, img.height = h, img.bits = 8;
  img.pixels.assign(static_cast<size_t>(w) * h, colour);
  return img;
}

// Every test works in a fresh folder. The helpers reuse fixed names in it (err, stills, out.gif),
// so each call replaces what the one before left on disk; results are therefore returned in
// memory.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = e2e::TempDir("fdk-export"); }
  // Removed after a failed test as well, so whatever a failure needs to show has to be in its
  // message.
  void TearDown() override { fs::remove_all(root_); }

  // Writes NAME.GL with the script as NAME.TXT next to two pictures, blue and red, and a 4x2 clip,
  // and returns its path. Scripts load them as BACK, RED and SQ.
  std::string Fixture(const std::string& name, const std::string& script) {
    std::string bytes;
    EXPECT_EQ(gl::WriteArchive({{name + ".TXT", 0, script},
                                {"BACK.PIC", 0, gl::EncodePic(Picture(160, 100, 1, {0, 0, 252}), 'L', 0x08)},
                                {"RED.PIC", 0, gl::EncodePic(Picture(160, 100, 1, {252, 0, 0}), 'L', 0x08)},
                                {"SQ.CLP", 0, gl::EncodeClip(Square(4, 2, 3), 0x08, true)}},
                               bytes),
              "");
    std::string path = root_ + "/" + name + ".GL";
    e2e::WriteFileBytes(path, bytes);
    return path;
  }

  // flikplay with `args`; standard output, standard error in `err`.
  std::string Flikplay(const std::string& args, std::string& err, int* status) {
    // The command passes through a shell, so callers quote the paths within `args`. Standard input
    // and error are no terminal here, which matters for the progress line.
    std::string out = e2e::Run("'" + e2e::Program("flikplay") + "' " + args + " </dev/null 2>'" +
                                   root_ + "/err'",
                               status);
    err = e2e::ReadFileBytes(root_ + "/err");
    return out;
  }

  // What --dump writes for `file`, as RGB and in order: the reference that the exports are
  // measured against.
  std::vector<std::vector<uint8_t>> Stills(const std::string& file) {
    std::string err;
    int status = -1;
    // Stills of an earlier, longer show would otherwise be counted with this one's.
    fs::remove_all(root_ + "/stills");
    Flikplay("--dump '" + root_ + "/stills' '" + file + "'", err, &status);
    EXPECT_EQ(status, 0) << err;
    std::vector<std::vector<uint8_t>> out;
    // Numbers start at 1 and the first gap ends the list: with frames 0001 to 0003 there, 0004 is
    // missing and three stills are returned.
    for (int n = 1;; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/stills/frame-%04d.png", n);
      if (!fs::exists(root_ + name)) break;
      std::vector<uint8_t> rgb;
      int w = 0, h = 0;
      EXPECT_EQ(host::ReadPng(root_ + name, rgb, w, h), "");
      out.push_back(std::move(rgb));
    }
    return out;
  }

  // Exports to a GIF and reads it back. `extra` holds further options, such as --hold, and stands
  // before the input file.
  Gif Export(const std::string& file, const std::string& extra = "") {
    std::string err;
    int status = -1;
    std::string gif = root_ + "/out.gif";
    Flikplay("--export '" + gif + "' " + extra + " '" + file + "'", err, &status);
    EXPECT_EQ(status, 0) << err;
    Gif g;
    EXPECT_EQ(ReadGif(gif, g), "");
    return g;
  }

  // Each still is on show, in order, in a frame of the GIF; the delays of
  // the frames that show them.
  std::vector<int> Match(const Gif& gif, const std::vector<std::vector<uint8_t>>& stills,
                         const std::string& what) {
    std::vector<int> delays;
    // Only moves forward, which enforces the order, and stays put after a match, so equal stills
    // in a row may share one frame. SPIN.GL has 42 stills but 41 frames: its last two both find
    // the final frame, and its delay of 216 is listed twice.
    size_t at = 0;
    for (size_t s = 0; s < stills.size(); ++s) {
      while (at < gif.frames.size() && gif.frames[at].rgb != stills[s]) ++at;
      // The list stays short after a miss, so the caller's comparison of delays fails along with
      // this.
      if (at == gif.frames.size()) {
        ADD_FAILURE() << what << ": still " << s + 1 << " is not on show in the GIF";
        break;
      }
      delays.push_back(gif.frames[at].delay);
    }
    return delays;
  }

  std::string root_;
};

// `n` times `v`, followed by `then`; calls nest to describe a show in stretches. Repeat(2, 5, {7})
// is {5, 5, 7}.
std::vector<int> Repeat(int n, int v, std::vector<int> then = {}) {
  std::vector<int> out(static_cast<size_t>(n), v);
  out.insert(out.end(), then.begin(), then.end());
  return out;
}

TEST_F(ExportTest, TheSamplesAsGifsShowEachStillForTheScriptsTime) {
  struct Case {
    const char* sample;
    // Holds one entry for each still, not for each frame: INTRO.GL has a single still, found in
    // the last of its 17 frames.
    std::vector<int> stillDelays;  // hundredths the frame of each still stays
    int total;
    size_t frames;
  } cases[] = {
      // 25 steps of WAIT 6, 16 steps of a FLOAT with delay 4, then the WAITKEY's hold.
      {"DEMO.GL", Repeat(25, 6, Repeat(16, 4, {200})), 25 * 6 + 16 * 4 + 200, 42},
      // 16 wipe steps of 3; the title's TEXT, under three NOTEs of 3, 3 and 6 ticks, and the hold.
      {"INTRO.GL", {66 + 200}, 16 * 3 + 66 + 200, 17},
      // 9 steps of a FLOAT with delay 3; 32 WAIT 5 of the counted loop, the
      // last also holding the NOTE and the WAITKEY.
      {"SPIN.GL", Repeat(9, 3, Repeat(31, 5, {5 + 11 + 200, 5 + 11 + 200})),
       9 * 3 + 32 * 5 + 11 + 200, 41},
  };
  for (const Case& c : cases) {
    std::string file = std::string(FDK_BINARY_DIR) + "/samples/" + c.sample;
    Gif gif = Export(file);
    // Match passes over frames that equal no still, such as the wipe steps of INTRO.GL. The total
    // and the frame count below cover those: 16 * 3 + 66 + 200 = 314 hundredths in 17 frames.
    EXPECT_EQ(Match(gif, Stills(file), c.sample), c.stillDelays) << c.sample;
    EXPECT_EQ(gif.Total(), c.total) << c.sample;
    EXPECT_EQ(gif.frames.size(), c.frames) << c.sample;
    EXPECT_FALSE(gif.loops) << c.sample << " ends: it plays once";
  }
}

// The README shows docs/demo.gif as what the exporter makes of DEMO.GL: it
// must still be that, frame for frame (after a change of the sample, make
// it again with flikplay --export docs/demo.gif build/samples/DEMO.GL).
TEST_F(ExportTest, TheReadmesGifIsTheExportOfTheDemo) {
  Gif now = Export(std::string(FDK_BINARY_DIR) + "/samples/DEMO.GL");
  Gif shown;
  ASSERT_EQ(ReadGif(std::string(FDK_SOURCE_DIR) + "/docs/demo.gif", shown), "");
  // Has to stop the test when it fails, since the loop uses one index for both lists.
  ASSERT_EQ(shown.frames.size(), now.frames.size());
  for (size_t i = 0; i < now.frames.size(); ++i) {
    EXPECT_EQ(shown.frames[i].rgb, now.frames[i].rgb) << "frame " << i;
    EXPECT_EQ(shown.frames[i].delay, now.frames[i].delay) << "frame " << i;
  }
}

TEST_F(ExportTest, AnEndlessShowLoopsForEverWithOnlyTheChangesWritten) {
  // Blue, the clip over it, red (a palette of its own), then round again.
  std::string file = Fixture("LOOP",
                             "VIDEO L\r\nPLOAD BACK,1\r\nPLOAD RED,2\r\nCLOAD SQ,1\r\n"
                             "AGAIN:\r\nPFADE 0,1\r\nWAIT 50\r\nPUTUP 10,20,1\r\nWAITKEY 25\r\n"
                             "PFADE 0,2\r\nWAITKEY\r\nGOTO AGAIN\r\n");
  // The hold applies to a WAITKEY without a time: 0.333 s becomes 33 hundredths, while WAITKEY 25
  // keeps its 25.
  Gif gif = Export(file, "--hold 0.333");
  auto stills = Stills(file);
  // The script never ends by itself, yet one pass is all that is dumped: blue, blue with the clip,
  // red.
  ASSERT_EQ(stills.size(), 3u);
  EXPECT_EQ(Match(gif, stills, "loop"), (std::vector<int>{50, 25, 33}));
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_TRUE(gif.loops);
  EXPECT_EQ(gif.width, 320);
  // The clip alone, at (10, 20) from the lower left of a 200-row screen.
  const GifFrame& clip = gif.frames[1];
  // The script counts from the bottom, the GIF from the top: 200 - 20 - 2 rows of clip = 178.
  EXPECT_EQ(std::vector<int>({clip.x, clip.y, clip.width, clip.height}), (std::vector<int>{10, 178, 4, 2}));
  // A new palette: the whole frame, in its own colours.
  const GifFrame& red = gif.frames[2];
  EXPECT_EQ(std::vector<int>({red.x, red.y, red.width, red.height}), (std::vector<int>{0, 0, 320, 200}));
  EXPECT_TRUE(red.ownColours);
}

TEST_F(ExportTest, ShortFramesMergeAndAWaitKeyHoldsAsAsked) {
  std::string file = Fixture("SHORT",
                             "VIDEO L\r\nPLOAD BACK,1\r\nCLOAD SQ,1\r\nPFADE 0,1\r\nWAITKEY\r\n"
                             "PUTUP 0,0,1\r\nWAIT 1\r\nPUTUP 50,0,1\r\nWAIT 1\r\nPUTUP 90,0,1\r\n"
                             "WAITKEY 7\r\nEXIT\r\n");
  Gif gif = Export(file, "--hold 1.5");
  // The first clip lasts 1/100 s: it goes into the next frame, which shows
  // both clips for 2/100 s.
  std::vector<int> delays;
  for (const GifFrame& f : gif.frames) delays.push_back(f.delay);
  // The bare WAITKEY takes the 1.5 s, the two waits of 1 add up to 2, and WAITKEY 7 keeps its own
  // time.
  EXPECT_EQ(delays, (std::vector<int>{150, 2, 7}));
  EXPECT_FALSE(gif.loops);
  auto stills = Stills(file);
  // One more than the GIF has frames: the still with the first clip alone is merged away. Match
  // would report it as missing, so the frames are checked directly.
  ASSERT_EQ(stills.size(), 4u);
  EXPECT_EQ(gif.frames[1].rgb, stills[2]) << "the merged frame shows what followed it";
}

// The GIF, checked against the stills in the tests above, serves as the reference here: each film
// must have the same pictures at the same times.
TEST_F(ExportTest, FilmsHaveTheFramesTimesAndToneOfTheShow) {
  const std::string spin = std::string(FDK_BINARY_DIR) + "/samples/SPIN.GL";
  Gif gif = Export(spin);
  for (const char* format : {"webm", "mp4"}) {
    std::string out = root_ + "/spin." + format, err;
    int status = -1;
    Flikplay("--export '" + out + "' '" + spin + "'", err, &status);
    ASSERT_EQ(status, 0) << format << ": " << err;
    Film film;
    // Both films are written at twice the screen's size; reading with a scale of 2 brings the
    // pictures back to the GIF's pixels.
    ASSERT_EQ(ReadFilm(out, 2, film), "") << format;
    EXPECT_EQ(film.width, 320) << format << ": 640 wide, twice the screen";
    EXPECT_EQ(film.height, 200) << format;
    // WebM keeps the shown width in whole pixels: 533 for 533 1/3.
    EXPECT_NEAR(640.0 * film.sar.num / film.sar.den / 400, 4.0 / 3, 0.002) << format << ": shown at 4:3";
    ASSERT_EQ(film.pictures.size(), gif.frames.size()) << format;
    EXPECT_NEAR(film.seconds, gif.Total() / 100.0, 0.05) << format;
    // A sound codec's lead-in may move the whole film a few milliseconds on.
    EXPECT_LE(film.ms[0], 10) << format;
    // When the next picture is due, in milliseconds from the first: GIF delays are hundredths,
    // hence the factor of 10. Starting from the first picture's time cancels any shift of the
    // whole film.
    int64_t at = 0;
    for (size_t i = 0; i < film.pictures.size(); ++i) {
      EXPECT_NEAR(film.ms[i] - film.ms[0], at, 1) << format << " frame " << i;
      at += gif.frames[i].delay * 10;
      long sum = 0;
      int worst = 0;
      for (size_t p = 0; p < film.pictures[i].size(); ++p) {
        // The bytes are widened to int before subtracting, so a negative difference is kept and
        // abs sees it.
        int d = std::abs(film.pictures[i][p] - gif.frames[i].rgb[p]);
        sum += d;
        worst = std::max(worst, d);
      }
      // An average allows for lossy coding, where single pixels may be well off; the limit on the
      // worst pixel applies to WebM alone.
      double mean = static_cast<double>(sum) / static_cast<double>(film.pictures[i].size());
      EXPECT_LT(mean, 2.0) << format << " frame " << i;
      // VP9 is lossless here: only the colour conversion's rounding.
      if (std::string(format) == "webm") {
        EXPECT_LE(worst, 4) << " frame " << i;
      }
    }
    // NOTE 880,2 sounds after the wheel rolls in (9 steps of 3/100 s) and
    // the 32 waits of 1/20 s, for 2 ticks.
    ASSERT_GT(film.rate, 0) << format;
    // Root mean square of the sound between two times in seconds; `to` must lie after `from`. It
    // divides by the length of the whole window, so samples beyond the end of the sound count as
    // silence.
    auto rms = [&](double from, double to) {
      double s = 0;
      size_t a = static_cast<size_t>(from * film.rate), b = static_cast<size_t>(to * film.rate);
      for (size_t i = a; i < b && i < film.sound.size(); ++i) s += film.sound[i] * film.sound[i];
      return std::sqrt(s / static_cast<double>(b - a));
    };
    // The tone starts at 9 * 0.03 + 32 * 0.05 = 1.87 s and lasts about 0.11 s, to 1.98 s. The loud
    // window lies just inside that; the silent ones keep about 0.1 s away, which leaves room for a
    // codec to smear the edges.
    EXPECT_LT(rms(0.1, 1.77), 0.01) << format << ": silent before the tone";
    EXPECT_GT(rms(1.89, 1.97), 0.1) << format << ": the tone";
    EXPECT_LT(rms(2.07, 3.5), 0.01) << format << ": silent after it";
  }
}

TEST_F(ExportTest, AFilmOfA640By350ScreenIsTwiceItsSizeShownAt4To3) {
  const std::string intro = std::string(FDK_BINARY_DIR) + "/samples/INTRO.GL";
  Gif gif = Export(intro);
  std::string out = root_ + "/intro.mp4", err;
  int status = -1;
  Flikplay("--export '" + out + "' '" + intro + "'", err, &status);
  ASSERT_EQ(status, 0) << err;
  Film film;
  ASSERT_EQ(ReadFilm(out, 2, film), "");
  EXPECT_EQ(film.width, 640) << "twice the screen: every pixel has a colour sample of its own";
  EXPECT_EQ(film.height, 350);
  // 4/3 divided by 1280/700 is 35/48. Multiplying crosswise compares the ratios exactly, whether
  // or not the file stores the fraction reduced.
  EXPECT_EQ(film.sar.num * 48, film.sar.den * 35) << "1280x700 shown at 4:3";
  ASSERT_EQ(film.pictures.size(), gif.frames.size());
  EXPECT_NEAR(film.seconds, gif.Total() / 100.0, 0.05);
  const std::vector<uint8_t>& last = film.pictures.back();
  long sum = 0;
  for (size_t p = 0; p < last.size(); ++p) sum += std::abs(last[p] - gif.frames.back().rgb[p]);
  EXPECT_LT(static_cast<double>(sum) / static_cast<double>(last.size()), 2.0);
}

TEST_F(ExportTest, FailuresLeaveNoFileAndWrongFormatsAreNamed) {
  const std::string good = std::string(FDK_BINARY_DIR) + "/samples/SPIN.GL";
  // The length is passed because the text contains a zero byte, where a string built from the
  // pointer alone would end.
  e2e::WriteFileBytes(root_ + "/BROKEN.GL", std::string("\x05\x00not an archive at all", 22));
  fs::create_directories(root_ + "/out");
  e2e::WriteFileBytes(root_ + "/out/KEEP.gif", "old");
  struct Case {
    const char* what;
    std::string args;
    // 1 when a show cannot be read or its output written, 2 when the command line itself is
    // refused.
    int status;
    // Needs only to occur somewhere in standard error.
    std::string said;
  } cases[] = {
      {"a broken archive", "--export '" + root_ + "/out/NEW.gif' '" + root_ + "/BROKEN.GL'", 1,
       "not a GRASP archive"},
      {"a broken archive over an old file",
       "--export '" + root_ + "/out/KEEP.gif' '" + root_ + "/BROKEN.GL'", 1, "not a GRASP archive"},
      {"a missing file", "--export '" + root_ + "/out/NEW.gif' '" + root_ + "/NONE.GL'", 1,
       "file not found"},
      {"a folder that cannot be written", "--export /proc/NEW.gif '" + good + "'", 1, "/proc"},
      {"an unknown extension", "--export '" + root_ + "/out/NEW.avi' '" + good + "'", 2,
       "it writes gif, webm, mp4"},
      {"no extension", "--export '" + root_ + "/out/NEW' '" + good + "'", 2, "it writes gif"},
      {"two files into one", "--export '" + root_ + "/out/NEW.gif' '" + good + "' '" + good + "'", 2,
       "ends in /"},
      {"a bad hold", "--export '" + root_ + "/out/NEW.gif' --hold -1 '" + good + "'", 2, "--hold"},
  };
  for (const Case& c : cases) {
    std::string err;
    int status = -1;
    Flikplay(c.args, err, &status);
    EXPECT_EQ(status, c.status) << c.what << ": " << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
    // Listing the whole folder catches leftover temporary files as well as a half-written NEW.gif.
    // The folder is shared by all cases, and KEEP.gif must come through each of them with its old
    // contents.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root_ + "/out")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"KEEP.gif"}) << c.what;
    EXPECT_EQ(e2e::ReadFileBytes(root_ + "/out/KEEP.gif"), "old") << c.what;
  }
}

TEST_F(ExportTest, AnExportStoppedByASignalLeavesNoFile) {
  // A thousand frames of film: long enough to be caught while it writes.
  std::string file = Fixture("LONG",
                             "VIDEO L\r\nPLOAD BACK,1\r\nCLOAD SQ,1\r\nMARK 999\r\nPFADE 0,1\r\n"
                             "WAIT 5\r\nPUTUP 10,20,1\r\nWAIT 5\r\nLOOP\r\n");
  fs::create_directories(root_ + "/out");
  const std::string player = e2e::Program("flikplay"), out = root_ + "/out/long.mp4";
  // Set on the test process itself, and inherited by the players it starts.
  rlimit noCore{0, 0};  // SIGQUIT would leave a core file in the build
  ::setrlimit(RLIMIT_CORE, &noCore);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // Started directly rather than through Flikplay's shell, so that `pid` is the player's own and
    // the signal reaches it. The array must end in a null pointer.
    std::vector<char*> argv = {const_cast<char*>(player.c_str()), const_cast<char*>("--export"),
                               const_cast<char*>(out.c_str()), const_cast<char*>(file.c_str()),
                               nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&io);
    // Its temporary file beside OUT shows that it is writing.
    bool writing = false;
    // Waits up to 1000 * 10 ms = 10 s. The name is only tested for its prefix (rfind at position
    // 0), since the rest of it varies.
    for (int i = 0; i < 1000 && !writing; ++i) {
      for (const auto& e : fs::directory_iterator(root_ + "/out"))
        writing = writing || e.path().filename().string().rfind(".long.mp4.", 0) == 0;
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, sig);
    // The child is signalled and collected before `writing` is asserted, so a failure there leaves
    // no process behind.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(writing) << "no temporary file was seen";
    // The player must die of the signal itself; cleaning up and then exiting with an ordinary
    // status would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    // A finished long.mp4 would fail this too, so the signal has to arrive before the film is
    // complete.
    EXPECT_TRUE(fs::is_empty(root_ + "/out")) << "signal " << sig << ": a file is left";
  }
}

TEST_F(ExportTest, ManyFilesIntoAFolderWithTheirProgressOnATerminal) {
  const std::string samples = std::string(FDK_BINARY_DIR) + "/samples/";
  fs::create_directories(root_ + "/sub");
  // The names differ only in case, and that already counts as a clash: neither file is exported,
  // as the list of written files below shows.
  fs::copy_file(samples + "SPIN.GL", root_ + "/sub/spin.gl");
  e2e::WriteFileBytes(root_ + "/BROKEN.GL", "broken");
  std::string err;
  int status = -1;
  std::string out = Flikplay("--export '" + root_ + "/gifs/' '" + samples + "DEMO.GL' '" + samples +
                                 "SPIN.GL' '" + root_ + "/BROKEN.GL' '" + samples + "INTRO.GL' '" +
                                 root_ + "/sub/spin.gl'",
                             err, &status);
  // One bad file does not stop the rest: DEMO and INTRO are still written, but the status reports
  // that something failed.
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find(samples + "SPIN.GL and " + root_ + "/sub/spin.gl have the same name"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(root_ + "/BROKEN.GL: not a GRASP archive"), std::string::npos) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos) << "no progress line without a terminal";
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(root_ + "/gifs")) written.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"DEMO.gif", "INTRO.gif"})) << out;

  // Placed after the checks that need no terminal, so those run on machines without tmux too.
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "no tmux";
  // Only standard output is redirected, which leaves standard error on the terminal for the
  // progress lines. The sleep keeps the pane open so that it can still be captured.
  e2e::Tmux t("'" + e2e::Program("flikplay") + "' --export '" + root_ + "/more/' '" + samples +
                  "DEMO.GL' '" + samples + "SPIN.GL' >/dev/null; sleep 30",
              root_, 100, 25);
  // Waiting for the second file's line means the first one's is already on screen. The times are
  // rounded totals: 398 hundredths shows as 4.0 s, 414 as 4.1 s.
  ASSERT_TRUE(t.WaitFor("[2/2] " + samples + "SPIN.GL: 41 frames, 4.0 s")) << t.Capture();
  EXPECT_NE(t.Capture().find("[1/2] " + samples + "DEMO.GL: 42 frames, 4.1 s"), std::string::npos)
      << t.Capture();
}

}  // namespace
