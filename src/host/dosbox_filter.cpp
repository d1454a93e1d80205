/*
 * Sorts a stream byte by byte into text for one sink and log lines for the other, keeping its
 * progress in members so that a line or escape sequence may be cut between two Feed calls. Bytes
 * pass at once except where a line could start: Text begins holding there, MayBeLog judges the
 * held text as it grows, and Feed drops it at its '\n' or lets Flush release it. The caller ends
 * with Flush, or a held start such as MIXE would never come out.
 */
#include "host/dosbox_filter.h"

namespace host {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;

// DOSBox's lines without a tag of their own.
constexpr const char* kUntagged[] = {
    "DOSBox version ",
    "Copyright 2002-",
    "---",
    "Your fullscreen resolution can NOT be determined",
    "Please edit the configuration file if this value is wrong.",
    "Exit to error: ",
};

bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool TagChar(char c) { return Upper(c) || (c >= '0' && c <= '9') || c == '_'; }
bool Printable(char c) { return c >= 0x20 && c <= 0x7e; }

}  // namespace

bool DosBoxLogFilter::MayBeLog(bool whole) const {
  const size_t n = whole ? heldLength_ - 1 : heldLength_;  // without the '\n'
  for (const char* prefix : kUntagged) {
    size_t i = 0;
    while (prefix[i] && i < n && prefix[i] == held_[i]) ++i;
    // The banner's rule is a line of its own; the others start their line.
    const bool rule = prefix[0] == '-';
    if ((prefix[i] == '\0' && (!rule || !whole || n == i)) || (i == n && !whole)) return true;
  }
  // TAG: and the rest of the line.
  size_t i = 0;
  while (i < n && TagChar(held_[i])) ++i;
  // Only tag characters so far: DOS may still grow into a tag, but DOS and its '\n' had no colon
  // and is text.
  if (i == n) return !whole && n > 0 && Upper(held_[0]);
  return i >= 2 && Upper(held_[0]) && held_[i] == ':';
}

void DosBoxLogFilter::Flush() {
  if (state_ == State::kHeld) {
    Pass(held_, heldLength_);
    heldLength_ = 0;
    state_ = State::kText;
    lineStart_ = false;
  }
}

void DosBoxLogFilter::Text(char c) {
  if (c == kEsc) {
    state_ = State::kEscape;
  } else if (lineStart_ && (Upper(c) || c == '-')) {
    held_[0] = c;
    heldLength_ = 1;
    if (MayBeLog(false)) {
      state_ = State::kHeld;
      return;
    }
    heldLength_ = 0;
    lineStart_ = false;
  } else {
    // Bytes above 0x7e are not printable here whether char is signed or not, so a line can start
    // after them too.
    lineStart_ = !Printable(c);
  }
  Pass(&c, 1);
}

void DosBoxLogFilter::Feed(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    switch (state_) {
      case State::kText:
        Text(c);
        break;
      case State::kEscape:
        Pass(&c, 1);
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']') {
          state_ = State::kOsc;
        } else if (c == '(' || c == ')' || c == '*' || c == '+' || c == '#') {
          state_ = State::kOneMore;
        } else {
          // The backslash that closes an OSC string after its ESC ends here as well.
          state_ = State::kText;
          lineStart_ = true;
        }
        break;
      case State::kCsi:
        Pass(&c, 1);
        if (c >= 0x40 && c <= 0x7e) {
          state_ = State::kText;
          lineStart_ = true;
        }
        break;
      case State::kOsc:
        Pass(&c, 1);
        if (c == kBel) {
          state_ = State::kText;
          lineStart_ = true;
        } else if (c == kEsc) {
          state_ = State::kEscape;  // ESC \ ends it
        }
        break;
      case State::kOneMore:
        Pass(&c, 1);
        state_ = State::kText;
        lineStart_ = true;
        break;
      case State::kHeld:
        if (c == '\n' || Printable(c)) {
          held_[heldLength_++] = c;
          const bool whole = c == '\n';
          if (whole && MayBeLog(true)) {  // a log line: not for the screen
            if (dropped_) dropped_(context_, held_, heldLength_);
            heldLength_ = 0;
            state_ = State::kText;
            lineStart_ = true;
          } else if (whole || !MayBeLog(false) || heldLength_ > kLongestLine) {
            // At 256 bytes held_ is full, so the text must go out before another byte is stored.
            Flush();
            lineStart_ = whole;
          }
        } else {
          // The held bytes go first to keep the order; Text then treats this one as usual, so an
          // ESC still opens a sequence.
          Flush();
          Text(c);
        }
        break;
    }
  }
}

}  // namespace host
