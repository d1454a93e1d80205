/*
 * Tests the picture and clip decoders against pictures the tests build themselves. A fixture
 * starts as colour indexes, top row first; these are packed into the stored bit layout, optionally
 * run-length coded, given a header and decoded, and the indexes that come back must equal the ones
 * that went in. Where libavcodec supports the layout it decodes the same bytes as an independent
 * witness, so an error shared by the packing helpers and the decoder would still show. Other tests
 * use bytes written by hand, pin down where libavcodec reads differently, or check the wording of
 * refusals. The helpers keep no state between calls.
 */
#include "gl/pic.h"

#include <gtest/gtest.h>

#include "gl/pic_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace gl {
namespace {

// Low byte first, whatever the host's byte order: U16(0x1234) gives 0x34 0x12. Only the low 16
// bits are kept.
std::string U16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// Builds the string byte by byte so that zeros inside it survive, which a plain C string literal
// would not allow.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Run-length codes `data` in blocks of at most `perBlock` decoded bytes:
// runs of three or more, and every byte equal to the marker, as runs; runs
// past 255 with the long form.
std::string Rle(const std::string& data, size_t perBlock, uint8_t marker = 0xE5) {
  // A block is coded on its own: runs stop at its end because `part` holds nothing beyond it.
  // Three hundred bytes of 7 become E5 00 2C 01 07 (marker, a zero count, the real count as u16,
  // the value), while eight of FF become E5 08 FF.
  std::string out;
  int blocks = 0;
  for (size_t start = 0; start < data.size(); start += perBlock) {
    std::string part = data.substr(start, perBlock), coded;
    for (size_t i = 0; i < part.size();) {
      size_t run = 1;
      while (i + run < part.size() && part[i + run] == part[i] && run < 0xFFFF) ++run;
      // A run costs three bytes, so two equal bytes are cheaper as literals. The marker has no
      // literal form: left bare it would be read as the start of a run, so even a single one is
      // written as marker, 1, marker.
      if (run >= 3 || static_cast<uint8_t>(part[i]) == marker) {
        coded += static_cast<char>(marker);
        if (run <= 255)
          coded += static_cast<char>(run);
        else
          coded += '\0' + U16(static_cast<uint32_t>(run));
        coded += part[i];
        i += run;
      } else {
        coded += part[i++];
      }
    }
    // The block's size field counts its own five header bytes: two for the size, two for the
    // decoded length and one for the marker.
    out += U16(static_cast<uint32_t>(coded.size() + 5)) + U16(static_cast<uint32_t>(part.size())) +
           static_cast<char>(marker) + coded;
    ++blocks;
  }
  // The count can only go in front once all blocks are coded. Tests that need a bare block, as in
  // a clip, cut these two bytes off again.
  return U16(static_cast<uint32_t>(blocks)) + out;
}

// The fixed part is 17 bytes: plane info sits at byte 10, 0xFF at 11, the mode letter at 12, the
// palette type at 13 and its size at 15. RefusalsSayWhy patches and cuts headers at these offsets,
// so they must stay put.
std::string PicHeader(int w, int h, int planeInfo, char mode, int palType, const std::string& pal,
                      int x = 0, int y = 0) {
  return U16(0x1234) + U16(w) + U16(h) + U16(x) + U16(y) + static_cast<char>(planeInfo) + '\xFF' +
         mode + U16(palType) + U16(static_cast<uint32_t>(pal.size())) + pal;
}

// A picture to code: colour indexes, top row first, with runs and edges.
std::vector<uint8_t> Pattern(int w, int h, int bits) {
  std::vector<uint8_t> px;
  // The top row is just x / 3, giving runs of three, while lower rows mix in shorter ones, so both
  // coded forms occur. For example pixel (4, 2) is 1 + 10 + 8 % 7 = 12, which at 2 bits wraps to
  // colour 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.push_back(static_cast<uint8_t>((x / 3 + y * 5 + (x * y) % 7) % (1 << bits)));
  return px;
}

// Packs indexes the way the file stores them: rows bottom-up, planes one
// after another (or row by row), the left pixel in the high bits.
std::string Pack(const std::vector<uint8_t>& px, int w, int h, int planeInfo, bool interleaved) {
  int bpp = planeInfo & 15, planes = (planeInfo >> 4) + 1;
  // Each row of a plane is padded to whole bytes: 13 pixels of 2 bits are 26 bits and take 4
  // bytes.
  size_t rb = (static_cast<size_t>(w) * bpp + 7) / 8;
  std::string out(rb * h * planes, '\0');
  for (int p = 0; p < planes; ++p)
    for (int r = 0; r < h; ++r) {
      // Here r counts stored rows from the bottom. For 32x6 with plane info 0x31 a row is 4 bytes,
      // so the first row of plane 1 starts at byte 24 when planes follow one another and at byte 4
      // when they alternate by row.
      size_t at = interleaved ? (static_cast<size_t>(r) * planes + p) * rb : (p * h + r) * rb;
      for (int x = 0; x < w; ++x) {
        // Plane 0 holds the lowest bits of the index: with four 1-bit planes, colour 9 sets a bit
        // in planes 0 and 3. The h - 1 - r turns the top-down image into bottom-up rows.
        int v = (px[static_cast<size_t>(h - 1 - r) * w + x] >> (p * bpp)) & ((1 << bpp) - 1);
        int bit = x * bpp;
        // Pixels are OR-ed into place, which relies on `out` starting as zeros. At 2 bits the
        // shifts run 6, 4, 2, 0, so indexes 0, 1, 2, 3 pack into 0x1B. The depths used here divide
        // 8, so no pixel straddles two bytes.
        out[at + bit / 8] = static_cast<char>(out[at + bit / 8] | v << (8 - bpp - bit % 8));
      }
    }
  return out;
}

// The field's decoder, called as a library: indexes top row first and the palette.
struct AvPicture {
  std::vector<uint8_t> pixels;
  Palette palette{};
};

// Returns false if libavcodec has no such decoder, refuses the file or answers in another pixel
// format. Pixels are appended to `out`, so it must be passed in empty.
bool AvDecode(const std::string& file, AvPicture& out) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PICTOR);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0 &&
            av_new_packet(pkt, static_cast<int>(file.size())) == 0;
  if (ok) {
    // av_new_packet has allocated the buffer with the zeroed padding libavcodec requires behind
    // its input; the string itself could not be handed over directly.
    std::memcpy(pkt->data, file.data(), file.size());
    ok = avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
         frame->format == AV_PIX_FMT_PAL8;
  }
  if (ok) {
    // Rows are stepped by linesize, which may be larger than the width because libavcodec aligns
    // its rows; copying the plane in one go could take in padding.
    for (int y = 0; y < frame->height; ++y)
      for (int x = 0; x < frame->width; ++x)
        out.pixels.push_back(frame->data[0][y * frame->linesize[0] + x]);
    // A PAL8 frame keeps its palette in data[1] as 256 native-endian 32-bit words, alpha on top,
    // then red, green and blue. The alpha is dropped.
    const auto* pal = reinterpret_cast<const uint32_t*>(frame->data[1]);
    for (int i = 0; i < 256; ++i)
      out.palette[i] = {static_cast<uint8_t>(pal[i] >> 16), static_cast<uint8_t>(pal[i] >> 8),
                        static_cast<uint8_t>(pal[i])};
  }
  // Success and failure both come through here; the one early return happens before anything is
  // allocated.
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

