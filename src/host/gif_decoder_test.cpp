/*
 * Tests the GIF decoder on files built in memory with giflib's encoder, so no sample files are
 * needed. WriteGif turns Frame descriptions into bytes, which Append gathers in a string. One test
 * compares the result with libavcodec's, using AvDecode and Rgb to bring both to plain RGB;
 * another fixes placement, background and palette choice with two frames; the last feeds unusable
 * input and expects both a reason and an empty picture.
 */
#include "host/gif_decoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace host {
namespace {

// GIF files for the tests, written by giflib's encoder.
int Append(GifFileType* gif, const GifByteType* data, int n) {
  // UserData is the string WriteGif passed to EGifOpen; returning n tells giflib the whole block
  // was taken.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  std::vector<uint8_t> pixels;   // width x height, top row first
  std::vector<GifColorType> map; // a local colour map when not empty
  int transparent = -1;          // an index marked transparent by a control block
};

std::string WriteGif(int w, int h, const std::vector<GifColorType>& global, int background,
                     const std::vector<Frame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  EXPECT_NE(gif, nullptr);
  // Selects GIF89a, the version that defines the control block written below.
  EGifSetGifVersion(gif, true);
  // GifMakeMapObject takes only power-of-two counts, so the colour lists in these tests have 2, 4,
  // 8, 16 or 256 entries.
  auto mapOf = [](const std::vector<GifColorType>& colours) {
    return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  };
  ColorMapObject* g = global.empty() ? nullptr : mapOf(global);
  EXPECT_EQ(EGifPutScreenDesc(gif, w, h, 8, background, g), GIF_OK);
  for (const Frame& f : frames) {
    if (f.transparent >= 0) {
      // The flag 1 says a transparent index is present; the two zeros are the delay, low byte
      // first, and the index comes last.
      GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
    }
    ColorMapObject* local = f.map.empty() ? nullptr : mapOf(f.map);
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local), GIF_OK);
    // The encoder only records the interlace flag and writes rows as they come, so the file order
    // is worked out here. A height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<int> order;
    if (f.interlace) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int r = start; r < f.height; r += step) order.push_back(r);
    } else {
      for (int r = 0; r < f.height; ++r) order.push_back(r);
    }
    for (int r : order) {
      // A copy, because EGifPutLine takes a pointer to non-const pixels and the frame is const.
      std::vector<GifPixelType> row(f.pixels.begin() + r * f.width,
                                    f.pixels.begin() + (r + 1) * f.width);
      EXPECT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
    }
    // giflib keeps its own copy of the map, so this one is still the test's to free.
    GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(g);
  return out;
}

// Gives distinct colours for up to 256 entries: 37 is odd, so i * 37 % 256 does not repeat even
// where red wraps. Entry 16 has red 0 like entry 0, but blue 80.
std::vector<GifColorType> Colours(int n) {
  std::vector<GifColorType> c(n);
  for (int i = 0; i < n; ++i)
    c[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 8),
            static_cast<GifByteType>(i * 37 % 256)};
  return c;
}

// The modulo keeps the indexes inside the map, and the row step makes swapped or shifted rows show
// up. With 4 colours the first row starts 0, 3, 2, 1 and the second starts at 1.
std::vector<uint8_t> Pattern(int w, int h, int colours) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = (x * 3 + y * 5) % colours;
  return p;
}

// The field's own GIF decoder, called as a library: RGB, top row first.
bool AvDecode(const std::string& file, std::vector<uint8_t>& rgb) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_GIF);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The steps are chained so that a failure skips the later ones, while the frees at the end run
  // either way.
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0 &&
            av_new_packet(pkt, static_cast<int>(file.size())) == 0;
  if (ok) {
    std::memcpy(pkt->data, file.data(), file.size());
    ok = avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0;
  }
  if (ok) {
    for (int y = 0; y < frame->height; ++y)
      for (int x = 0; x < frame->width; ++x) {
        // A PAL8 frame holds indexes into 32-bit colours in data[1]; otherwise the pixel's own
        // four bytes form the word. Red, green and blue sit at bits 16, 8 and 0, and alpha is
        // dropped. Rows are stepped by linesize, which may include padding.
        uint32_t v;
        if (frame->format == AV_PIX_FMT_PAL8)
          v = reinterpret_cast<const uint32_t*>(frame->data[1])[frame->data[0][y * frame->linesize[0] + x]];
        else
          std::memcpy(&v, frame->data[0] + y * frame->linesize[0] + x * 4, 4);
        rgb.insert(rgb.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v)});
      }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

