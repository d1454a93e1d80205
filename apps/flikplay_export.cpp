// flikplay --export: a show played without a screen or keys, in real time,
// written as a GIF or a film.
#include "flikplay_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "gl/archive.h"
#include "gl/gif_frames.h"
#include "gl/runner.h"
#include "gl/timeline.h"
#include "host/gif_export.h"
#include "host/video_export.h"

namespace fs = std::filesystem;

namespace {

// The bound itself is accepted: Load refuses only sizes above 64 << 20 = 67108864 bytes.
constexpr uintmax_t kMaxArchive = 64u << 20;  // as for playing
constexpr long kMaxQuietCommands = 5000000;   // as --dump

// The temporary file being written, removed if a signal ends the program.
char g_temp[4096];

// As a signal handler this may call only async-signal-safe functions, which unlink, signal and
// raise are. An empty g_temp means that no file is in progress. The default action is restored
// before the signal is raised again, so that the process ends by that signal and its parent sees
// so in the exit status.
void RemoveTempAndExit(int sig) {
  if (g_temp[0]) ::unlink(g_temp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters for bytes from 0x80: tolower is undefined for negative
  // values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Formats() {
  std::vector<std::string> f = {"gif"};
  for (const std::string& v : host::VideoFormats()) f.push_back(v);
  return f;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// A screen of another size than the first is shown in the first's frame,
// from its top left corner, as a window of fixed size would show it.
const gl::Screen& Fit(const gl::Screen& s, int width, int height, gl::Screen& spare) {
  // The usual case costs no copy. The result refers either to `s` or to `spare`, so it holds only
  // until one of them changes.
  if (s.width() == width && s.height() == height) return s;
  spare.Reset(width, height, 8);
  spare.palette() = s.palette();
  // Rows are counted from the bottom in both screens, hence the two flips. With a frame 200 high
  // and a screen 100 high, y = 0 takes row 99 of the screen to row 199 of the frame, so the top
  // edges meet.
  for (int y = 0; y < std::min(height, s.height()); ++y)
    for (int x = 0; x < std::min(width, s.width()); ++x)
      spare.Point(x, height - 1 - y, s.At(x, s.height() - 1 - y));
  return spare;
}

// The colours a GIF map needs for a screen: a power of two above its
// highest colour index.
int ColoursFor(const std::vector<uint8_t>& pixels) {
  int top = pixels.empty() ? 0 : *std::max_element(pixels.begin(), pixels.end());
  // Doubling from 2: a top index of 0 gives 2, 15 gives 16, and 16 gives 32. Pixels are bytes, so
  // the result is at most 256.
  int n = 2;
  while (n <= top) n *= 2;
  return n;
}

// Frames into a GIF: one frame is held back until the next shows whether
// it is the last, whose delay is never merged away.
class GifSink : public gl::FrameSink {
 public:
  explicit GifSink(const std::string& path) : path_(path) {}

  // The first frame fixes the size of the GIF and creates the file; later ones are fitted to that
  // size. Each call writes the frame before it, so an error in writing a frame comes back from the
  // next call or from Close.
  std::string Frame(const gl::Screen& screen, int64_t startMs, int64_t ms) override {
    if (!gif_) {
      width_ = screen.width();
      height_ = screen.height();
      std::string why;
      gif_ = host::GifFile::Create(path_, width_, height_, why);
      if (!gif_) return why;
    }
    std::string why = held_ ? Write(false) : "";
    held_ = true;
    // This is a copy, since the frame is written only later, when the caller may have drawn on its
    // screen again.
    heldScreen_ = Fit(screen, width_, height_, spare_);
    heldEnd_ = startMs + ms;
    return why;
  }

  // Must come after the last Frame call: it writes the frame still held, this time marked as the
  // last, and then ends the file. Without any frame no file was created, and that is reported as
  // an error.
  std::string Close(bool loopForever) {
    if (!gif_) return "the show has no frame to write";
    std::string why = held_ ? Write(true) : "";
    held_ = false;
    return why.empty() ? gif_->Close(loopForever) : why;
  }

 private:
  std::string Write(bool last) {
    int delay = clock_.Next(heldEnd_, last);
    // This return leaves shown_ as it was, so the next frame is compared with the one last written
    // and not with the one skipped.
    if (delay < 0) return "";  // shown too briefly: the next frame takes its time
    const std::vector<uint8_t>& px = heldScreen_.pixels();
    // The count only grows. After a frame with 16 colours, one whose top index is 5 still gets 16,
    // so its palette can equal the previous one and a partial frame remains possible. A rise to 32
    // makes the palettes differ in length, which forces a whole frame.
    int colours = std::max(colours_, ColoursFor(px));
    std::vector<uint8_t> palette(static_cast<size_t>(colours) * 3);
    for (int i = 0; i < colours; ++i) {
      const gl::Rgb& c = heldScreen_.palette()[static_cast<size_t>(i)];
      palette[i * 3] = c.r, palette[i * 3 + 1] = c.g, palette[i * 3 + 2] = c.b;
    }
    // A new palette changes every pixel on show: the whole frame goes out.
    gl::Rect r{0, 0, width_, height_};
    if (!shown_.empty() && palette == shownPalette_) {
      r = gl::ChangedRect(shown_, px, width_, height_);
      if (r.empty()) r = {0, 0, 1, 1};  // nothing changed, but the time must pass
    }
    std::string why = gif_->Add(px, r.x, r.y, r.width, r.height, palette.data(), colours, delay);
    shown_ = px;
    shownPalette_ = std::move(palette);
    colours_ = colours;
    return why;
  }

  std::string path_;
  std::unique_ptr<host::GifFile> gif_;
  int width_ = 0, height_ = 0;
  gl::GifClock clock_;
  bool held_ = false;
  gl::Screen heldScreen_, spare_;
  int64_t heldEnd_ = 0;
  std::vector<uint8_t> shown_, shownPalette_;
  int colours_ = 2;
};

// Passes each frame on at once with its start and length, without holding one back as GifSink
// does. The video can be created only when the first frame gives its size, so tones that come
// sooner wait in early_.
class VideoSink : public gl::FrameSink {
 public:
  VideoSink(const std::string& path, const std::string& format) : path_(path), format_(format) {}

  std::string Frame(const gl::Screen& screen, int64_t startMs, int64_t ms) override {
    if (!video_) {
      width_ = screen.width();
      height_ = screen.height();
      std::string why;
      video_ = host::CreateVideo(path_, format_, width_, height_, why);
      if (!video_) return why;
      // Waiting tones go in, in their order and with their own start times, before the first
      // picture. early_ is not read again, because Tone goes straight to video_ from here on.
      for (const auto& [hz, start, len] : early_) video_->Tone(hz, start, len);
    }
    Fit(screen, width_, height_, spare_).ToRgb(rgb_);
    return video_->Add(rgb_.data(), startMs, ms);
  }
  void Tone(int hz, int64_t startMs, int ms) override {
    if (video_)
      video_->Tone(hz, startMs, ms);
    else
      early_.push_back({hz, startMs, ms});
  }
  std::string Close() { return video_ ? video_->Close() : "the show has no frame to write"; }

 private:
  struct EarlyTone {
    int hz;
    int64_t start;
    int ms;
  };
  std::string path_, format_;
  std::unique_ptr<host::VideoFile> video_;
  std::vector<EarlyTone> early_;  // tones before the first frame is known
  int width_ = 0, height_ = 0;
  gl::Screen spare_;
  std::vector<uint8_t> rgb_;
};

// Counts the frames for the progress line.
class Progress : public gl::FrameSink {
 public:
  // Wraps another sink and passes everything through to it. `inner` is kept by reference and must
  // outlive this object.
  Progress(gl::FrameSink& inner, std::string prefix, bool on)
      : inner_(inner), prefix_(std::move(prefix)), on_(on) {}
  std::string Frame(const gl::Screen& s, int64_t startMs, int64_t ms) override {
    ++frames_;
    end_ = startMs + ms;
    // Prints at frames 1, 9, 17 and so on; Done prints the final count.
    if (on_ && (frames_ % 8 == 1)) Print();
    return inner_.Frame(s, startMs, ms);
  }
  // Has to be forwarded although it is not counted; otherwise no tone would reach the film.
  void Tone(int hz, int64_t startMs, int ms) override { inner_.Tone(hz, startMs, ms); }
  void Print() {
    char line[64];
    std::snprintf(line, sizeof line, "%d frames, %.1f s", frames_, static_cast<double>(end_) / 1000);
    // The carriage return and the erase sequence redraw the same terminal line, so nothing remains
    // of a longer one.
    std::cerr << "\r\x1b[K" << prefix_ << line << std::flush;
  }
  // The line stays, with the whole count.
  void Done() {
    if (!on_) return;
    Print();
    std::cerr << "\n" << std::flush;
  }

 private:
  gl::FrameSink& inner_;
  std::string prefix_;
  bool on_;
  int frames_ = 0;
  int64_t end_ = 0;
};

struct Loaded {
  gl::Archive archive;
  std::string script;
  // Kept apart from `script` so that an empty script still counts as one. When false, ExportOne
  // shows the pictures instead.
  bool haveScript = false;
};

// A host file read as the player reads it; "" or why it cannot be played.
std::string Load(const std::string& path, Loaded& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "file not found";
  // Folders, pipes and devices stop here, as their size says nothing about how much a read would
  // give.
  if (!S_ISREG(st.st_mode)) return "not a file";
  // Checked before reading, because the whole file is taken into memory.
  if (static_cast<uintmax_t>(st.st_size) > kMaxArchive)
    return "not a GRASP archive: " + std::to_string(st.st_size) + " bytes is far too large";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return "cannot be read";
  // A text file is itself the script, and the archive stays empty.
  if (gl::HasExtension(path, ".TXT")) {
    out.script = bytes.str();
    out.haveScript = true;
    return "";
  }
  std::string reason = gl::ReadArchive(bytes.str(), out.archive);
  if (!reason.empty()) return "not a GRASP archive: " + reason;
  // The file's base name is handed over for the choice. Finding no script is not an error:
  // haveScript stays false.
  if (const gl::Member* m = gl::ChooseScript(out.archive, fs::path(path).stem().string())) {
    out.script = m->data;
    out.haveScript = true;
  }
  return "";
}

// A temporary file beside `out`, with the mode a new file gets.
std::string MakeTemp(const std::string& out, std::string& why) {
  // The file is made in the folder of `out` so that the final rename stays within one file system,
  // where it replaces the target in one step.
  fs::path p(out);
  std::string name = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer that ends in a null
  // byte.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    why = p.parent_path().string() + ": " + std::strerror(errno);
    return "";
  }
  // The mask can be read only by setting it, hence the second call that puts it back. mkstemp
  // makes the file with mode 0600; a mask of 022 turns that into 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return buf.data();
}

// One show into one file; answers "" or why not. `said` gets the run's
// report lines.
std::string ExportOne(const std::string& in, const std::string& out, const std::string& format,
                      int holdMs, const std::string& prefix, std::string& said) {
  Loaded show;
  std::string why = Load(in, show);
  if (!why.empty()) return why;
  // Read here because the archive is moved into the library below.
  for (const std::string& w : show.archive.warnings) said += w + "\n";
  // No signal between making the file and noting it for removal.
  sigset_t stops, saved;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  ::sigprocmask(SIG_BLOCK, &stops, &saved);
  std::string temp = MakeTemp(out, why);
  // Runs after a failure too: `temp` is then empty, and so is g_temp, which tells the handler that
  // there is nothing to remove.
  std::snprintf(g_temp, sizeof g_temp, "%s", temp.c_str());
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (temp.empty()) return why;

  gl::Library lib(std::move(show.archive), fs::path(in).parent_path());
  // Both typed pointers are kept beside `sink` because the two Close functions take different
  // arguments. Exactly one is set, and `gif` also selects the wording below.
  std::unique_ptr<GifSink> gif;
  std::unique_ptr<VideoSink> video;
  gl::FrameSink* sink;
  if (format == "gif")
    sink = (gif = std::make_unique<GifSink>(temp)).get();
  else
    sink = (video = std::make_unique<VideoSink>(temp, format)).get();
  Progress progress(*sink, prefix, ::isatty(2));
  gl::TimelineOptions options;
  options.holdMs = holdMs;
  gl::TimelineStage stage(progress, options);
  gl::RunReport report = show.haveScript
                             ? gl::RunScript(lib, show.script, stage, {kMaxQuietCommands})
                             : gl::ShowPictures(lib, stage);
  // The order matters: the stage must finish before the sink is closed, and each step runs only if
  // those before it succeeded, so the first error is the one reported.
  why = stage.error();
  if (why.empty()) why = stage.Finish();
  if (why.empty()) why = gif ? gif->Close(stage.looped()) : video->Close();
  progress.Done();
  said += gl::DescribeReport(report);
  // Only a complete file takes the name `out`; after any failure, whatever stood there before is
  // left alone.
  if (why.empty() && ::rename(temp.c_str(), out.c_str()) != 0) why = out + ": " + std::strerror(errno);
  if (!why.empty()) ::unlink(temp.c_str());
  // Cleared only once the file is renamed or removed, so a signal until then still cleans up.
  g_temp[0] = '\0';
  if (why.empty()) {
    char line[160];
    std::snprintf(line, sizeof line, ": %d frames, %.2f s%s\n", stage.frames(),
                  static_cast<double>(stage.nowMs()) / 1000,
                  stage.looped()   ? (gif ? ", to where its loop came round; the GIF loops for ever"
                                          : ", to where its loop came round")
                  : stage.capped() ? ", cut at the frame limit"
                                   : "");
    std::cout << "flikplay: wrote " << out << line;
  }
  return why;
}

}  // namespace

int RunExport(const std::string& out, const std::string& holdText,
              const std::vector<std::string>& files, std::string& what, std::string& why) {
  auto usage = [&](std::string w, std::string y) {
    what = std::move(w);
    why = std::move(y);
    return 2;
  };
  char* end = nullptr;
  double hold = std::strtod(holdText.c_str(), &end);
  // Testing *end refuses trailing text such as "5s". The negated range also refuses NaN, for which
  // both comparisons are false.
  if (holdText.empty() || *end || !(hold >= 0 && hold <= 86400))
    return usage("--hold " + holdText, "seconds from 0 to 86400");
  if (out.empty()) return usage("--export", "needs an output file");
  if (files.empty()) return usage("--export", "no file to export");
  // Rounds to the nearest millisecond: 1.2346 s becomes 1235. The upper limit gives 86400000,
  // which fits an int.
  const int holdMs = static_cast<int>(hold * 1000 + 0.5);
  const bool toFolder = out.back() == '/';
  if (!toFolder && files.size() > 1)
    return usage(out, "several files need an OUT that ends in / (a folder)");

  std::string format = "gif";
  if (!toFolder) {
    std::string ext = Lower(fs::path(out).extension().string());
    std::vector<std::string> formats = Formats();
    // The extension includes its dot, so a size below 2 means none at all or a bare dot; this test
    // also keeps substr(1) within the string. "show.GIF" yields "gif".
    if (ext.size() < 2 || std::find(formats.begin(), formats.end(), ext.substr(1)) == formats.end()) {
      return usage(out, "not a format this build writes; it writes " + Join(formats));
    }
    format = ext.substr(1);
  }

  struct Job {
    std::string in, out;
  };
  std::vector<Job> jobs;
  int failed = 0;
  if (toFolder) {
    std::error_code ec;
    fs::create_directories(out, ec);
    // The folder's existence decides, not `ec`, which only adds the reason to the message.
    if (!fs::is_directory(out)) {
      std::cerr << "flikplay: " << out << ": not a folder"
                << (ec ? ": " + ec.message() : std::string()) << "\n";
      return 1;
    }
    // Two inputs of one base name would write one file: neither is exported.
    std::map<std::string, std::vector<std::string>> byName;
    // Names are compared in lower case, so Demo.gl and demo.txt clash even where the file system
    // would keep them apart.
    for (const std::string& f : files) byName[Lower(fs::path(f).stem().string())].push_back(f);
    for (const std::string& f : files) {
      const auto& same = byName[Lower(fs::path(f).stem().string())];
      if (same.size() > 1) {
        if (same.front() == f) {
          std::string names;
          for (const std::string& s : same) names += (names.empty() ? "" : " and ") + s;
          std::cerr << "flikplay: " << names << " have the same name; neither is exported\n";
          failed += static_cast<int>(same.size());
        }
        continue;
      }
      // A folder always receives GIFs, matching `format`, which keeps its first value in this
      // case. The base name keeps its own case.
      jobs.push_back({f, (fs::path(out) / (fs::path(f).stem().string() + ".gif")).string()});
    }
  } else {
    jobs.push_back({files[0], out});
  }

  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, RemoveTempAndExit);
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::string prefix = "flikplay: ";
    if (jobs.size() > 1)
      prefix += "[" + std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + "] ";
    prefix += jobs[i].in + ": ";
    std::string said;
    // A failure is counted and the next job still runs. `said` is printed either way, since
    // warnings may have been gathered before the error.
    std::string why = ExportOne(jobs[i].in, jobs[i].out, format, holdMs, prefix, said);
    // The lines quote the script, which comes from anywhere: no control
    // byte of it reaches the terminal.
    for (char& c : said)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) c = '?';
    // Split so that each line of the report carries the program and input names.
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      std::cerr << "flikplay: " << jobs[i].in << ": " << line << "\n";
    if (!why.empty()) {
      std::cerr << "flikplay: " << jobs[i].in << ": " << why << "\n";
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
