#include "host/input_decoder.h"

#include <array>

#include "kit/cp437.h"

namespace host {
namespace {

constexpr char kEscByte = 0x1B;
// A sequence longer than this without its final byte is noise, not a key.
constexpr size_t kMaxSequence = 32;

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first three numbers of a parameter string "1;5", missing ones as -1.
std::array<int, 3> Params(std::string_view s) {
  std::array<int, 3> n = {-1, -1, -1};
  size_t k = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (n[k] < 0) n[k] = 0;
      if (n[k] < 100000) n[k] = n[k] * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      if (++k == n.size()) break;
    }
  }
  return n;
}

// The key of a VT220-style "CSI n ~" sequence, 0 when the kit has none.
int TildeKey(int n) {
  namespace key = kit::key;
  switch (n) {
    case 1:
    case 7:
      return key::kHome;
    case 2:
      return key::kIns;
    case 3:
      return key::kDel;
    case 4:
    case 8:
      return key::kEnd;
    case 5:
      return key::kPgUp;
    case 6:
      return key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key::F(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key::F(n - 11);
    default:
      return 0;
  }
}

// The key of a final byte shared by the CSI and SS3 forms, 0 when none.
int FinalKey(char f) {
  namespace key = kit::key;
  switch (f) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::kF2;
    case 'R':
      return key::kF3;
    case 'S':
      return key::kF4;
    default:
      return 0;
  }
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  // What waited past its timeout is settled before the new bytes can join it:
  // an Esc pressed long before a letter is not Alt+letter.
  Tick(nowMs);
  now_ = nowMs;
  if (noise_ != Noise::kNone) {
    if (nowMs - noiseSince_ >= escTimeoutMs_) noise_ = Noise::kNone;  // a new key, not the tail
    noiseSince_ = nowMs;
  }
  if (pending_.empty()) pendingSince_ = nowMs;
  size_t before = pending_.size() + bytes.size();
  pending_.append(bytes);
  Run(false);
  if (!pending_.empty() && pending_.size() < before) pendingSince_ = nowMs;
}

void InputDecoder::Tick(int64_t nowMs) {
  now_ = nowMs;
  if (!pending_.empty() && nowMs - pendingSince_ >= escTimeoutMs_) Run(true);
}

int InputDecoder::MsUntilTimeout(int64_t nowMs) const {
  if (pending_.empty()) return -1;
  int64_t left = pendingSince_ + escTimeoutMs_ - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}

kit::Event InputDecoder::Pop() {
  if (events_.empty()) return {};
  kit::Event e = events_.front();
  events_.pop_front();
  return e;
}

// Drops the next byte of an overlong sequence's parameters; false when no
// such sequence is being dropped. The byte that ends the run is read as itself.
bool InputDecoder::SkipNoise() {
  if (noise_ == Noise::kNone) return false;
  unsigned char b = static_cast<unsigned char>(pending_[0]);
  bool param =
      noise_ == Noise::kCsi ? (b >= 0x20 && b <= 0x3F) : ((b >= '0' && b <= '9') || b == ';');
  if (param)
    pending_.erase(0, 1);
  else
    noise_ = Noise::kNone;
  return true;
}

void InputDecoder::Run(bool timedOut) {
  while (!pending_.empty()) {
    if (SkipNoise()) continue;
    if (DecodeOne(timedOut) == Parse::kNeedMore) {
      if (!timedOut) return;
      // Settled by the timeout: whatever could not be decoded is dropped.
      pending_.clear();
    }
  }
}

void InputDecoder::EmitKey(int code) {
  if (code > 0) events_.push_back(kit::Key(code));
}

void InputDecoder::EmitMouse(int button, bool press, int x, int y) {
  if (x < 1 || y < 1) return;
  if (!press) {
    if (button == 0 || (button < 0 && buttonDown_)) events_.push_back(kit::Release(x, y));
    if (button <= 0) buttonDown_ = false;
    return;
  }
  if (button != 0) return;
  buttonDown_ = true;
  if (havePress_ && x == pressX_ && y == pressY_ && now_ - pressTime_ <= doubleClickMs_) {
    events_.push_back(kit::DoubleClick(x, y));
    havePress_ = false;  // a third press starts a new pair
    return;
  }
  events_.push_back(kit::Click(x, y));
  havePress_ = true;
  pressTime_ = now_;
  pressX_ = x;
  pressY_ = y;
}

// Buttons 4 and 5 (64 and 65) turn the wheel up and down; 6 and 7, the
// sideways wheel, mean nothing here.
InputDecoder::Parse InputDecoder::EmitWheel(int cb, int x, int y) {
  if (x >= 1 && y >= 1 && (cb & 3) < 2) events_.push_back(kit::Wheel((cb & 3) == 0 ? -1 : 1, x, y));
  return Parse::kDone;
}

InputDecoder::Parse InputDecoder::DecodeOne(bool timedOut) {
  unsigned char b = static_cast<unsigned char>(pending_[0]);
  if (b == kEscByte) return DecodeEscape(timedOut);
  if (b >= 0x80) return DecodeUtf8(timedOut);
  pending_.erase(0, 1);
  switch (b) {
    case '\r':
    case '\n':
      EmitKey(kit::key::kEnter);
      break;
    case 0x7F:
    case 0x08:
      EmitKey(kit::key::kBackspace);
      break;
    default:
      EmitKey(b);
      break;  // NUL (Ctrl-Space) gives nothing
  }
  return Parse::kDone;
}

