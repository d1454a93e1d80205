#include <algorithm>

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
  // Some clips are PIC files, named so.
  if (found.empty() && std::string_view(ext) == ".CLP") found = lib_.Find(l.args[0], ".PIC", data);
  if (found.empty()) {
    Problem(l, l.args[0] + " not found");
    return;
  }
  Buffer b{found, {}};
  std::string why = DecodePicture(data, b.image, HasExtension(found, ".PIC"));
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

}  // namespace gl::detail