// Three components of 0 to 63 per entry, as the VGA's registers hold them: entry 10 is 10, 6, 53.
std::string Vga(int entries) {
  std::string pal;
  for (int i = 0; i < entries; ++i) pal += Bytes({i % 64, (i * 7) % 64, 63 - i % 64});
  return pal;
}

TEST(PicTest, DecodesLikeTheFieldsDecoderAtEveryLayoutAndPalette) {
  const std::string ega = Bytes({0, 1, 2, 4, 8, 16, 32, 63, 7, 56, 9, 18, 36, 27, 45, 54});
  const std::string pcjr = Bytes({0, 1, 2, 4, 8, 15, 7, 14, 3, 5, 6, 9, 10, 11, 12, 13});
  // The small block sizes are chosen against the row size: 17 against rows of 15 bytes and 100
  // against rows of 64 make blocks end in mid-row, while 24 bytes is exactly one plane of 32x6.
  struct Case {
    const char* what;
    int w, h, planeInfo;
    char mode;
    int palType;
    std::string pal;
    size_t perBlock;  // decoded bytes per run-length block
  } cases[] = {
      {"2 colours", 40, 6, 0x01, 'C', 0, "", 4096},
      {"2 colours, EGA palette", 24, 3, 0x01, 'E', 3, ega.substr(0, 2), 4096},
      {"CGA default", 20, 5, 0x02, 'A', 0, "", 4096},
      {"CGA palette 0 bright", 20, 5, 0x02, 'A', 1, Bytes({4, 0}), 4096},
      {"CGA mode-5 set", 20, 5, 0x02, 'A', 1, Bytes({2, 9}), 4096},
      {"CGA set out of range", 20, 5, 0x02, 'A', 1, Bytes({9, 1}), 4096},
      {"16 packed, default", 30, 7, 0x04, 'I', 0, "", 4096},
      {"16 packed, PCjr palette", 30, 7, 0x04, 'B', 2, pcjr, 4096},
      {"16 packed, EGA palette", 30, 7, 0x04, 'D', 3, ega, 4096},
      {"16 packed, short EGA palette", 30, 7, 0x04, 'D', 3, ega.substr(0, 5), 4096},
      {"16 packed, VGA palette", 30, 7, 0x04, 'M', 4, Vga(16), 4096},
      {"16 packed, many blocks", 30, 7, 0x04, 'D', 3, ega, 17},
      {"256, default", 64, 9, 0x08, 'L', 0, "", 4096},
      {"256, VGA palette", 64, 9, 0x08, 'L', 4, Vga(256), 4096},
      {"256, long runs", 320, 3, 0x08, 'L', 4, Vga(256), 4096},
      {"256, blocks cut mid-row", 64, 9, 0x08, 'L', 4, Vga(256), 100},
      {"EGA planes", 32, 6, 0x31, 'D', 3, ega, 4096},
      {"EGA planes, a block per plane", 32, 6, 0x31, 'D', 0, "", 24},
      {"two 1-bit planes", 16, 4, 0x11, 'D', 0, "", 4096},
      {"three 1-bit planes", 16, 4, 0x21, 'D', 0, "", 4096},
      {"two 2-bit planes", 16, 4, 0x12, 'D', 0, "", 4096},
  };
  for (const Case& c : cases) {
    int bits = (c.planeInfo & 15) * ((c.planeInfo >> 4) + 1);
    std::vector<uint8_t> px = Pattern(c.w, c.h, bits);
    // These fill most of the top row, which is stored last. Without them no run in this case is
    // sure to need the long form.
    if (c.w == 320) std::fill(px.begin(), px.begin() + 300, 7);  // a run past 255
    std::string file = PicHeader(c.w, c.h, c.planeInfo, c.mode, c.palType, c.pal) +
                       Rle(Pack(px, c.w, c.h, c.planeInfo, false), c.perBlock);
    AvPicture av;
    ASSERT_TRUE(AvDecode(file, av)) << c.what;
    Image ours;
    ASSERT_EQ(DecodePic(file, ours), "") << c.what;
    EXPECT_EQ(ours.width, c.w);
    EXPECT_EQ(ours.bits, bits) << c.what;
    // The two pixel checks together test the fixture as well: if Pack had the layout wrong in the
    // same way as our decoder, libavcodec would disagree.
    EXPECT_EQ(ours.pixels, px) << c.what << ": ours against the pattern";
    EXPECT_EQ(ours.pixels, av.pixels) << c.what << ": ours against libavcodec";
    // 256 colours without a palette: libavcodec gives only the first 16; we
    // give the VGA's whole start-up table.
    int compare = bits == 8 && c.palType == 0 ? 16 : 1 << bits;
    for (int i = 0; i < compare; ++i)
      EXPECT_EQ(ours.palette[i], av.palette[i]) << c.what << ": colour " << i;
  }
}

