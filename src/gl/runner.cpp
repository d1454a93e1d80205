#include "gl/runner.h"

#include <algorithm>
#include <map>

#include "gl/script.h"

namespace gl {
namespace {

constexpr int kPollEvery = 1000;  // commands between looks for Esc in a script that never waits
constexpr size_t kMaxMarks = 64;

struct Hash {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(int64_t v) { Add(&v, sizeof v); }
  void Add(const std::string& s) {
    Add(static_cast<int64_t>(s.size()));
    Add(s.data(), s.size());
  }
};

std::string BaseName(std::string_view name) { return std::string(name.substr(0, name.find('.'))); }

// Commands that put something on the screen; a script with none of them
// shows nothing of the archive.
bool Draws(const std::string& c) {
  return c == "PFADE" || c == "PUTUP" || c == "CFADE" || c == "BOX" || c == "LINE" || c == "POINT";
}

struct Buffer {
  std::string name;  // the member it came from
  Image image;
};

class Runner {
 public:
  Runner(const Library& lib, Stage& stage, const RunOptions& options)
      : lib_(lib), stage_(stage), options_(options) {}

  RunReport Run(const Script& script);
  RunReport ShowAll();

 private:
  bool Step(const ScriptLine& l);  // false: the run ends
  void Skip(const std::string& what);
  void Problem(const ScriptLine& l, const std::string& what);
  bool Numbers(const ScriptLine& l, size_t from, size_t need, std::vector<int>& out);
  Buffer* Slot(std::map<int, Buffer>& bufs, const ScriptLine& l, size_t arg, const char* kind);
  void Load(std::map<int, Buffer>& bufs, const ScriptLine& l, const char* ext, const char* kind);
  bool Wipe(const Image& img, int x, int y, int fade, int delay);
  bool Show(Moment m);
  bool Pause(int ms, Moment m);  // shows, then waits; false: the run ends
  bool Idle(int ms);             // waits where no key is waited for; false: Esc
  void EnsureScreen();
  uint64_t State() const;