InputDecoder::Parse InputDecoder::DecodeEscape(bool timedOut) {
  if (pending_.size() < 2) {
    if (!timedOut) return Parse::kNeedMore;
    pending_.erase(0, 1);
    EmitKey(kit::key::kEsc);
    return Parse::kDone;
  }
  unsigned char c = static_cast<unsigned char>(pending_[1]);
  if (c == '[') return DecodeCsi(timedOut);
  if (c == 'O' && (pending_.size() > 2 || !timedOut)) {
    // SS3, possibly with a modifier ("ESC O 5 P"); ESC O alone is Alt+O.
    size_t i = 2;
    while (i < pending_.size() &&
           ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';'))
      ++i;
    if (i > kMaxSequence) {  // noise: dropped up to the byte that ends it, however it arrives
      if (i == pending_.size()) {
        noise_ = Noise::kSs3;
        noiseSince_ = now_;
      }
      pending_.erase(0, i);
      return Parse::kDone;
    }
    if (i == pending_.size()) return Parse::kNeedMore;
    char f = pending_[i];
    pending_.erase(0, i + 1);
    EmitKey(f == 'M' ? kit::key::kEnter : FinalKey(f));
    return Parse::kDone;
  }
  if (IsLetter(c)) {
    pending_.erase(0, 2);
    EmitKey(kit::key::Alt(static_cast<char>(c)));
    return Parse::kDone;
  }
  // Esc followed by anything else: the Esc key, then that byte on its own.
  pending_.erase(0, 1);
  EmitKey(kit::key::kEsc);
  return Parse::kDone;
}

InputDecoder::Parse InputDecoder::DecodeCsi(bool timedOut) {
  namespace key = kit::key;
  const std::string& p = pending_;
  if (p.size() < 3) {
    if (!timedOut) return Parse::kNeedMore;
    pending_.erase(0, 1);  // Esc, then '[' as a key of its own
    EmitKey(key::kEsc);
    return Parse::kDone;
  }
  if (p[2] == 'M') {  // X10 mouse: three bytes, each 32 + value
    if (p.size() < 6) return Parse::kNeedMore;
    int cb = static_cast<unsigned char>(p[3]) - 32;
    int x = static_cast<unsigned char>(p[4]) - 32;
    int y = static_cast<unsigned char>(p[5]) - 32;
    pending_.erase(0, 6);
    if (cb >= 0 && (cb & (32 | 64)) == 64) return EmitWheel(cb, x, y);
    if (cb < 0 || (cb & (32 | 64))) return Parse::kDone;  // motion, other buttons
    if ((cb & 3) == 3)
      EmitMouse(-1, false, x, y);
    else
      EmitMouse(cb & 3, true, x, y);
    return Parse::kDone;
  }
  if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (p.size() < 4) return Parse::kNeedMore;
    char f = p[3];
    pending_.erase(0, 4);
    if (f >= 'A' && f <= 'E') EmitKey(key::F(f - 'A' + 1));
    return Parse::kDone;
  }
  // Parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte.
  size_t i = 2;
  while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
  if (i > kMaxSequence) {  // noise: dropped up to the byte that ends it, however it arrives
    if (i == p.size()) {
      noise_ = Noise::kCsi;
      noiseSince_ = now_;
    }
    pending_.erase(0, i);
    return Parse::kDone;
  }
  if (i == p.size()) return Parse::kNeedMore;
  char f = p[i];
  if (f < 0x40 || f > 0x7E) {  // broken off by a control byte: drop what came so far
    pending_.erase(0, i);
    return Parse::kDone;
  }
  std::string params = p.substr(2, i - 2);
  pending_.erase(0, i + 1);

  if (!params.empty() && params[0] == '<') {  // SGR mouse: < button ; x ; y M|m
    auto [cb, x, y] = Params(std::string_view(params).substr(1));
    if (cb < 0 || x < 0 || y < 0 || (f != 'M' && f != 'm')) return Parse::kDone;
    if ((cb & (32 | 64)) == 64) return f == 'M' ? EmitWheel(cb, x, y) : Parse::kDone;
    if (cb & (32 | 64)) return Parse::kDone;  // motion, other buttons
    EmitMouse(cb & 3, f == 'M', x, y);
    return Parse::kDone;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return Parse::kDone;  // replies
  switch (f) {
    case '~':
    case '^':
    case '$':
    case '@':
      EmitKey(TildeKey(Params(params)[0]));
      break;
    case 'Z':
      EmitKey(key::kShiftTab);
      break;
    default:
      EmitKey(FinalKey(f));
      break;
  }
  return Parse::kDone;
}

InputDecoder::Parse InputDecoder::DecodeUtf8(bool timedOut) {
  unsigned char b = static_cast<unsigned char>(pending_[0]);
  size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (len == 0 || b >= 0xF8) {  // a stray byte
    pending_.erase(0, 1);
    return Parse::kDone;
  }
  char32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    if (k >= pending_.size()) {
      if (!timedOut) return Parse::kNeedMore;
      pending_.erase(0, 1);
      return Parse::kDone;
    }
    unsigned char c = static_cast<unsigned char>(pending_[k]);
    if ((c & 0xC0) != 0x80) {
      pending_.erase(0, 1);
      return Parse::kDone;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  pending_.erase(0, len);
  uint8_t ch = kit::UnicodeToCp437(cp);
  if (ch != '?') EmitKey(ch);  // a character CP437 lacks cannot be typed
  return Parse::kDone;
}

}  // namespace host
