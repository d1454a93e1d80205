#include "gl/runner.h"

#include <algorithm>
#include <cstring>

#include "gl/run_state.h"
#include "gl/script.h"

namespace gl {
namespace detail {
namespace {

constexpr int kPollEvery = 1000;  // commands between looks for Esc in a script that never waits

// A state's hash, taken at every frame shown: the screen's pixels are most
// of it (64,000 bytes and more), so whole words go through four lanes whose
// multiplications overlap, in the manner of xxHash; what is left, and the
// small fields, byte by byte as FNV-1a. Hashes live only within one run.
struct Hash {
  static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full;
  static uint64_t Rotl(uint64_t v, int r) { return v << r | v >> (64 - r); }
  static uint64_t Round(uint64_t lane, uint64_t word) { return Rotl(lane + word * kP2, 31) * kP1; }

  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (n >= 32) {
      uint64_t lane[4] = {h + kP1 + kP2, h + kP2, h, h - kP1};
      for (; n >= 32; p += 32, n -= 32) {
        for (int i = 0; i < 4; ++i) {
          uint64_t w;
          std::memcpy(&w, p + 8 * i, 8);
          lane[i] = Round(lane[i], w);
        }
      }
      h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
      for (uint64_t l : lane) h = (h ^ Round(0, l)) * kP1 + kP2;
    }
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(int64_t v) { Add(&v, sizeof v); }
  void Add(const std::string& s) {
    Add(static_cast<int64_t>(s.size()));
    Add(s.data(), s.size());
  }
};

// Commands that put something on the screen; a script with none of them
// shows nothing of the archive.
bool Draws(const std::string& c) {
  return c == "PFADE" || c == "PUTUP" || c == "CFADE" || c == "BOX" || c == "LINE" ||
         c == "POINT" || c == "TEXT" || c == "FLY" || c == "FLOAT" || c == "CIRCLE" ||
         c == "SPREAD";
}

}  // namespace

void Runner::EnsureScreen() {
  if (screen_.Sized()) return;
  // No VIDEO command: the first picture decides, else the VGA's 320x200.
  if (firstPicture_)
    screen_.Reset(firstPicture_->width, firstPicture_->height, firstPicture_->bits);
  else
    screen_.Reset(320, 200, 8);
  if (windowSet_) screen_.SetWindow(window_[0], window_[1], window_[2], window_[3]);
}

uint64_t Runner::State() const {
  Hash h;
  h.Add(static_cast<int64_t>(pc_));
  for (auto [at, left] : marks_) h.Add(static_cast<int64_t>(at) << 16 | left);
  h.Add(colour_);
  h.Add(dx_);
  h.Add(dy_);
  h.Add(font_);
  h.Add(xgap_);
  h.Add(ygap_);
  h.Add(lastKey_);
  h.Add(flyStep_);
  h.Add(windowSet_);
  for (int w : window_) h.Add(w);
  h.Add(mapped_);
  if (mapped_) h.Add(clipMap_.data(), clipMap_.size());
  for (const auto& [n, f] : fonts_) {
    h.Add(n);
    h.Add(f.name);
  }
  for (const auto& bufs : {&pictures_, &clips_}) {
    h.Add(static_cast<int64_t>(bufs->size()));
    for (const auto& [n, b] : *bufs) {
      h.Add(n);
      h.Add(b.name);
    }
  }
  h.Add(screen_.width());
  h.Add(screen_.pixels().data(), screen_.pixels().size());
  h.Add(screen_.palette().data(), sizeof(Palette));
  return h.h;
}

bool Runner::Show(Moment m) {
  EnsureScreen();
  bool counted = m == Moment::WaitKey || m == Moment::Wait || m == Moment::End;
  if (counted) quiet_ = 0;
  if (!stage_.Show(screen_, m, counted ? State() : 0)) {
    report_.stopped = true;
    return false;
  }
  return true;
}

Wake Runner::Await(int ms) {
  Wake w = stage_.Wait(ms);
  if (w == Wake::Key) lastKey_ = stage_.Key();
  return w;
}

bool Runner::Idle(int ms) {
  Wake w = Await(ms);
  if (w == Wake::Key) typedAhead_ = true;
  if (w == Wake::Escape) report_.escaped = true;
  return w != Wake::Escape;
}

bool Runner::Pause(int ms, Moment m) {
  if (!Show(m)) return false;
  if (m == Moment::WaitKey && typedAhead_) {
    typedAhead_ = false;
    return Idle(0);
  }
  if (Await(ms) == Wake::Escape) {
    report_.escaped = true;
    return false;
  }
  return true;
}

// Every fade but 0 is one wipe from left to right in kFadeSteps slices; it
// ends on the picture fade 0 draws at once.
bool Runner::Wipe(const Image& img, int x, int y, int fade, int delay, const uint8_t* map) {
  EnsureScreen();
  if (fade == 0) {
    screen_.Draw(img, x, y, 0, -1, map);
    return Show(Moment::Drawn);
  }
  for (int s = 0; s < kFadeSteps; ++s) {
    screen_.Draw(img, x, y, img.width * s / kFadeSteps, img.width * (s + 1) / kFadeSteps, map);
    if (!Show(Moment::Transition)) return false;
    if (!Idle(Ms(delay, kFadeStepUnitMs))) return false;
  }
  return true;
}

// One more command: a look for Esc now and then, and the end once too many
// pass without a frame.
bool Runner::Count() {
  if (++count_ % kPollEvery == 0 && !Idle(0)) return false;
  return !RunsAway();
}

bool Runner::RunsAway() {
  if (options_.maxQuietCommands <= 0 || ++quiet_ <= options_.maxQuietCommands) return false;
  report_.problems.push_back("the script runs on without showing a frame; stopped after " +
                             std::to_string(options_.maxQuietCommands) + " commands");
  report_.stopped = true;
  report_.runaway = true;
  return true;
}

RunReport Runner::Run(const Script& script) {
  script_ = &script;
  bool draws = false;
  for (const ScriptLine& l : script.lines) draws = draws || Draws(l.command);
  if (!draws) return ShowAll();
  for (pc_ = 0; pc_ < script.lines.size(); ++pc_) {
    if (!Step(script.lines[pc_])) break;
    if (report_.escaped || report_.stopped) break;
    if (!Count()) break;
  }
  report_.shown = report_.shown || drew_;
  if (!report_.escaped && !report_.stopped) {
    pc_ = script.lines.size();
    Show(Moment::End);
  }
  if (!drew_ && !report_.escaped && !report_.stopped) {
    RunReport shown = ShowAll();
    report_.fallback = true;
    report_.escaped = shown.escaped;
    report_.stopped = shown.stopped;
  }
  return report_;
}

RunReport Runner::ShowAll() {
  report_.fallback = true;
  std::vector<std::pair<std::string, Image>> images;
  for (const Member& m : lib_.archive().members) {
    bool gif = IsGif(m.data);
    bool named = HasExtension(m.name, ".PIC") || HasExtension(m.name, ".CLP") ||
                 (gif && options_.decodeGif);
    Image img;
    if (!named) continue;
    std::string why = gif ? DecodeGif(m.data, img)
                          : DecodePicture(m.data, img, HasExtension(m.name, ".PIC"));
    if (why.empty())
      images.emplace_back(m.name, std::move(img));
    else
      report_.problems.push_back(m.name + ": " + why);
  }
  Screen screen;
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& img = images[i].second;
    if (i == 0) screen.Reset(img.width, img.height, img.bits);
    screen.Clear(0);
    screen.palette() = img.palette;
    // A picture stands where its header puts it; a clip at the lower left.
    screen.Draw(img, img.mode ? img.x : 0, img.mode ? img.y : 0);
    Hash h;
    h.Add(static_cast<int64_t>(i));
    report_.shown = true;
    if (!stage_.Show(screen, Moment::WaitKey, h.h)) {
      report_.stopped = true;
      break;
    }
    if (stage_.Wait(-1) == Wake::Escape) {
      report_.escaped = true;
      break;
    }
  }
  return report_;
}

}  // namespace detail