TEST(PicTest, WrittenPicturesAndClipsReadBackInBothDecoders) {
  for (int planeInfo : {0x01, 0x02, 0x04, 0x08, 0x31}) {
    int bits = (planeInfo & 15) * ((planeInfo >> 4) + 1);
    Image img;
    img.width = 40, img.height = 9, img.x = 3, img.y = 4, img.bits = bits;
    img.pixels = Pattern(40, 9, bits);
    // Up to 2 bits the picture is written without colours of its own, so both kinds of file are
    // covered.
    img.ownPalette = bits > 2;
    img.palette = DefaultPalette(bits);
    std::string pic = EncodePic(img, 'L', planeInfo);
    AvPicture av;
    ASSERT_TRUE(AvDecode(pic, av)) << planeInfo;
    EXPECT_EQ(av.pixels, img.pixels) << planeInfo;
    // One entry point reads all three files, so telling a PIC from a clip by content is tested
    // too.
    for (const std::string& file :
         {pic, EncodeClip(img, planeInfo, true), EncodeClip(img, planeInfo, false)}) {
      Image back;
      ASSERT_EQ(DecodePicture(file, back), "") << planeInfo;
      EXPECT_EQ(back.pixels, img.pixels) << planeInfo;
      EXPECT_EQ(back.x, 3);
      // The palette is compared only when the file brought one; for a clip the loop does not run.
      for (int i = 0; i < (1 << bits) && back.ownPalette; ++i)
        EXPECT_EQ(back.palette[i], img.palette[i]);
    }
  }
}

