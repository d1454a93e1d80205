// What DOSBox writes to its standard output in a text session, with its own
// log lines taken out. There libcaca draws DOSBox's picture on that stream,
// and DOSBox prints its banner and its log ("CONFIG:Loading primary
// settings...", "MIXER:...", "ALSA:Can't open sequencer", "Your fullscreen
// resolution can NOT be determined...") on the same one, between the
// picture's escape sequences. The picture passes; the log lines go to the
// DOSBox log instead.
//
// A log line is recognised where a line can start on the screen stream: at
// the start, after a line end or another control byte, or after an escape
// sequence. It is a tagged line (an upper-case word of two letters or more
// and ':', as "MIDI:") or
// one of DOSBox's untagged lines (its banner, the notes on the screen
// resolution, a fatal error), up to and with its '\n'. Text that turns out
// to be none is passed on as soon as that is clear.
//
// No allocation and no library calls: it runs in a child process between
// fork and exit.
#pragma once

#include <cstddef>

namespace host {

class DosBoxLogFilter {
 public:
  // Where the passed bytes go.
  using Sink = void (*)(void* context, const char* bytes, size_t n);
  // `dropped`, when given, gets each log line taken out, with its '\n'.
  DosBoxLogFilter(Sink sink, void* context, Sink dropped = nullptr)
      : sink_(sink), dropped_(dropped), context_(context) {}

  void Feed(const char* bytes, size_t n);
  // Passes what is held back: nothing more is coming for now.
  void Flush();

  static constexpr size_t kLongestLine = 255;

 private:
  enum class State { kText, kEscape, kCsi, kOsc, kOneMore, kHeld };
  void Text(char c);
  void Pass(const char* bytes, size_t n) { sink_(context_, bytes, n); }
  // Whether the held text can still become a log line; `whole` with its '\n'.
  bool MayBeLog(bool whole) const;

  Sink sink_;
  Sink dropped_;
  void* context_;
  State state_ = State::kText;
  bool lineStart_ = true;  // a log line could start at the next byte
  char held_[kLongestLine + 1];
  size_t heldLength_ = 0;
};

}  // namespace host