namespace {

std::string BaseName(std::string_view name) { return std::string(name.substr(0, name.find('.'))); }
}  // namespace

using detail::Runner;

const Member* ChooseScript(const Archive& archive, std::string_view baseName) {
  const Member* first = nullptr;
  for (const Member& m : archive.members) {
    if (!HasExtension(m.name, ".TXT")) continue;
    if (SameName(BaseName(m.name), baseName)) return &m;
    if (!first) first = &m;
  }
  return first;
}

RunReport RunScript(const Library& lib, std::string_view script, Stage& stage,
                    const RunOptions& options) {
  Script parsed = ParseScript(script);
  Runner r(lib, stage, options);
  return r.Run(parsed);
}

RunReport ShowPictures(const Library& lib, Stage& stage, const RunOptions& options) {
  Runner r(lib, stage, options);
  return r.ShowAll();
}

namespace {

// The words and names of a report come from the script as they stand, so any
// byte may be among them; the report shows printable ASCII only, the rest
// as \xNN, whoever prints it.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

}  // namespace

bool IsGif(std::string_view b) {
  return b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a");
}

std::string DescribeReport(const RunReport& report) {
  std::string out;
  if (!report.skipped.empty()) {
    int total = 0;
    std::string names;
    for (const auto& [name, count] : report.skipped) {
      total += count;
      names += (names.empty() ? "" : ", ") + Printable(name) +
               (count > 1 ? " x" + std::to_string(count) : "");
    }
    out += "skipped " + std::to_string(total) + (total == 1 ? " command" : " commands") +
           " the player does not play: " + names + "\n";
  }
  for (const std::string& p : report.problems) out += Printable(p) + "\n";
  return out;
}

}  // namespace gl