TEST(PicTest, DocumentedSmallCases) {
  const std::string head = PicHeader(8, 2, 0x01, 'C', 0, "");
  // The stored bytes are F0 then 0F, bottom row first, so the top row decodes as 0F: four pixels
  // of colour 0, then four of colour 1.
  const std::vector<uint8_t> t2 = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<uint8_t> ones(16, 1);
  // In the first case 1, 0 is the block count, 7, 0 the block size with its five header bytes, 2,
  // 0 the decoded length and 0x80 the marker; F0 and 0F are literals. The short run reads marker,
  // 2, FF, and the long one marker, 0, then 2 as u16, FF.
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint8_t> pixels;  // top row first
  } cases[] = {
      {"literals", head + Bytes({1, 0, 7, 0, 2, 0, 0x80, 0xF0, 0x0F}), t2},
      {"short run", head + Bytes({1, 0, 8, 0, 2, 0, 0x80, 0x80, 2, 0xFF}), ones},
      {"long run", head + Bytes({1, 0, 10, 0, 2, 0, 0x80, 0x80, 0, 2, 0, 0xFF}), ones},
      {"literal equal to the marker",
       PicHeader(8, 1, 0x01, 'C', 0, "") + Bytes({1, 0, 8, 0, 1, 0, 0x80, 0x80, 1, 0x80}),
       {1, 0, 0, 0, 0, 0, 0, 0}},
      {"uncompressed", head + Bytes({0, 0, 0xF0, 0x0F}), t2},
      {"two blocks", head + Bytes({2, 0, 6, 0, 1, 0, 0x80, 0xF0, 6, 0, 1, 0, 0x80, 0x0F}), t2},
      {"palette skipped by its size",
       PicHeader(8, 2, 0x01, 'C', 3,
                 Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})) +
           Bytes({1, 0, 7, 0, 2, 0, 0x80, 0xF0, 0x0F}),
       t2},
      {"2 bits", PicHeader(4, 1, 0x02, 'A', 0, "") + Bytes({0, 0, 0x1B}), {0, 1, 2, 3}},
      {"stream cut short: the rest is colour 0",
       head + Bytes({1, 0, 6, 0, 2, 0, 0x80, 0xF0}),
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
      {"a run past the image is clamped", head + Bytes({1, 0, 8, 0, 2, 0, 0x80, 0x80, 200, 0xFF}),
       ones},
      {"block size past the file", head + Bytes({1, 0, 99, 0, 2, 0, 0x80, 0xF0, 0x0F}), t2},
      {"uncompressed 256 colours",
       PicHeader(3, 1, 0x08, 'L', 0, "") + Bytes({0, 0, 9, 200, 255}),
       {9, 200, 255}},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_EQ(DecodePic(c.file, img), "") << c.what;
    EXPECT_EQ(img.pixels, c.pixels) << c.what;
  }

  std::string vga(768, '\0');
  // Entry 1 gets red 63 and blue 32. The expected 255 and 130 are the 6-bit values shifted up by
  // two with their top two bits repeated below: 252 + 3 and 128 + 2. A bare shift would give 252
  // and 128.
  vga[3] = 0x3F, vga[5] = 0x20;
  Image img;
  ASSERT_EQ(DecodePic(PicHeader(1, 1, 0x08, 'L', 4, vga) + Bytes({0, 0, 1}), img), "");
  EXPECT_EQ(img.palette[img.At(0, 0)], (Rgb{255, 0, 130}));
  EXPECT_TRUE(img.ownPalette);
  EXPECT_EQ(img.mode, 'L');
}