// The palette of a decoded picture has 256 entries, so an 8-bit index cannot run past it.
std::vector<uint8_t> Rgb(const GifPicture& p) {
  std::vector<uint8_t> rgb;
  for (uint8_t i : p.pixels) rgb.insert(rgb.end(), &p.palette[i * 3], &p.palette[i * 3] + 3);
  return rgb;
}

TEST(GifDecoderTest, AGifDecodesAsTheFieldsDecoderReadsIt) {
  struct Case {
    const char* what;
    int w, h, colours;
    bool interlace;
  } cases[] = {
      {"16 colours, rows in order", 9, 4, 16, false},
      {"256 colours, interlaced", 7, 19, 256, true},
      {"2 colours", 13, 3, 2, false},
  };
  for (const Case& c : cases) {
    // The interlaced case is 19 rows high, so all four passes carry rows; the first sends 0, 8 and
    // 16.
    Frame f{0, 0, c.w, c.h, c.interlace, Pattern(c.w, c.h, c.colours), {}, -1};
    std::string file = WriteGif(c.w, c.h, Colours(c.colours), 0, {f});
    GifPicture ours;
    ASSERT_EQ(DecodeGif(file, ours), "") << c.what;
    EXPECT_EQ(ours.width, c.w) << c.what;
    EXPECT_EQ(ours.height, c.h) << c.what;
    EXPECT_EQ(ours.pixels, f.pixels) << c.what;
    // The map size must come back as a power of two: 16 colours mean 4 bits.
    EXPECT_EQ(1 << ours.bits, c.colours) << c.what;
    std::vector<uint8_t> av;
    ASSERT_TRUE(AvDecode(file, av)) << c.what;
    EXPECT_EQ(Rgb(ours), av) << c.what << ": ours against libavcodec";
  }
}

// The 3x2 image at (2, 1) on an 8-wide screen fills cells 10 to 12 and 18 to 20; the other 26 stay
// at background 5. Index 3 is marked transparent yet must be stored as 3, and nothing of the
// second frame's 7s may appear.
TEST(GifDecoderTest, OnlyTheFirstImageCountsOnItsScreenAndTransparencyIsIgnored) {
  Frame first{2, 1, 3, 2, false, {1, 2, 3, 3, 2, 1}, Colours(4), 3};
  // (A local map on the second too: giflib frees one image's map when the next brings its own.)
  Frame second{0, 0, 8, 4, false, std::vector<uint8_t>(32, 7), Colours(8), -1};
  GifPicture p;
  ASSERT_EQ(DecodeGif(WriteGif(8, 4, Colours(8), 5, {first, second}), p), "");
  std::vector<uint8_t> want(32, 5);  // the background colour around the image
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) want[(1 + r) * 8 + 2 + c] = first.pixels[r * 3 + c];
  EXPECT_EQ(p.pixels, want);
  EXPECT_EQ(p.bits, 2) << "the image's own colour map";
  EXPECT_EQ(p.palette[3 * 3 + 0], Colours(4)[3].Red);
  EXPECT_EQ(p.palette[3 * 3 + 1], Colours(4)[3].Green);
  // Entry 4 of the global map has green 223, so a 0 here also shows that the two maps are not
  // mixed.
  EXPECT_EQ(p.palette[4 * 3 + 1], 0) << "past the map: black";
}

TEST(GifDecoderTest, BadGifsAreRefusedWithAReason) {
  std::string good = WriteGif(4, 4, Colours(4), 0, {{0, 0, 4, 4, false, Pattern(4, 4, 4), {}, -1}});
  std::string noImage = WriteGif(4, 4, Colours(4), 0, {});
  std::string wide = good;
  // The image descriptor follows the 13-byte header and the 12-byte map:
  // ',' left top width height. Its width becomes 5000.
  size_t desc = good.find(',', 13 + 12);
  ASSERT_NE(desc, std::string::npos);
  // Low byte first: 5000 is 0x1388, so 0x88 then 0x13. The logical screen stays 4x4, so the
  // refusal has to come from the image's own size.
  wide[desc + 5] = static_cast<char>(5000 & 0xFF), wide[desc + 6] = static_cast<char>(5000 >> 8);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"not a GIF", "PNG....", "not a GIF"},
      {"cut short", good.substr(0, good.size() / 2), "not a readable GIF: "},
      {"header only", good.substr(0, 6), "not a readable GIF: "},
      {"no image", noImage, "a GIF without an image"},
      {"too wide", wide, "a GIF image of 5000x4"},
  };
  for (const Case& c : cases) {
    GifPicture p;
    std::string why = DecodeGif(c.bytes, p);
    // Matched as a part of the text, since giflib's wording follows the fixed prefix.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    EXPECT_TRUE(p.pixels.empty()) << c.what;
  }
}

}  // namespace
}  // namespace host
