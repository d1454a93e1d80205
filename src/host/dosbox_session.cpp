#include "host/dosbox_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/write_fully.h"

namespace host {
namespace {

constexpr off_t kLogLimit = 1 << 20;
// Long enough to read the notice before DOSBox's picture covers it.
constexpr int kNoticeMs = 2000;

bool g_told = false;  // the notice was shown in this process

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// mkdir -p for the folders of the state directory, private to the user.
bool MakeFolders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string StateDir() {
  // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
  if (Set("XDG_STATE_HOME") && std::getenv("XDG_STATE_HOME")[0] == '/')
    return std::string(std::getenv("XDG_STATE_HOME")) + "/flikdeck";
  if (Set("HOME")) return std::string(std::getenv("HOME")) + "/.local/state/flikdeck";
  return {};
}

bool TextSession() { return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY"); }

std::vector<std::string> TextSessionNotice(const std::string& logPath) {
  std::vector<std::string> lines = {
      "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so",
      "DOSBox draws a rough picture of the animation in this terminal.",
      "When the picture stands still, the player waits: press a key to go on.",
      "Run FlikDeck under a desktop to see the animation in a window.",
  };
  if (!logPath.empty()) lines.push_back("DOSBox's messages go to " + logPath);
  return lines;
}

DosBoxStreams::DosBoxStreams(const std::string& program) {
  onTerminal_ = TextSession() && isatty(STDOUT_FILENO);
  std::string dir = StateDir();
  if (!dir.empty() && MakeFolders(dir)) {
    path_ = dir + "/dosbox.log";
    struct stat st;
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    if (stat(path_.c_str(), &st) == 0 && st.st_size > kLogLimit) flags |= O_TRUNC;
    log_ = open(path_.c_str(), flags, 0600);
  }
  if (log_ < 0) {
    // No log to keep them: DOSBox's lines are still not ours to show.
    path_.clear();
    log_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!onTerminal_) out_ = log_;
    return;
  }
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  WriteFully(log_, std::string("--- ") + when + " DOSBox runs " + program +
                     (onTerminal_ ? " (no display: its picture in the terminal)\n" : "\n"));
  // The window shows the picture, and a pipe or a file cannot: only a
  // terminal needs DOSBox's standard output.
  if (!onTerminal_) out_ = log_;
}

DosBoxStreams::~DosBoxStreams() {
  if (log_ >= 0) close(log_);
}

void DosBoxStreams::Before() {
  if (!onTerminal_ || g_told) return;
  g_told = true;
  std::string text;
  for (const std::string& line : TextSessionNotice(path_)) text += line + "\r\n";
  WriteFully(STDOUT_FILENO, text);
  struct timespec pause = {kNoticeMs / 1000, (kNoticeMs % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void DosBoxStreams::After() { WriteFully(STDOUT_FILENO, AfterText()); }

bool DosBoxStreams::NoticeGiven() { return g_told; }

void DosBoxStreams::SetNoticeGiven() { g_told = true; }

std::string DosBoxStreams::AfterText() const {
  // The terminal's colours back to normal, then home and clear: libcaca's
  // picture and DOSBox's banner go, as a DOS screen went back to text mode.
  return onTerminal_ ? "\x1b[0m\x1b[H\x1b[2J" : "";
}

}  // namespace host