// The decoder takes the pixel memory of the image it is given: nothing of
// the last picture may show through a short stream.
TEST(PicTest, AnImageDecodedAgainKeepsNothingOfTheLastPicture) {
  for (int planeInfo : {0x08, 0x04, 0x31}) {
    int bits = (planeInfo & 15) * ((planeInfo >> 4) + 1);
    // The highest index of the depth sets every bit in every plane, so any pixel left over from
    // this picture shows up as nonzero later.
    std::vector<uint8_t> full(16 * 4, static_cast<uint8_t>((1 << bits) - 1));
    std::string whole = PicHeader(16, 4, planeInfo, 'L', 0, "") + U16(0) +
                        Pack(full, 16, 4, planeInfo, false);
    // Block count 0 and no data at all: every pixel is colour 0.
    std::string empty = PicHeader(16, 4, planeInfo, 'L', 0, "") + U16(0);
    Image img;
    // The three decodes must share `img` and run in this order: the full picture leaves something
    // to leak, the empty one must cover it, and the refused one must clear it.
    ASSERT_EQ(DecodePic(whole, img), "");
    ASSERT_EQ(img.pixels, full);
    ASSERT_EQ(DecodePic(empty, img), "");
    EXPECT_EQ(img.pixels, std::vector<uint8_t>(16 * 4, 0)) << planeInfo;
    EXPECT_NE(DecodePic("bad", img), "");
    EXPECT_TRUE(img.pixels.empty()) << "a refused picture leaves no pixels";
  }
}

TEST(PicTest, SeparatePlanesInEitherOrder) {
  // Both orders fill the same bytes; the decoder must tell them apart.
  for (bool interleaved : {false, true}) {
    for (size_t perBlock : {size_t{4096}, size_t{48}}) {  // 48: one block per plane
      // A 48-byte block is one plane of 48x8 only when planes follow one another; stored row by
      // row it would hold two rows of all four planes.
      if (interleaved && perBlock == 48) continue;
      // Blocks of colour, as in a drawing: rows resemble their neighbours.
      std::vector<uint8_t> px;
      // Cells six pixels wide and three rows high, for instance 2 ^ 1 = 3 at (13, 4). No colour
      // exceeds 7, so the highest plane is all zeros.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 48; ++x) px.push_back(static_cast<uint8_t>(((x / 6) ^ (y / 3)) & 15));
      std::string file =
          PicHeader(48, 8, 0x31, 'D', 0, "") + Rle(Pack(px, 48, 8, 0x31, interleaved), perBlock);
      Image img;
      ASSERT_EQ(DecodePic(file, img), "");
      EXPECT_EQ(img.interleaved, interleaved) << perBlock;
      EXPECT_EQ(img.pixels, px) << "interleaved " << interleaved << ", block " << perBlock;
    }
  }
}

// Pictures with the structure of drawn art in 16 colours.
std::vector<uint8_t> Art(const char* kind, int w, int h, int background) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, static_cast<uint8_t>(background));
  auto put = [&](int x, int y, int c) {
    // The bounds check is needed because rectangles can run over the edge: at width 16 the last
    // one spans x 11 to 17.
    if (x >= 0 && x < w && y >= 0 && y < h) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(c);
  };
  const std::string k = kind;
  if (k == "gradient") {
    // Sixteen vertical bars that cover the whole image, so `background` has no effect on this
    // kind.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(x, y, x * 16 / w);
  } else {
    // Rectangles of many colours, filled or as one-pixel outlines.
    for (int i = 0; i < 9; ++i) {
      int x0 = (i * 37 % 11) * w / 14, y0 = (i * 53 % 7) * h / 10;
      int x1 = x0 + w / 4 + i % 3, y1 = y0 + h / 4 + i % 2;
      // Steps of 5 modulo 16 give the nine rectangles nine different colours. The one with i = 3
      // comes out as the background itself (1 + 15 = 16), so it can only wipe out parts of earlier
      // ones.
      int c = (background + 1 + i * 5) % 16;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (k == "rectangles" || y == y0 || y == y1 || x == x0 || x == x1) put(x, y, c);
    }
  }
  return px;
}

