// Drives a real terminal for end-to-end tests: a private tmux server, one
// session of a given size running one command, keys sent with send-keys and
// the screen read back with capture-pane.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class Tmux {
 public:
  // Starts `command` (run by /bin/sh) in a new detached session of
  // cols x rows, in folder `cwd`, with extra environment settings ("K=V").
  Tmux(const std::string& command, const std::string& cwd, int cols = 80, int rows = 25,
       const std::vector<std::string>& env = {});
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Available();

  // tmux key names ("Enter", "Escape", "F10", "BTab", "M-t", "Down").
  void SendKeys(const std::vector<std::string>& keys);
  // Literal text, sent as it stands.
  void SendText(const std::string& text);
  // Raw bytes written to the pane's input, e.g. an SGR mouse report.
  void SendRaw(const std::string& bytes);

  // The screen as plain text, one line per row.
  std::string Capture() const;
  // With escape sequences for colours and attributes (capture-pane -e).
  std::string CaptureWithEscapes() const;
  std::vector<std::string> Rows() const;

  // Waits until the screen holds `text`; false on timeout.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits until the command in the pane has ended; its exit status, or -1 on timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  bool Running() const;
  // The pid of the process that runs `program` (a path of a built program)
  // in the pane, a few levels below the pane's shell; "" when there is none.
  std::string ProcessOf(const std::string& program) const;

  const std::string& Socket() const { return socket_; }

 private:
  std::string Tm(const std::string& args) const;  // runs tmux -S socket args, returns stdout
  std::string dir_;  // holds the socket and the status file; removed with the session
  std::string socket_;
  std::string statusFile_;
};

// One cell of a pane as capture-pane -e shows it.
struct PaneCell {
  std::string glyph;
  int fg = -1;  // -1: the terminal's default colour; a palette index, or kTrueColour | RGB
  int bg = -1;
};
constexpr int kTrueColour = 1 << 24;
// Reads the SGR colour codes of a capture into cells, row by row.
std::vector<std::vector<PaneCell>> ParseCapture(const std::string& text);

// Runs a shell command and returns its standard output.
std::string Run(const std::string& command, int* status = nullptr);
// A fresh temporary folder, removed by the caller (or left for inspection).
std::string TempDir(const std::string& prefix = "fdk-e2e");
// Path of a built program (build folder + name).
std::string Program(const std::string& name);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The lines of a text, without their '\n' (a '\r' before it stays).
std::vector<std::string> Lines(const std::string& text);

// The first of `tools` that is not on the PATH, or "" when all are.
std::string MissingTool(const std::vector<std::string>& tools);
// Skips the test when a tool it needs is missing; fails it on CI, where
// .ci/run installs every one.
#define E2E_NEED_TOOLS(...)                                            \
  do {                                                                 \
    const std::string missing_ = e2e::MissingTool({__VA_ARGS__});      \
    if (!missing_.empty()) {                                           \
      if (std::getenv("CI")) FAIL() << missing_ << " is needed on CI"; \
      GTEST_SKIP() << missing_ << " is not installed";                 \
    }                                                                  \
  } while (0)

// nasm source of a .COM program that writes its command tail, as DOS hands
// it (PSP 81h, length at 80h), to TAIL.TXT in the current directory.
extern const char kTailToFileAsm[];

// Polls until the condition holds; false on timeout.
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Held while a test runs a headless X server of its own. Servers started at
// the same moment with -displayfd can take one display number both, and one
// of them then removes the other's lock and socket on its way out, so tests
// with an X server take turns. Any process of any build takes the same lock.
class XServerTurn {
 public:
  XServerTurn();
  ~XServerTurn();
  XServerTurn(const XServerTurn&) = delete;
  XServerTurn& operator=(const XServerTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace e2e
