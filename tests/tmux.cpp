/*
 * Runs programs inside a private tmux server and lets a test type into them and read their screen,
 * by building shell command lines and passing them to popen. The Tmux object owns a temporary
 * folder with the server's socket and a status file; the pane's shell writes the exit status
 * there, and that file is how the end of the command is noticed. Waiting is done by polling.
 * Captures with escapes can be turned into coloured cells, and a file lock makes tests with an X
 * server take turns.
 */
#include "tmux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// Makes one shell word of any text. A single quote can't be escaped inside single quotes, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

// Only standard output is collected; callers that want errors too add 2>&1 themselves. The status
// is -1 when the shell could not be started or did not exit normally, such as when a signal ended
// it.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string TempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string Program(const std::string& name) { return std::string(FDK_BINARY_DIR) + "/" + name; }

// A file that can't be opened reads as "", which WaitExit relies on while the status file does not
// exist yet.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string MissingTool(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    int status = 0;
    Run("command -v " + Quote(tool) + " >/dev/null 2>&1", &status);
    if (status != 0) return tool;
  }
  return "";
}

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const char kTailToFileAsm[] =
    "org 100h\n"
    "  mov ah, 3Ch\n  xor cx, cx\n  mov dx, fname\n  int 21h\n  jc done\n"
    "  mov bx, ax\n  mov ah, 40h\n  xor ch, ch\n  mov cl, [80h]\n"
    "  mov dx, 81h\n  int 21h\n  mov ah, 3Eh\n  int 21h\n"
    "done:\n  mov ax, 4C00h\n  int 21h\n"
    "fname db 'TAIL.TXT', 0\n";