TEST(PicTest, SeparatePlanesOfDrawnArtInTheOrderTheyWereStored) {
  struct Size {
    int w, h;
  } sizes[] = {{16, 16}, {320, 200}, {640, 350}};
  int cases = 0;
  for (const char* kind : {"rectangles", "gradient", "outlines"})
    for (Size size : sizes)
      for (int background : {0, 1, 7, 15})
        for (bool interleaved : {false, true})
          for (bool raw : {false, true}) {
            std::vector<uint8_t> px = Art(kind, size.w, size.h, background);
            std::string data = Pack(px, size.w, size.h, 0x31, interleaved);
            // The block limit is above the largest picture's 112000 bytes, so the run-length data
            // is always a single block and block boundaries give no hint of the plane order.
            std::string file = PicHeader(size.w, size.h, 0x31, 'G', 0, "") +
                               (raw ? U16(0) + data : Rle(data, 1u << 20));
            std::string what = std::string(kind) + " " + std::to_string(size.w) + "x" +
                               std::to_string(size.h) + " on " + std::to_string(background) +
                               (interleaved ? ", row by row" : ", plane after plane") +
                               (raw ? ", raw" : "");
            Image img;
            ASSERT_EQ(DecodePic(file, img), "") << what;
            EXPECT_EQ(img.interleaved, interleaved) << what;
            EXPECT_EQ(img.pixels, px) << what;
            AvPicture av;
            // libavcodec is asked only about run-length data stored plane after plane, and a
            // refusal from it is passed over, not counted as a failure.
            if (!interleaved && !raw && AvDecode(file, av)) {
              EXPECT_EQ(av.pixels, px) << what << ": libavcodec reads it so too";
            }
            ++cases;
          }
  // Three kinds, three sizes, four backgrounds, two orders, raw or coded: 3 * 3 * 4 * 2 * 2. The
  // count shows that no combination was dropped.
  EXPECT_EQ(cases, 144);
  // Noise cannot tell the orders apart: one plane after another, as libavcodec reads.
  std::vector<uint8_t> noise(320 * 200);
  uint32_t r = 99;
  // A fixed seed makes the noise the same on every run. Bits 16 to 19 are used because the low
  // bits of such a generator repeat after very short cycles.
  for (uint8_t& v : noise) v = static_cast<uint8_t>((r = r * 1103515245 + 12345) >> 16 & 15);
  std::string file = PicHeader(320, 200, 0x31, 'G', 0, "") +
                     Rle(Pack(noise, 320, 200, 0x31, false), 1u << 20);
  Image img;
  ASSERT_EQ(DecodePic(file, img), "");
  EXPECT_FALSE(img.interleaved);
  EXPECT_EQ(img.pixels, noise);
}

// Where libavcodec reads a picture otherwise, this decoder follows the
// documented layout: each case decodes to the fixture's own indexes and
// colours, and libavcodec is seen to differ.
TEST(PicTest, WhereLibavcodecDiffersTheLayoutIsFollowed) {
  std::vector<uint8_t> px16 = Pattern(24, 6, 4);
  // At 13 pixels of 2 bits a row ends in 6 padding bits, and at 21 pixels of 1 bit in 3, so a
  // reader that runs rows together without padding goes out of step from the second row on.
  std::vector<uint8_t> odd = Pattern(13, 5, 2);
  std::vector<uint8_t> odd1 = Pattern(21, 4, 1);
  std::vector<uint8_t> px256 = Pattern(40, 4, 8);
  std::vector<uint8_t> cga = Pattern(20, 5, 2);
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint8_t> pixels;
    Palette palette;
    bool pixelsDiffer;  // else the colours differ
  } cases[] = {
      {"raw data", PicHeader(24, 6, 0x04, 'I', 0, "") + U16(0) + Pack(px16, 24, 6, 0x04, false),
       px16, DefaultPalette(4), true},
      {"13 pixels of 2 bits: rows padded to whole bytes",
       PicHeader(13, 5, 0x02, 'A', 0, "") + Rle(Pack(odd, 13, 5, 0x02, false), 4096), odd,
       DefaultPalette(2), true},
      {"21 pixels of 1 bit, raw", PicHeader(21, 4, 0x01, 'C', 0, "") + U16(0) +
       Pack(odd1, 21, 4, 0x01, false), odd1, DefaultPalette(1), true},
      {"the default 256 colours",
       PicHeader(40, 4, 0x08, 'L', 0, "") + Rle(Pack(px256, 40, 4, 0x08, false), 4096), px256,
       DefaultPalette(8), false},
  };
  // Colour 0 and everything from 4 up stay black; the comparison below covers all 256 entries, so
  // the decoder must leave the unused ones black as well.
  Palette cgaBright{};
  cgaBright[1] = {85, 255, 85}, cgaBright[2] = {255, 85, 85}, cgaBright[3] = {255, 255, 85};
  for (const Case& c : cases) {
    Image img;
    ASSERT_EQ(DecodePic(c.file, img), "") << c.what;
    EXPECT_EQ(img.pixels, c.pixels) << c.what;
    EXPECT_EQ(img.palette, c.palette) << c.what;
    AvPicture av;
    if (!AvDecode(c.file, av)) continue;  // libavcodec refuses it: that differs too
    if (c.pixelsDiffer)
      EXPECT_NE(av.pixels, c.pixels) << c.what << ": libavcodec reads it otherwise";
    else
      EXPECT_NE(av.palette, c.palette) << c.what << ": libavcodec's colours differ";
  }
  // A CGA palette of one byte: the colour set it picks (4: palette 0 bright).
  std::string file =
      PicHeader(20, 5, 0x02, 'A', 1, Bytes({4})) + Rle(Pack(cga, 20, 5, 0x02, false), 4096);
  Image img;
  ASSERT_EQ(DecodePic(file, img), "");
  EXPECT_EQ(img.pixels, cga);
  EXPECT_EQ(img.palette, cgaBright);
  AvPicture av;
  if (AvDecode(file, av)) {
    // Only the four colours a 2-bit picture can use are copied. Otherwise any difference in the
    // unused entries would satisfy the check on its own.
    Palette first4{};
    for (int i = 0; i < 4; ++i) first4[i] = av.palette[i];
    EXPECT_NE(first4, cgaBright) << "libavcodec's colours for a 1-byte CGA palette";
  }
}

