// Where a DOSBox run's own output goes. DOSBox (SDL 1.2) draws into a window
// when there is a display; without one it falls back to libcaca, which draws
// a rough picture into the calling terminal through its standard output.
//
// Its complaints (no sound device, no MIDI port) are not for the screen:
// - standard error (ALSA's library complaints) always goes to the DOSBox log;
// - standard output carries DOSBox's banner and its own log lines (CONFIG:,
//   MIXER:, MIDI:, ALSA: and others), and, in a text session on a terminal,
//   the picture too: there it reaches the terminal through a filter that
//   takes the log lines out, and the terminal is cleared when DOSBox ends;
//   with a display, or when our standard output is no terminal (a pipe, a
//   file: no picture can be drawn there), all of it goes to the log.
// The log is dosbox.log in the state directory ($XDG_STATE_HOME/flikdeck, or
// ~/.local/state/flikdeck), one header line per run; a log past 1 MiB starts
// afresh. Before the first DOSBox run of a text session in this process, the
// terminal is told what will happen.
#pragma once

#include <string>
#include <vector>

namespace host {

// $XDG_STATE_HOME/flikdeck (when absolute), else $HOME/.local/state/flikdeck;
// "" when neither is set.
std::string StateDir();
// No DISPLAY and no WAYLAND_DISPLAY: DOSBox has nothing to open a window on.
bool TextSession();
// What the terminal is told before the first DOSBox run of a text session.
std::vector<std::string> TextSessionNotice(const std::string& logPath);

// The streams of one DOSBox run, from just before it starts until it ended.
class DosBoxStreams {
 public:
  // `program`: the DOS program DOSBox runs, for the log's header line.
  explicit DosBoxStreams(const std::string& program);
  ~DosBoxStreams();
  DosBoxStreams(const DosBoxStreams&) = delete;
  DosBoxStreams& operator=(const DosBoxStreams&) = delete;

  // The descriptors the child gets as its standard output and error; -1
  // keeps ours.
  int Out() const { return out_; }
  int Err() const { return log_; }
  const std::string& LogPath() const { return path_; }

  // On the terminal: the notice (once per process) before DOSBox starts, the
  // cleared screen after it ended. Nothing when standard output is no terminal.
  void Before();
  void After();
  // What After writes.
  std::string AfterText() const;
  // Whether the child's standard output is ours, a terminal that DOSBox
  // draws on: then its log lines must be taken out on the way
  // (host/dosbox_filter.h).
  bool Filtered() const { return onTerminal_; }
  // Whether this process has shown the notice; fdk started again by its
  // resident part carries on the process that had.
  static bool NoticeGiven();
  static void SetNoticeGiven();

 private:
  std::string path_;
  int log_ = -1;
  int out_ = -1;
  bool onTerminal_ = false;  // a text session, on a terminal: DOSBox draws here
};

}  // namespace host
