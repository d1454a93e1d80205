// Turns the bytes a terminal sends into the kit's events. Pure: bytes and the
// time they arrived go in, events come out; it does no I/O and reads no clock.
//
// Understood: printable text (UTF-8, mapped to CP437), Enter (CR or LF),
// Backspace (DEL or BS), Tab, control keys as their codes; Esc alone once no
// byte follows it within the Esc timeout; Esc + letter as Alt+letter; the
// CSI and SS3 forms of the arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F10
// (xterm, VT220, rxvt and Linux console forms; modifiers are ignored) and
// Shift-Tab (CSI Z); left-button and wheel mouse reports in the SGR
// (CSI < b;x;y M/m) and X10 (CSI M b x y) forms. A second press on the same
// cell within the double-click interval of the first press is a
// double-click; a third press starts over. One wheel report is one notch.
// Motion, the sideways wheel and other buttons are ignored, and so is any
// sequence the kit has no key for. A sequence whose parameters run past 32
// bytes is noise: dropped up to the byte that ends its parameters, which is
// read on its own, the same whatever pieces the bytes arrive in. Mouse cells
// start at (1, 1) at the terminal's top-left cell and are not bounded above;
// the backend moves them into its centred 80x25 area.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kit/event.h"

namespace host {

class InputDecoder {
 public:
  static constexpr int kEscTimeoutMs = 25;
  static constexpr int kDoubleClickMs = 400;

  explicit InputDecoder(int escTimeoutMs = kEscTimeoutMs, int doubleClickMs = kDoubleClickMs)
      : escTimeoutMs_(escTimeoutMs), doubleClickMs_(doubleClickMs) {}

  // Bytes that arrived at `nowMs` (any monotonic clock in milliseconds).
  void Feed(std::string_view bytes, int64_t nowMs);
  // Time passed without input: an unfinished sequence older than the Esc
  // timeout is settled (a lone Esc becomes the Esc key).
  void Tick(int64_t nowMs);

  bool HasEvent() const { return !events_.empty(); }
  kit::Event Pop();  // kNone when there is no event

  // How long after `nowMs` Tick must be called to settle what is pending;
  // -1 when nothing is pending.
  int MsUntilTimeout(int64_t nowMs) const;

 private:
  enum class Parse { kDone, kNeedMore };
  // Decodes one key or report at the front of pending_ (removing its bytes);
  // kNeedMore when the bytes so far may be the start of a longer sequence.
  Parse DecodeOne(bool timedOut);
  Parse DecodeEscape(bool timedOut);
  Parse DecodeCsi(bool timedOut);
  Parse DecodeUtf8(bool timedOut);
  void Run(bool timedOut);
  bool SkipNoise();
  void EmitKey(int code);
  void EmitMouse(int button, bool press, int x, int y);
  Parse EmitWheel(int cb, int x, int y);

  int escTimeoutMs_;
  int doubleClickMs_;
  std::string pending_;
  int64_t pendingSince_ = 0;
  int64_t now_ = 0;
  // The rest of an overlong sequence is dropped as it arrives, so that its
  // tail never turns into typed keys when the terminal cuts it into pieces.
  enum class Noise { kNone, kCsi, kSs3 };
  Noise noise_ = Noise::kNone;
  int64_t noiseSince_ = 0;
  std::deque<kit::Event> events_;

  // The last press, for double-clicks.
  bool havePress_ = false;
  int64_t pressTime_ = 0;
  int pressX_ = 0, pressY_ = 0;
  bool buttonDown_ = false;  // X10 releases do not say which button
};

}  // namespace host