TEST(PicTest, ClipsAndPicturesByContent) {
  std::vector<uint8_t> px = Pattern(16, 8, 2);
  std::string raw = Pack(px, 16, 8, 0x02, false);
  // The size word counts itself, hence the + 2. With the 11-byte header, the 32 raw bytes of this
  // 16x8 picture make a file of 43 bytes.
  auto clip = [&](const std::string& body) {
    std::string rest = U16(16) + U16(8) + U16(5) + U16(6) + '\x02' + body;
    return U16(static_cast<uint32_t>(rest.size() + 2)) + rest;
  };
  std::string block = Rle(raw, 4096).substr(2);  // one block, no count word
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"uncompressed clip", clip(raw)},
      {"compressed clip", clip(U16(1) + block)},
      {"a .CLP that is a PIC", PicHeader(16, 8, 0x02, 'A', 0, "", 5, 6) + Rle(raw, 4096)},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_EQ(DecodePicture(c.file, img), "") << c.what;
    EXPECT_EQ(img.pixels, px) << c.what;
    EXPECT_EQ(img.x, 5) << c.what;
    EXPECT_EQ(img.y, 6) << c.what;
    EXPECT_FALSE(img.ownPalette) << c.what;
  }
  Image img;
  ASSERT_EQ(DecodePicture(clip(raw), img), "");
  EXPECT_EQ(img.mode, 0) << "a clip has no mode of its own";
}