bool Tmux::Available() {
  int status = 0;
  Run("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

Tmux::Tmux(const std::string& command, const std::string& cwd, int cols, int rows,
           const std::vector<std::string>& env) {
  dir_ = TempDir("fdk-tmux");
  socket_ = dir_ + "/sock";
  statusFile_ = dir_ + "/status";
  std::string envs;
  for (const auto& e : env) envs += Quote(e) + " ";
  // The pane runs the command, then records its exit status and stays a moment
  // so the last screen can still be read. An empty HISTFILE keeps an
  // interactive bash in the pane from writing the user's ~/.bash_history.
  std::string inner = "cd " + Quote(cwd) +
                      " && env LANG=C.UTF-8 TERM=xterm-256color HISTFILE= " + envs + "sh -c " +
                      Quote(command) + "; echo $? > " + Quote(statusFile_) + "; sleep 30";
  // The inner line is quoted as a whole although its parts are quoted already: one layer is for
  // the shell started by Run, the other for the shell in the pane.
  std::string cmd = "tmux -S " + Quote(socket_) + " -f /dev/null new-session -d -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) + " " + Quote(inner);
  int status = 0;
  Run(cmd + " 2>&1", &status);
  if (status != 0) throw std::runtime_error("tmux new-session failed: " + cmd);
  Tm("set-option -g status off");
  Tm("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

// The server has to go first, since rmdir removes only an empty folder.
Tmux::~Tmux() {
  Tm("kill-server 2>/dev/null");
  unlink(socket_.c_str());
  unlink(statusFile_.c_str());
  rmdir(dir_.c_str());
}

std::string Tmux::Tm(const std::string& args) const {
  return Run("tmux -S " + Quote(socket_) + " " + args);
}

void Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t 0";
  for (const auto& k : keys) args += " " + Quote(k);
  Tm(args);
}

// With -l tmux does not look up key names, so "Enter" arrives as five letters.
void Tmux::SendText(const std::string& text) { Tm("send-keys -t 0 -l " + Quote(text)); }

void Tmux::SendRaw(const std::string& bytes) {
  std::string args = "send-keys -t 0 -H";
  char hex[4];
  // The bytes must be unsigned: a negative char would be widened, 0xE2 printing as ffffffe2 and
  // being cut to "fff" by the small buffer.
  for (unsigned char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    args += " ";
    args += hex;
  }
  Tm(args);
}

std::string Tmux::Capture() const { return Tm("capture-pane -p -t 0"); }
std::string Tmux::CaptureWithEscapes() const { return Tm("capture-pane -p -e -t 0"); }

std::vector<std::string> Tmux::Rows() const {
  std::vector<std::string> rows;
  std::istringstream in(Capture());
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

// The screen is checked at least once, even with a zero timeout. Text that wraps onto a second row
// is not found, because the capture has a newline there.
bool Tmux::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool Tmux::Running() const {
  struct stat st;
  return stat(statusFile_.c_str(), &st) != 0;
}

// Starts at the pane's shell and follows the first child of each process, looking at four
// processes at most. The path is made canonical because /proc/PID/exe points to the resolved file.
std::string Tmux::ProcessOf(const std::string& program) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::canonical(program, ec);
  std::string pid = Tm("list-panes -F '#{pane_pid}'");
  for (int depth = 0; depth < 4; ++depth) {
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty()) return "";
    if (fs::read_symlink("/proc/" + pid + "/exe", ec) == exe) return pid;
    std::istringstream children(ReadFileBytes("/proc/" + pid + "/task/" + pid + "/children"));
    pid.clear();
    children >> pid;
  }
  return "";
}

int Tmux::WaitExit(std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::string s = ReadFileBytes(statusFile_);
    // The redirection creates the file before echo fills it, so the number counts only once its
    // newline is there.
    if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// Colours carry on across newlines until a code changes them. A final newline leaves an empty last
// row, and a wide character takes one cell, so an index can differ from the screen column.
std::vector<std::vector<PaneCell>> ParseCapture(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  int fg = -1, bg = -1;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && (text[j] < 0x40 || text[j] > 0x7E)) ++j;
      if (j < text.size() && text[j] == 'm') {
        std::vector<int> p;
        std::stringstream ss(text.substr(i + 2, j - i - 2));
        std::string part;
        while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        // A bare ESC[m means reset, the same as ESC[0m.
        if (p.empty()) p.push_back(0);
        // Basic colours become palette indexes: 31 gives 1, and bright 94 gives 94 - 90 + 8 = 12.
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0)
            fg = bg = -1;
          else if (v >= 30 && v <= 37)
            fg = v - 30;
          else if (v >= 90 && v <= 97)
            fg = v - 90 + 8;
          else if (v == 39)
            fg = -1;
          else if (v >= 40 && v <= 47)
            bg = v - 40;
          else if (v >= 100 && v <= 107)
            bg = v - 100 + 8;
          else if (v == 49)
            bg = -1;
          else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? fg : bg) = p[k + 2];
            // Steps over the used parameters; otherwise the 31 in 48;5;31 would also set the
            // foreground to red.
            k += 2;
          } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (v == 38 ? fg : bg) = kTrueColour | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            // For example, 38;2;255;128;0 gives 0x1FF8000, the flag bit keeping it apart from
            // palette indexes.
            k += 4;
          }
        }
      }
      i = j + 1;
    } else {
      // The lead byte tells the length of the UTF-8 sequence, so a cell holds a whole character.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      rows.back().push_back({text.substr(i, len), fg, bg});
      i += len;
    }
  }
  return rows;
}

XServerTurn::XServerTurn() {
  // Without the lock file (made by another user, say) the test goes on
  // without its turn rather than not at all.
  fd_ = open("/tmp/flikdeck-tests-xserver.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    // The umask may have trimmed the mode given to open, and other users need write access to open
    // the file too.
    fchmod(fd_, 0666);
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

XServerTurn::~XServerTurn() {
  // Closing the descriptor releases the lock. The file itself stays, so that everyone locks the
  // same one.
  if (fd_ >= 0) close(fd_);
}

}  // namespace e2e
