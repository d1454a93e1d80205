// The film module: WebM (VP9, lossless) and MP4 (H.264 at a high quality)
// with the speaker's tones as a square wave, written by libavformat and
// libavcodec. Built as a module of its own (see video_export.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/video_export.h"

namespace host {
namespace {

constexpr int kSampleRate = 48000;
constexpr AVRational kMs = {1, 1000};
constexpr float kToneLevel = 0.25f;  // a square wave at full scale is harsh

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Covers `start` up to but not including `end`: 50 ms from 100 ms on is 4800 to 7200.
struct Beep {
  int hz;
  int64_t start, end;  // samples
};

// Open sets up both encoders and the file, Tone and Add then take the show in time order, and
// Close finishes it. Add encodes the sound up to the end of its picture, so a tone must be given
// before the Add that covers its time; samples already encoded are not changed. Errors come back
// as text, with "" for success.
class Film : public VideoFile {
 public:
  ~Film() override { Free(); }

  std::string Open(const std::string& path, const std::string& format, int width, int height) {
    width_ = width;
    height_ = height;
    // Whole-number scaling keeps pixels sharp; at least twice, so that each
    // picture pixel has a chroma sample of its own in 4:2:0.
    scale_ = std::max(2, (640 + width - 1) / width);
    av_log_set_level(AV_LOG_ERROR);
    const bool webm = format == "webm";
    int err = avformat_alloc_output_context2(&out_, nullptr, webm ? "webm" : "mp4", path.c_str());
    if (err < 0 || !out_) return "cannot make a " + format + " file: " + AvError(err);
    std::string why = OpenVideo(webm ? "libvpx-vp9" : "libx264", webm);
    if (why.empty()) why = OpenAudio(webm ? "libopus" : "aac");
    if (!why.empty()) return why;
    // Opened only once both encoders run, so a missing encoder does not create or empty a file at
    // this path.
    err = avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) return path + ": " + AvError(err);
    // The muxer may change the streams' time bases here, which is why Encode rescales each packet.
    err = avformat_write_header(out_, nullptr);
    if (err < 0) return "cannot start the " + format + " file: " + AvError(err);
    return "";
  }

  std::string Add(const uint8_t* rgb, int64_t startMs, int64_t ms) override {
    std::string why = AudioUpTo(startMs + ms, false);
    if (!why.empty()) return why;
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // one of its own before ToYuv overwrites it.
    int err = av_frame_make_writable(frame_);
    if (err < 0) return AvError(err);
    ToYuv(rgb);
    frame_->pts = startMs;
    durations_[startMs] = ms;
    end_ = startMs + ms;
    return Encode(video_, vstream_, frame_);
  }

  void Tone(int hz, int64_t startMs, int ms) override {
    if (hz <= 0 || ms <= 0) return;
    // Level looks only at the front of the list, so tones must come in order of their start.
    tones_.push_back({hz, startMs * kSampleRate / 1000, (startMs + ms) * kSampleRate / 1000});
  }

  // A null frame makes an encoder give up what it holds back. The video is drained first, then the
  // sound is filled up to the last picture's end and drained, and the trailer follows the last
  // packet. An error skips the remaining steps of writing, yet the file is closed and everything
  // freed.
  std::string Close() override {
    std::string why = Encode(video_, vstream_, nullptr);
    if (why.empty()) why = AudioUpTo(end_, true);
    if (why.empty()) why = Encode(audio_, astream_, nullptr);
    if (why.empty()) {
      int err = av_write_trailer(out_);
      if (err < 0) why = "cannot finish the file: " + AvError(err);
    }
    // Closing flushes buffered bytes, so a write error may show only here. avio_closep also clears
    // pb, which keeps Free from closing it twice.
    int err = out_ && out_->pb ? avio_closep(&out_->pb) : 0;
    if (why.empty() && err < 0) why = "cannot write the file: " + AvError(err);
    Free();
    return why;
  }