// No flag tells a clip's raw rows from its run-length block: the block is
// taken when it spans the file and decodes to the rows' size exactly.
TEST(PicTest, AClipWhoseBlockIsAsLongAsItsRawRows) {
  // 16x8 at 4 bits: 64 bytes of rows. A run in the top rows long enough
  // that the block, with its 5-byte header and the 2 extra header bytes,
  // is 64 bytes too.
  std::vector<uint8_t> px;
  std::string raw, block;
  // Lengthens a run of colour 9 from the top left until the block is 62 bytes, which with the two
  // extra bytes equals the 64 of the raw rows. The assertion below catches the case where no
  // length fits.
  for (int run = 2; run < 64 && (block.empty() || block.size() + 2 != raw.size()); ++run) {
    px = Pattern(16, 8, 4);
    for (int i = 0; i < run; ++i) px[i] = 9;
    raw = Pack(px, 16, 8, 0x04, false);
    block = Rle(raw, 4096).substr(2);
  }
  auto clip = [&](const std::string& body) {
    std::string rest = U16(16) + U16(8) + U16(0) + U16(0) + '\x04' + body;
    return U16(static_cast<uint32_t>(rest.size() + 2)) + rest;
  };
  ASSERT_EQ(block.size() + 2, raw.size()) << "the fixture's block is as long as the raw rows";
  Image img;
  ASSERT_EQ(DecodePicture(clip(U16(1) + block), img), "");
  EXPECT_EQ(img.pixels, px);
  // Raw rows of the same size are still raw: their bytes are no block.
  ASSERT_EQ(DecodePicture(clip(raw), img), "");
  EXPECT_EQ(img.pixels, px);

  // Only the field changes, from 62 to 61. The "x" added below makes the body 65 bytes; without it
  // the body would be 64 and pass as raw rows. After the two extra bytes 63 are left, as the
  // message says.
  std::string shortBlock = block;
  shortBlock[0] = static_cast<char>(shortBlock[0] - 1);  // the size field one short
  std::string wrongCount = Rle(raw.substr(0, 50), 4096).substr(2);
  // Were these lengths equal, the clip would be taken for raw rows and decode without complaint.
  ASSERT_NE(wrongCount.size() + 2, raw.size());
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"a block whose size field disagrees", clip(U16(1) + shortBlock + "x"),
       "says 61 bytes where 63 are left"},
      {"a block that decodes short", clip(U16(1) + wrongCount),
       "decodes to 50 bytes"},
      {"raw rows one byte short", clip(raw.substr(1)), "raw it has 63"},
  };
  for (const Case& c : cases) {
    // Each refusal must name both what raw rows would need and why the block reading failed, since
    // either could have been meant.
    std::string why = DecodePicture(c.file, img);
    EXPECT_NE(why.find("clip of 16x8 at 4 bits needs 64 bytes of rows"), std::string::npos)
        << c.what << ": " << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// A member named .PIC is tried as a clip too, but refused as a PIC.
TEST(PicTest, APicWithoutItsMarkIsRefusedAsAPicture) {
  std::vector<uint8_t> px = Pattern(16, 8, 2);
  std::string rest = U16(16) + U16(8) + U16(0) + U16(0) + '\x02' + Pack(px, 16, 8, 0x02, false);
  std::string clip = U16(static_cast<uint32_t>(rest.size() + 2)) + rest;
  Image img;
  ASSERT_EQ(DecodePicture(clip, img, true), "") << "a clip named .PIC is still shown";
  EXPECT_EQ(img.pixels, px);
  // The mark's bytes are in the wrong order here, since a PIC starts 34 12. Read as a clip, the
  // first word claims 0x3412 = 13330 bytes, far more than the text holds, so both readings fail
  // and `namedPic` decides which reason is reported.
  std::string notPic = "\x12\x34 this is no picture at all";
  EXPECT_EQ(DecodePicture(notPic, img, true), "not a PIC picture (no 0x1234 at the start)");
  EXPECT_NE(DecodePicture(notPic, img, false).find("clip says it holds"), std::string::npos);
}

TEST(PicTest, RefusalsSayWhy) {
  // The cases below damage this valid picture in one place each: byte 11 loses its 0xFF, byte 12
  // becomes a digit, the cut at 12 falls just before the mode letter, and the cut at 15 keeps the
  // palette type but then claims a 500-byte palette with 2 bytes left.
  std::string good = PicHeader(8, 2, 0x01, 'C', 0, "") + Bytes({0, 0, 0xF0, 0x0F});
  std::string old = good;
  old[11] = 0;
  std::string text = good;
  text[12] = '3';
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"empty", "", "0x1234"},
      {"header cut", good.substr(0, 12), "cut short"},
      {"old header", old, "byte 11"},
      {"text mode", text, "text-mode"},
      {"plane info 0x03", PicHeader(8, 2, 0x03, 'C', 0, "") + U16(0), "plane info 0x03"},
      {"plane info 0x18", PicHeader(8, 2, 0x18, 'C', 0, "") + U16(0), "plane info 0x18"},
      {"width 0", PicHeader(0, 2, 0x01, 'C', 0, "") + U16(0), "picture size"},
      {"huge", PicHeader(60000, 60000, 0x08, 'L', 0, "") + U16(0), "picture size"},
      {"palette past the end", good.substr(0, 15) + U16(500) + U16(0), "palette"},
  };
  for (const Case& c : cases) {
    Image img;
    std::string why = DecodePic(c.file, img);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    // The header promises a reason in one line, so a message must not contain a line break.
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
  struct ClipCase {
    const char* what;
    std::string file;
    const char* reason;
  } clips[] = {
      {"too short", Bytes({5, 0, 1}), "cut short"},
      {"size past the file", U16(99) + U16(8) + U16(1) + U16(0) + U16(0) + '\x01',
       "says it holds 99"},
  };
  for (const ClipCase& c : clips) {
    Image img;
    std::string why = DecodePicture(c.file, img);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace gl