  const Library& lib_;
  Stage& stage_;
  RunOptions options_;
  const Script* script_ = nullptr;
  RunReport report_;
  std::map<std::string, size_t> skippedAt_;
  Screen screen_;
  std::map<int, Buffer> pictures_, clips_;
  const Image* firstPicture_ = nullptr;
  Image firstPictureCopy_;
  int colour_ = -1;  // -1: the brightest colour of the screen
  int dx_ = 0, dy_ = 0;
  std::vector<std::pair<size_t, int>> marks_;  // index behind a MARK, passes left
  size_t pc_ = 0;
  bool drew_ = false;
  bool typedAhead_ = false;  // a key came while nothing waited for one: the next WAITKEY takes it
  long quiet_ = 0;
};

void Runner::Skip(const std::string& what) {
  auto [it, fresh] = skippedAt_.emplace(what, report_.skipped.size());
  if (fresh) report_.skipped.emplace_back(what, 0);
  ++report_.skipped[it->second].second;
}

void Runner::Problem(const ScriptLine& l, const std::string& what) {
  std::string line = "line " + std::to_string(l.number) + ": " + l.command + ": " + what;
  if (std::find(report_.problems.begin(), report_.problems.end(), line) == report_.problems.end())
    report_.problems.push_back(line);
}

bool Runner::Numbers(const ScriptLine& l, size_t from, size_t need, std::vector<int>& out) {
  out.clear();
  for (size_t i = from; i < l.args.size(); ++i) {
    int v = 0;
    if (!ParseNumber(l.args[i], v)) {
      if (out.size() >= need) break;  // an optional argument that is not a number ends them
      Problem(l, "\"" + l.args[i] + "\" is not a number");
      return false;
    }
    out.push_back(v);
  }
  if (out.size() < need) {
    Problem(l, "needs " + std::to_string(need + from) + " arguments");
    return false;
  }
  return true;
}

Buffer* Runner::Slot(std::map<int, Buffer>& bufs, const ScriptLine& l, size_t arg,
                     const char* kind) {
  int n = 0;
  if (arg >= l.args.size() || !ParseNumber(l.args[arg], n)) {
    Problem(l, std::string("no ") + kind + " buffer number");
    return nullptr;
  }
  auto it = bufs.find(n);
  if (it == bufs.end()) {
    Problem(l, std::string(kind) + " buffer " + std::to_string(n) + " is empty");
    return nullptr;
  }
  return &it->second;
}

void Runner::Load(std::map<int, Buffer>& bufs, const ScriptLine& l, const char* ext,
                  const char* kind) {
  int n = 0;
  if (l.args.size() < 2 || !ParseNumber(l.args[1], n) || n < 0 || n > 255) {
    Problem(l, std::string("needs a name and a ") + kind + " buffer number 0..255");
    return;
  }
  std::string data;
  std::string found = lib_.Find(l.args[0], ext, data);
  // Some clips are PIC files, named so.
  if (found.empty() && std::string_view(ext) == ".CLP") found = lib_.Find(l.args[0], ".PIC", data);
  if (found.empty()) {
    Problem(l, l.args[0] + " not found");
    return;
  }
  Buffer b{found, {}};
  std::string why = DecodePicture(data, b.image);
  if (!why.empty()) {
    Problem(l, found + ": " + why);
    return;
  }
  bufs[n] = std::move(b);
  if (!firstPicture_ && std::string_view(ext) == ".PIC") {
    firstPictureCopy_ = bufs[n].image;
    firstPicture_ = &firstPictureCopy_;
  }
}

void Runner::EnsureScreen() {
  if (screen_.Sized()) return;
  // No VIDEO command: the first picture decides, else the VGA's 320x200.
  if (firstPicture_)
    screen_.Reset(firstPicture_->width, firstPicture_->height, firstPicture_->bits);
  else
    screen_.Reset(320, 200, 8);
}

uint64_t Runner::State() const {
  Hash h;
  h.Add(static_cast<int64_t>(pc_));
  for (auto [at, left] : marks_) h.Add(static_cast<int64_t>(at) << 16 | left);
  h.Add(colour_);
  h.Add(dx_);
  h.Add(dy_);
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

bool Runner::Idle(int ms) {
  Wake w = stage_.Wait(ms);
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
  if (stage_.Wait(ms) == Wake::Escape) {
    report_.escaped = true;
    return false;
  }
  return true;
}

// Every fade but 0 is one wipe from left to right in kFadeSteps slices; it
// ends on the picture fade 0 draws at once.
bool Runner::Wipe(const Image& img, int x, int y, int fade, int delay) {
  EnsureScreen();
  if (fade == 0) {
    screen_.Draw(img, x, y);
    return Show(Moment::Drawn);
  }
  for (int s = 0; s < kFadeSteps; ++s) {
    screen_.Draw(img, x, y, img.width * s / kFadeSteps, img.width * (s + 1) / kFadeSteps);
    if (!Show(Moment::Transition)) return false;
    if (!Idle(std::max(delay, 0) * kFadeStepUnitMs)) return false;
  }
  return true;
}

bool Runner::Step(const ScriptLine& l) {
  const std::string& c = l.command;
  std::vector<int> n;
  if (c == "VIDEO") {
    VideoMode m;
    if (l.args.empty() || l.args[0].empty() || !FindVideoMode(l.args[0][0], m)) {
      Problem(l, "video mode \"" + (l.args.empty() ? std::string() : l.args[0]) +
                     "\" is not known; the first picture's size is used");
      return true;
    }
    screen_.Reset(m.width, m.height, m.bits);
    return Show(Moment::Drawn);
  }
  if (c == "PLOAD") {
    Load(pictures_, l, ".PIC", "picture");
  } else if (c == "CLOAD") {
    Load(clips_, l, ".CLP", "clip");
  } else if (c == "PFADE") {
    if (!Numbers(l, 0, 2, n)) return true;
    Buffer* b = Slot(pictures_, l, 1, "picture");
    if (!b) return true;
    EnsureScreen();
    screen_.palette() = b->image.palette;
    drew_ = true;
    return Wipe(b->image, b->image.x, b->image.y, n[0], n.size() > 2 ? n[2] : kDefaultFadeDelay);
  } else if (c == "PALETTE") {
    if (Buffer* b = Slot(pictures_, l, 0, "picture")) {
      EnsureScreen();
      screen_.palette() = b->image.palette;
      return Show(Moment::Drawn);
    }
  } else if (c == "PUTUP") {
    if (!Numbers(l, 0, 3, n)) return true;
    Buffer* b = Slot(clips_, l, 2, "clip");
    if (!b) return true;
    EnsureScreen();
    screen_.Draw(b->image, n[0] + dx_, n[1] + dy_);
    drew_ = true;
    return Show(Moment::Drawn);
  } else if (c == "CFADE") {
    if (!Numbers(l, 0, 4, n)) return true;
    Buffer* b = Slot(clips_, l, 3, "clip");
    if (!b) return true;
    drew_ = true;
    return Wipe(b->image, n[1] + dx_, n[2] + dy_, n[0], n.size() > 4 ? n[4] : kDefaultFadeDelay);
  } else if (c == "PFREE" || c == "CFREE" || c == "FFREE") {
    auto& bufs = c == "PFREE" ? pictures_ : clips_;
    for (const std::string& a : l.args) {
      int k = 0;
      if (c != "FFREE" && ParseNumber(a, k)) bufs.erase(k);  // no fonts are loaded
    }
  } else if (c == "CLEARSCR") {
    EnsureScreen();
    screen_.Clear(0);
    return Show(Moment::Drawn);
  } else if (c == "COLOR") {
    if (Numbers(l, 0, 1, n)) colour_ = n[0] & 0xFF;
  } else if (c == "POINT" || c == "LINE" || c == "BOX") {
    size_t need = c == "POINT" ? 2 : 4;
    if (!Numbers(l, 0, need, n)) return true;
    EnsureScreen();
    uint8_t colour = static_cast<uint8_t>(colour_ >= 0 ? colour_ : 15);
    if (c == "POINT")
      screen_.Point(n[0] + dx_, n[1] + dy_, colour);
    else if (c == "LINE")
      screen_.Line(n[0] + dx_, n[1] + dy_, n[2] + dx_, n[3] + dy_, colour);
    else
      screen_.Box(n[0] + dx_, n[1] + dy_, n[2] + dx_, n[3] + dy_, n.size() > 4 ? n[4] : 1, colour);
    drew_ = true;
    return Show(Moment::Drawn);
  } else if (c == "WAITKEY") {
    int t = 0;
    bool timed = !l.args.empty() && ParseNumber(l.args[0], t) && t > 0;
    return Pause(timed ? t * kWaitUnitMs : -1, Moment::WaitKey);
  } else if (c == "WAIT" || c == "PAUSE") {
    if (!Numbers(l, 0, 1, n)) return true;
    return Pause(std::max(n[0], 0) * kWaitUnitMs, Moment::Wait);
  } else if (c == "MARK") {
    if (!Numbers(l, 0, 1, n)) return true;
    // Coming back to the MARK of the loop already open (a GOTO behind it)
    // starts that loop afresh rather than nesting it in itself.
    if (!marks_.empty() && marks_.back().first == pc_ + 1) marks_.pop_back();
    if (marks_.size() >= kMaxMarks) {
      Problem(l, "loops nested too deep");
      return true;
    }
    marks_.emplace_back(pc_ + 1, std::max(n[0], 1));
  } else if (c == "LOOP") {
    if (marks_.empty()) {
      Problem(l, "no MARK before it");
      return true;
    }
    if (--marks_.back().second > 0) {
      pc_ = marks_.back().first - 1;  // the loop below steps past this line
    } else {
      marks_.pop_back();
    }
  } else if (c == "GOTO") {
    std::string label = l.args.empty() ? "" : l.args[0];
    for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto it = script_->labels.find(label);
    if (it == script_->labels.end()) {
      Problem(l, "label \"" + label + "\" not found");
      return true;
    }
    pc_ = it->second - 1;
  } else if (c == "OFFSET") {
    if (!Numbers(l, 0, 2, n)) return true;
    dx_ = n[0];
    dy_ = n[1];
  } else if (c == "NOTE") {
    if (!Numbers(l, 0, 2, n)) return true;
    if (!Show(Moment::Drawn)) return false;
    stage_.Tone(n[0], static_cast<int>(std::max(n[1], 0) * 1000 / kNoteTicksPerSecond + 0.5));
    if (!Idle(0)) return false;  // a key pressed during the tone
  } else if (c == "EXIT") {
    return false;
  } else if (c == "EXEC") {
    Skip("EXEC (never run)");
  } else {
    Skip(c);
  }
  return true;
}

RunReport Runner::Run(const Script& script) {
  script_ = &script;
  bool draws = false;
  for (const ScriptLine& l : script.lines) draws = draws || Draws(l.command);
  if (!draws) return ShowAll();
  long count = 0;
  for (pc_ = 0; pc_ < script.lines.size(); ++pc_) {
    if (!Step(script.lines[pc_])) break;
    if (report_.escaped || report_.stopped) break;
    if (++count % kPollEvery == 0 && !Idle(0)) break;
    if (options_.maxQuietCommands > 0 && ++quiet_ > options_.maxQuietCommands) {
      report_.problems.push_back("the script runs on without showing a frame; stopped after " +
                                 std::to_string(options_.maxQuietCommands) + " commands");
      report_.stopped = true;
      break;
    }
  }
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
    bool named = HasExtension(m.name, ".PIC") || HasExtension(m.name, ".CLP");
    Image img;
    if (!named) continue;
    std::string why = DecodePicture(m.data, img);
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

}  // namespace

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

RunReport ShowPictures(const Library& lib, Stage& stage) {
  Runner r(lib, stage, {});
  return r.ShowAll();
}

std::string DescribeReport(const RunReport& report) {
  std::string out;
  if (!report.skipped.empty()) {
    int total = 0;
    std::string names;
    for (const auto& [name, count] : report.skipped) {
      total += count;
      names += (names.empty() ? "" : ", ") + name + (count > 1 ? " x" + std::to_string(count) : "");
    }
    out += "skipped " + std::to_string(total) + (total == 1 ? " command" : " commands") +
           " the player does not play: " + names + "\n";
  }
  for (const std::string& p : report.problems) out += p + "\n";
  return out;
}

}  // namespace gl