 private:
  std::string OpenVideo(const char* name, bool lossless) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return std::string("this libavcodec has no ") + name + " encoder";
    vstream_ = avformat_new_stream(out_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    if (!vstream_ || !video_) return "out of memory";
    video_->width = width_ * scale_;
    video_->height = height_ * scale_;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = kMs;
    // Frames carry their own times; the nominal rate only picks the
    // encoder's level and rate control.
    video_->framerate = {25, 1};
    // These tags must match ToYuv's arithmetic, or a player would turn the samples back into other
    // colours.
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_SMPTE170M;
    video_->color_primaries = AVCOL_PRI_SMPTE170M;
    video_->color_trc = AVCOL_TRC_SMPTE170M;
    video_->gop_size = 250;
    // The screen shows at 4:3 whatever its pixel count.
    av_reduce(&video_->sample_aspect_ratio.num, &video_->sample_aspect_ratio.den,
              4LL * height_, 3LL * width_, 1 << 30);
    // For 320x200 the ratio is 4 * 200 : 3 * 320 = 5:6, so 640x400 pixels are shown about 533 wide
    // by 400 high, which is 4:3.
    vstream_->sample_aspect_ratio = video_->sample_aspect_ratio;
    // Such containers keep the codec's headers once for the whole stream; the flag has to be set
    // before avcodec_open2.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    if (lossless) {
      av_dict_set(&opts, "lossless", "1", 0);
      av_dict_set(&opts, "deadline", "realtime", 0);
      av_dict_set(&opts, "cpu-used", "8", 0);
      av_dict_set(&opts, "row-mt", "1", 0);
    } else {
      av_dict_set(&opts, "crf", "10", 0);
      av_dict_set(&opts, "preset", "fast", 0);
    }
    int err = avcodec_open2(video_, codec, &opts);
    av_dict_free(&opts);
    if (err < 0) return std::string("cannot start the ") + name + " encoder: " + AvError(err);
    err = avcodec_parameters_from_context(vstream_->codecpar, video_);
    if (err < 0) return AvError(err);
    vstream_->time_base = kMs;
    frame_ = av_frame_alloc();
    if (!frame_) return "out of memory";
    // Format and size decide how much av_frame_get_buffer allocates, so they are set first. Add
    // reuses this one frame for each picture.
    frame_->format = video_->pix_fmt;
    frame_->width = video_->width;
    frame_->height = video_->height;
    err = av_frame_get_buffer(frame_, 0);
    return err < 0 ? AvError(err) : "";
  }

