#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "gl/run_state.h"
#include "gl/script.h"

namespace gl::detail {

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
  // Some clips are PIC files, named so; some archives hold GIFs instead.
  if (found.empty() && std::string_view(ext) == ".CLP") found = lib_.Find(l.args[0], ".PIC", data);
  if (found.empty()) found = lib_.Find(l.args[0], ".GIF", data);
  if (found.empty()) {
    Problem(l, l.args[0] + " not found");
    return;
  }
  Buffer b{found, {}};
  // A GIF is known by its content, whatever its name. Under PLOAD it
  // brings its colours as a PIC does; a clip takes the screen's.
  std::string why = IsGif(data) ? DecodeGif(data, b.image)
                                : DecodePicture(data, b.image, HasExtension(found, ".PIC"));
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

std::string Runner::DecodeGif(std::string_view bytes, Image& out) const {
  if (!options_.decodeGif) return "a GIF picture, which this player cannot read";
  out = Image{};
  std::string why = options_.decodeGif(bytes, out);
  if (why.empty()) out.ownPalette = true;
  return why;
}

void Runner::LoadFont(const ScriptLine& l) {
  int n = 1;  // FLOAD without a buffer loads into the first
  if (l.args.empty() || l.args[0].empty() || (l.args.size() > 1 && !ParseNumber(l.args[1], n)) ||
      n < 0 || n > 255) {
    Problem(l, "needs a name and an optional font buffer number 0..255");
    return;
  }
  std::string data, found = lib_.Find(l.args[0], ".SET", data);
  if (found.empty()) {
    // .SET and .FNT are the same kind of file under two names.
    std::string name = l.args[0];
    if (HasExtension(name, ".SET") || HasExtension(name, ".FNT"))
      name = name.substr(0, name.size() - 4) + (HasExtension(name, ".SET") ? ".FNT" : ".SET");
    else
      name += ".FNT";
    found = lib_.Find(name, ".FNT", data);
  }
  if (found.empty()) {
    Problem(l, l.args[0] + " not found");
    return;
  }
  FontBuffer f{found, {}};
  std::string why = ReadFont(data, f.font);
  if (!why.empty()) {
    Problem(l, found + ": " + why);
    return;
  }
  fonts_[n] = std::move(f);
  font_ = n;
}

bool Runner::PictureFade(const ScriptLine& l) {
  std::vector<int> n;
  if (!Numbers(l, 0, 2, n)) return true;
  Buffer* b = Slot(pictures_, l, 1, "picture");
  if (!b) return true;
  EnsureScreen();
  screen_.palette() = b->image.palette;
  drew_ = true;
  return Wipe(b->image, b->image.x, b->image.y, n[0], n.size() > 2 ? n[2] : kDefaultFadeDelay);
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The next number of a TEXT line and the separator behind it (a comma, or blanks).
bool TakeNumber(std::string_view& s, int& out) {
  s = TrimBlanks(s);
  size_t end = s.find_first_of(", \t");
  if (!ParseNumber(s.substr(0, end), out)) return false;
  s = end == std::string_view::npos ? std::string_view() : TrimBlanks(s.substr(end));
  if (!s.empty() && s.front() == ',') s.remove_prefix(1);
  return true;
}

}  // namespace

// TEXT x, y, text [, delay]. The text runs to the end of the line, commas
// and semicolons included. Only a quoted text can be followed by a delay:
// `TEXT 10,10,"Hi, there",5` waits 5 between characters, while
// `TEXT 10,10,Hi, 5` writes "Hi, 5".
bool Runner::Text(const ScriptLine& l) {
  std::string_view rest = l.text;
  int x = 0, y = 0, delay = 0;
  if (!TakeNumber(rest, x) || !TakeNumber(rest, y)) {
    Problem(l, "needs x, y and a text");
    return true;
  }
  std::string_view words = TrimBlanks(rest);
  if (!words.empty() && words.front() == '"') {
    words.remove_prefix(1);
    size_t close = words.find('"');
    if (close != std::string_view::npos) {
      std::string_view after = TrimBlanks(words.substr(close + 1));
      words = words.substr(0, close);
      if (!after.empty() && after.front() == ',') {
        after.remove_prefix(1);
        TakeNumber(after, delay);
      }
    }
  }
  auto it = fonts_.find(font_);
  if (it == fonts_.end()) {
    Skip("TEXT (no font loaded)");
    return true;
  }
  EnsureScreen();
  drew_ = true;
  const Font& font = it->second.font;
  int px = Moved(x, dx_);
  for (size_t i = 0; i < words.size(); ++i) {
    px = DrawText(screen_, font, px, Moved(y, dy_), words.substr(i, 1), xgap_, Colour());
    if (delay > 0 && i + 1 < words.size()) {
      if (!Show(Moment::Drawn) || !Idle(Ms(delay, kWaitUnitMs))) return false;
    }
  }
  return Show(Moment::Drawn);
}

// FLY and FLOAT: the clip (or the clips in turn) at each step from the start
// to the end point, `step` pixels apart along the longer axis, the last step
// exactly on the end point. A step that waits is a frame shown; FLOAT puts
// back what was under the clip before each next step.
bool Runner::Fly(const ScriptLine& l, bool restore) {
  std::vector<int> n;
  if (!Numbers(l, 0, 7, n)) return true;
  std::vector<const Image*> cycle;
  for (size_t i = 6; i < n.size(); ++i) {
    Buffer* b = Slot(clips_, l, i, "clip");
    if (!b) return true;
    cycle.push_back(&b->image);
  }
  EnsureScreen();
  drew_ = true;
  const int sx = Moved(n[0], dx_), sy = Moved(n[1], dy_), ex = Moved(n[2], dx_), ey = Moved(n[3], dy_);
  const int step = std::max(n[4], 1), delay = std::max(n[5], 0);
  const long span = std::max(std::abs(static_cast<long>(ex) - sx), std::abs(static_cast<long>(ey) - sy));
  const long steps = std::max((span + step - 1) / step, 1L);
  const uint8_t* map = ClipMap();
  Image under;
  int ux = 0, uy = 0;
  bool ok = true;
  for (long i = 0; i <= steps && ok; ++i) {
    __extension__ using Wide = __int128;  // a span of any two ints times a step number
    int x = static_cast<int>(sx + Wide{static_cast<long>(ex) - sx} * i / steps);
    int y = static_cast<int>(sy + Wide{static_cast<long>(ey) - sy} * i / steps);
    const Image& clip = *cycle[static_cast<size_t>(i) % cycle.size()];
    if (restore) {
      if (i > 0) screen_.Draw(under, ux, uy);
      under = screen_.Grab(x, y, clip.width, clip.height);
      ux = x, uy = y;
    }
    screen_.Draw(clip, x, y, 0, -1, map);
    flyStep_ = i + 1;
    if (delay > 0) {
      ok = Show(Moment::Wait) && Idle(Ms(delay, kFlyStepUnitMs));
    } else {
      // Steps that never wait count as commands: Esc is looked for now and
      // then, and a flight of millions of steps is stopped as a runaway loop is.
      ok = Show(Moment::Drawn) && (i % 1000 != 999 || Idle(0)) && !RunsAway();
    }
  }
  flyStep_ = 0;
  return ok;
}

// IFKEY takes a key that waits, without waiting for one; without one it
// looks at the key taken last (by a WAITKEY, any wait, or an IFKEY before).
bool Runner::IfKey(const ScriptLine& l) {
  int key = 0;
  if (l.args.size() < 2 || !ParseNumber(l.args[0], key)) {
    Problem(l, "needs a key code and a label");
    return true;
  }
  if (typedAhead_) {
    typedAhead_ = false;  // lastKey_ holds it
  } else if (Await(0) == Wake::Escape) {
    report_.escaped = true;
    return false;
  }
  if (key != lastKey_) return true;
  std::string label = l.args[1];
  for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto it = script_->labels.find(label);
  if (it == script_->labels.end()) {
    Problem(l, "label \"" + label + "\" not found");
    return true;
  }
  pc_ = it->second - 1;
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
    window_ = {-1, -1, -1, -1};
    windowSet_ = false;
    mapped_ = false;
    return Show(Moment::Drawn);
  }
  if (c == "PLOAD") {
    Load(pictures_, l, ".PIC", "picture");
  } else if (c == "CLOAD") {
    Load(clips_, l, ".CLP", "clip");
  } else if (c == "PFADE") {
    return PictureFade(l);
  } else if (c == "SPREAD") {
    // Read as PFADE where its arguments are PFADE's: a fade and a picture.
    int a = 0, b = 0;
    if (l.args.size() >= 2 && ParseNumber(l.args[0], a) && ParseNumber(l.args[1], b))
      return PictureFade(l);
    Skip("SPREAD");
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
    screen_.Draw(b->image, Moved(n[0], dx_), Moved(n[1], dy_), 0, -1, ClipMap());
    drew_ = true;
    return Show(Moment::Drawn);
  } else if (c == "CFADE") {
    if (!Numbers(l, 0, 4, n)) return true;
    Buffer* b = Slot(clips_, l, 3, "clip");
    if (!b) return true;
    drew_ = true;
    return Wipe(b->image, Moved(n[1], dx_), Moved(n[2], dy_), n[0], n.size() > 4 ? n[4] : kDefaultFadeDelay,
                ClipMap());
  } else if (c == "PFREE" || c == "CFREE") {
    auto& bufs = c == "PFREE" ? pictures_ : clips_;
    for (const std::string& a : l.args) {
      int k = 0;
      if (ParseNumber(a, k)) bufs.erase(k);
    }
  } else if (c == "FFREE") {
    // Without a number, the current font goes.
    if (l.args.empty()) fonts_.erase(font_);
    for (const std::string& a : l.args) {
      int k = 0;
      if (ParseNumber(a, k)) fonts_.erase(k);
    }
  } else if (c == "FLOAD") {
    LoadFont(l);
  } else if (c == "FGAPS") {
    if (!Numbers(l, 0, 1, n)) return true;
    xgap_ = n[0];
    if (n.size() > 1) ygap_ = n[1];  // kept; a TEXT is one line, so it moves nothing
  } else if (c == "TEXT") {
    return Text(l);
  } else if (c == "FLY" || c == "FLOAT") {
    return Fly(l, c == "FLOAT");
  } else if (c == "IFKEY") {
    return IfKey(l);
  } else if (c == "WINDOW") {
    if (!Numbers(l, 0, 4, n)) return true;
    // Before anything is drawn the screen's size is not known yet: the
    // window waits for it (EnsureScreen).
    window_ = {n[0], n[1], n[2], n[3]};
    windowSet_ = true;
    if (screen_.Sized()) screen_.SetWindow(n[0], n[1], n[2], n[3]);
  } else if (c == "CIRCLE") {
    if (!Numbers(l, 0, 3, n)) return true;
    EnsureScreen();
    screen_.Ellipse(Moved(n[0], dx_), Moved(n[1], dy_), n[2], n.size() > 3 ? n[3] : n[2], Colour());
    drew_ = true;
    return Show(Moment::Drawn);
  } else if (c == "SETCOLOR") {
    // Registers from `index` on take the values in turn, each an EGA colour (rgbRGB).
    if (!Numbers(l, 0, 2, n)) return true;
    EnsureScreen();
    for (size_t i = 1; i < n.size() && n[0] + i - 1 < 256; ++i)
      if (n[0] >= 0) screen_.palette()[n[0] + i - 1] = EgaColour(n[i] & 63);
    return Show(Moment::Drawn);
  } else if (c == "CHGCOLOR") {
    // Clips drawn from now on show colour `old` as `new`.
    if (!Numbers(l, 0, 2, n)) return true;
    if (!mapped_) {
      for (int i = 0; i < 256; ++i) clipMap_[i] = static_cast<uint8_t>(i);
      mapped_ = true;
    }
    clipMap_[n[0] & 0xFF] = static_cast<uint8_t>(n[1] & 0xFF);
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
    uint8_t colour = Colour();
    if (c == "POINT")
      screen_.Point(Moved(n[0], dx_), Moved(n[1], dy_), colour);
    else if (c == "LINE")
      screen_.Line(Moved(n[0], dx_), Moved(n[1], dy_), Moved(n[2], dx_), Moved(n[3], dy_), colour);
    else
      screen_.Box(Moved(n[0], dx_), Moved(n[1], dy_), Moved(n[2], dx_), Moved(n[3], dy_),
                  n.size() > 4 ? n[4] : 1, colour);
    drew_ = true;
    return Show(Moment::Drawn);
  } else if (c == "WAITKEY") {
    int t = 0;
    bool timed = !l.args.empty() && ParseNumber(l.args[0], t) && t > 0;
    return Pause(timed ? Ms(t, kWaitUnitMs) : -1, Moment::WaitKey);
  } else if (c == "WAIT" || c == "PAUSE") {
    if (!Numbers(l, 0, 1, n)) return true;
    return Pause(Ms(n[0], kWaitUnitMs), Moment::Wait);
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
    stage_.Tone(n[0], static_cast<int>(std::min(std::max(n[1], 0) * 1000.0 / kNoteTicksPerSecond + 0.5,
                                                 double{INT32_MAX})));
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

}  // namespace gl::detail