  std::string OpenAudio(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return std::string("this libavcodec has no ") + name + " encoder";
    astream_ = avformat_new_stream(out_, nullptr);
    audio_ = avcodec_alloc_context3(codec);
    if (!astream_ || !audio_) return "out of memory";
    audio_->sample_rate = kSampleRate;
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // Planar float is the first choice, interleaved float the fallback. With one channel both lie
    // alike in data[0], so AudioUpTo fills them the same way.
    if (codec->sample_fmts) {
      bool planar = false;
      for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        planar = planar || *f == AV_SAMPLE_FMT_FLTP;
      if (!planar) audio_->sample_fmt = AV_SAMPLE_FMT_FLT;
    }
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->bit_rate = 96000;
    audio_->time_base = {1, kSampleRate};
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int err = avcodec_open2(audio_, codec, nullptr);
    if (err < 0) return std::string("cannot start the ") + name + " encoder: " + AvError(err);
    err = avcodec_parameters_from_context(astream_->codecpar, audio_);
    if (err < 0) return AvError(err);
    astream_->time_base = audio_->time_base;
    samples_ = av_frame_alloc();
    if (!samples_) return "out of memory";
    samples_->format = audio_->sample_fmt;
    // An encoder with a fixed frame size must get that many samples at a time; 0 means it takes
    // any number.
    samples_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    samples_->sample_rate = kSampleRate;
    err = av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout);
    if (err >= 0) err = av_frame_get_buffer(samples_, 0);
    return err < 0 ? AvError(err) : "";
  }

  // BT.601 in the studio range, each picture pixel a scale x scale block.
  void ToYuv(const uint8_t* rgb) {
    const int s = scale_;
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = rgb + static_cast<size_t>(y) * width_ * 3;
      for (int x = 0; x < width_; ++x) {
        double r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
        // White gives Y = 16 + 219 = 235 and U = V = 128, black gives 16, 128, 128, and pure red
        // 81, 90, 240. The results stay within 16 to 240, so they fit a byte without clamping.
        auto Y = static_cast<uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
        auto U = static_cast<uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
        auto V = static_cast<uint8_t>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
        for (int dy = 0; dy < s; ++dy) {
          uint8_t* yp = frame_->data[0] + static_cast<size_t>(y * s + dy) * frame_->linesize[0] + x * s;
          std::fill(yp, yp + s, Y);
        }
        // s is at least 2, so each chroma sample lies inside one picture pixel.
        for (int dy = 0; dy < s / 2; ++dy) {
          size_t cy = static_cast<size_t>(y * s / 2 + dy);
          uint8_t* up = frame_->data[1] + cy * frame_->linesize[1] + x * s / 2;
          uint8_t* vp = frame_->data[2] + cy * frame_->linesize[2] + x * s / 2;
          std::fill(up, up + s / 2, U);
          std::fill(vp, vp + s / 2, V);
        }
      }
    }
  }

  // Audio frames up to `ms` after the start; `all` pads out the last one.
  std::string AudioUpTo(int64_t ms, bool all) {
    const int64_t target = ms * kSampleRate / 1000;
    const int n = samples_->nb_samples;
    // Only whole frames go out until `all` is set. With 1024 samples a frame, 100 ms is 4800
    // samples: four frames go out and 704 samples wait for the next call. With `all` a fifth frame
    // is sent too, running past the target.
    while (sample_ + n <= target || (all && sample_ < target)) {
      int err = av_frame_make_writable(samples_);
      if (err < 0) return AvError(err);
      auto* out = reinterpret_cast<float*>(samples_->data[0]);
      for (int i = 0; i < n; ++i) out[i] = Level(sample_ + i);
      samples_->pts = sample_;
      sample_ += n;
      std::string why = Encode(audio_, astream_, samples_);
      if (!why.empty()) return why;
    }
    return "";
  }

  // The speaker's square wave at sample `t`: high for the first half of
  // each period, low for the second; silence between tones.
  float Level(int64_t t) {
    while (!tones_.empty() && tones_.front().end <= t) tones_.erase(tones_.begin());
    if (tones_.empty() || tones_.front().start > t) return 0;
    const Beep& tone = tones_.front();
    // Counts half periods from the tone's own start, so each tone begins high. At 1000 Hz samples
    // 0 to 23 give 0 and 24 to 47 give 1.
    int64_t phase = (t - tone.start) * tone.hz * 2 / kSampleRate;
    return phase % 2 == 0 ? kToneLevel : -kToneLevel;
  }

  // Sends one frame, or null to drain, and writes the packets that are ready, which may be none or
  // several. EAGAIN (the encoder wants more input) and AVERROR_EOF (it is drained) are the normal
  // ends of the loop.
  std::string Encode(AVCodecContext* ctx, AVStream* stream, AVFrame* frame) {
    int err = avcodec_send_frame(ctx, frame);
    if (err < 0) return "cannot encode: " + AvError(err);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return "out of memory";
    std::string why;
    while ((err = avcodec_receive_packet(ctx, pkt)) >= 0) {
      if (ctx == video_) {
        // Looked up before the rescaling, while pts is still in the milliseconds that Add used as
        // the key.
        auto d = durations_.find(pkt->pts);
        if (d != durations_.end()) {
          pkt->duration = d->second;
          durations_.erase(d);
        }
      }
      av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
      pkt->stream_index = stream->index;
      err = av_interleaved_write_frame(out_, pkt);
      if (err < 0) {
        why = "cannot write the file: " + AvError(err);
        break;
      }
    }
    if (why.empty() && err != AVERROR(EAGAIN) && err != AVERROR_EOF) why = "cannot encode: " + AvError(err);
    av_packet_free(&pkt);
    return why;
  }

  // May run twice, since the frames, the contexts and out_ are null afterwards. The streams belong
  // to out_ and go with it; pb is closed first because avformat_free_context does not do that.
  void Free() {
    av_frame_free(&frame_);
    av_frame_free(&samples_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (out_) {
      if (out_->pb) avio_closep(&out_->pb);
      avformat_free_context(out_);
      out_ = nullptr;
    }
  }

  // scale_ becomes 640 / width rounded up, but at least 2: 4 for a width of 160, 2 for 320 and
  // also for 720.
  int width_ = 0, height_ = 0, scale_ = 2;
  AVFormatContext* out_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* vstream_ = nullptr;
  AVStream* astream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* samples_ = nullptr;
  std::map<int64_t, int64_t> durations_;  // by pts, for packets that come out reordered
  std::vector<Beep> tones_;
  // The next sample to encode, and so the pts of the next audio frame.
  int64_t sample_ = 0;
  int64_t end_ = 0;
};

}  // namespace
}  // namespace host

// C linkage keeps the name unmangled, so it can be looked up in the module. On success the caller
// owns the film; on failure it gets null, the text goes to `why` unless that is null, and the
// unfinished film is freed here.
extern "C" __attribute__((visibility("default"))) host::VideoFile* fdk_create_video(
    const char* path, const char* format, int width, int height, std::string* why) {
  auto film = std::make_unique<host::Film>();
  std::string e = film->Open(path, format, width, height);
  if (!e.empty()) {
    if (why) *why = e;
    return nullptr;
  }
  return film.release();
}
