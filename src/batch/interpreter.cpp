#include "batch/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace batch {
namespace {

constexpr char kCtrlZ = 0x1A;
// What the interpreter says for a drive line or CD naming no mounted drive.
constexpr const char* kBadDrive = "Invalid drive\n";
// A GOTO reads the whole file, at most this much of it.
constexpr size_t kMaxBatchFile = 16u << 20;

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters that end a command word, as COMMAND.COM splits it.
bool EndsWord(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '=' || c == '/'; }

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A label's name: the text after the colon up to the first delimiter; DOS
// compares only its first eight characters, ignoring case.
std::string LabelKey(std::string_view text) {
  text = TrimLeft(text);
  if (!text.empty() && text[0] == ':') text = TrimLeft(text.substr(1));
  size_t end = 0;
  while (end < text.size() && !EndsWord(text[end]) && text[end] != ':') ++end;
  return Upper(text.substr(0, std::min<size_t>(end, 8)));
}

// "D:", "D:\" or "D:/": a change of the current drive.
bool IsDriveLine(std::string_view s, char& letter) {
  if (s.size() < 2 || s.size() > 3 || s[1] != ':') return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  if (s.size() == 3 && s[2] != '\\' && s[2] != '/') return false;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return true;
}

std::string DosPath(const dos::Resolved& r) {
  std::string p(1, r.drive);
  p += ":\\";
  for (size_t i = 0; i < r.components.size(); ++i) {
    if (i) p += '\\';
    p += r.components[i];
  }
  return p;
}

bool ReadAll(const std::string& host, std::string& out) {
  out.clear();
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() < kMaxBatchFile)
    out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return n >= 0;
}

}  // namespace

LineRead ReadLineAt(std::string_view bytes, size_t offset) {
  LineRead r;
  if (offset >= bytes.size()) {
    r.next = bytes.size();
    return r;
  }
  size_t i = offset;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c == kCtrlZ) {
      // The end of the file; what stood before it on this line still runs.
      r.found = i > offset;
      r.next = i;
      return r;
    }
    if (c == '\r' || c == '\n') {
      r.found = true;
      ++i;
      if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
      r.next = i;
      return r;
    }
    if (r.text.size() < kMaxLine) r.text += c;
    ++i;
  }
  r.found = true;
  r.next = i;
  return r;
}

bool ReadLineFromFile(const std::string& host, size_t offset, LineRead& line) {
  line = LineRead{};
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  size_t pos = offset;
  bool afterCr = false;
  for (;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(pos));
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) {  // the end of the file ends the line too
      line.found = afterCr || pos > offset;
      line.next = pos;
      struct stat st;
      if (pos == offset && ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < pos)
        line.next = static_cast<size_t>(st.st_size);  // an offset behind the end
      break;
    }
    ssize_t i = 0;
    for (; i < n; ++i) {
      char c = buf[i];
      if (afterCr) {  // an LF right behind a CR belongs to the same line end
        line.next = pos + static_cast<size_t>(i) + (c == '\n' ? 1 : 0);
        break;
      }
      if (c == kCtrlZ) {
        line.found = pos + static_cast<size_t>(i) > offset;
        line.next = pos + static_cast<size_t>(i);
        break;
      }
      if (c == '\r') {
        line.found = afterCr = true;
        continue;
      }
      if (c == '\n') {
        line.found = true;
        line.next = pos + static_cast<size_t>(i) + 1;
        break;
      }
      if (line.text.size() < kMaxLine) line.text += c;
    }
    if (i < n) break;
    pos += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

Interpreter::Interpreter(dos::Machine& machine, std::ostream& out, std::function<void()> waitKey)
    : machine_(machine), out_(out), waitKey_(std::move(waitKey)) {}

std::string Interpreter::Prompt() const { return machine_.CurrentDir() + ">"; }

int Interpreter::Run(std::string_view batchPath) {
  dos::Resolved r;
  if (machine_.Resolve(batchPath, r) != dos::kOk || !r.exists) {
    out_ << "Batch file not found: " << batchPath << "\n";
    return 1;
  }
  batchPath_ = DosPath(r);
  offset_ = 0;
  ended_ = false;
  while (!ended_) {
    // The file is opened anew for every line: whatever a program wrote
    // behind the remembered offset is what runs next.
    dos::Resolved now;
    LineRead line;
    if (machine_.Resolve(batchPath_, now) != dos::kOk || !now.exists ||
        !ReadLineFromFile(now.host, offset_, line)) {
      out_ << "Batch file missing\n";
      return 1;
    }
    if (!line.found) break;
    offset_ = line.next;
    RunLine(line.text);
  }
  out_.flush();
  return 0;
}

void Interpreter::RunLine(std::string_view raw) {
  std::string_view line = TrimLeft(raw);
  bool quiet = false;
  while (!line.empty() && line[0] == '@') {
    quiet = true;
    line = TrimLeft(line.substr(1));
  }
  if (line.empty()) return;
  if (line[0] == ':') {
    // A label is skipped, but a drive line without its letter is a command
    // that the interpreter rejects.
    if (Trim(line) == ":\\" || Trim(line) == ":/" || Trim(line) == ":") {
      if (echo_ && !quiet) out_ << Prompt() << line << "\n";
      out_ << kBadDrive;
    }
    return;
  }
  if (echo_ && !quiet) out_ << Prompt() << line << "\n";

  size_t wordEnd = 0;
  while (wordEnd < line.size() && !EndsWord(line[wordEnd])) ++wordEnd;
  std::string word = Upper(line.substr(0, wordEnd));
  std::string_view rest = line.substr(wordEnd);
  // The arguments of an internal command start behind the one delimiter.
  std::string_view args = rest.empty() ? rest : rest.substr(1);

  if (word == "REM") return;
  if (word == "ECHO" || word.starts_with("ECHO.")) {
    if (word.starts_with("ECHO.")) {
      out_ << line.substr(5) << "\n";
      return;
    }
    std::string_view a = Trim(args);
    std::string ua = Upper(a);
    if (a.empty())
      out_ << (echo_ ? "ECHO is on" : "ECHO is off") << "\n";
    else if (ua == "OFF")
      echo_ = false;
    else if (ua == "ON")
      echo_ = true;
    else
      out_ << args << "\n";
    return;
  }
  if (word == "GOTO") {
    if (!Goto(args)) {
      out_ << "Label not found\n";
      ended_ = true;
    }
    return;
  }
  auto isCd = [&](const char* name) {
    size_t n = std::char_traits<char>::length(name);
    return word.size() >= n && word.compare(0, n, name) == 0 &&
           (word.size() == n || word[n] == '\\' || word[n] == '.');
  };
  if (isCd("CHDIR") || isCd("CD")) {
    size_t n = word.starts_with("CHDIR") ? 5 : 2;
    std::string path =
        std::string(Trim(std::string(line.substr(n, wordEnd - n)) + std::string(rest)));
    if (path.empty()) {
      out_ << machine_.CurrentDir() << "\n";
      return;
    }
    char letter = 0;
    if (path.size() == 2 && IsDriveLine(path, letter)) {
      if (!machine_.HasDrive(letter))
        out_ << kBadDrive;
      else
        out_ << machine_.CurrentDir(letter) << "\n";
      return;
    }
    if (machine_.ChDir(path) != dos::kOk) out_ << "Invalid directory\n";
    return;
  }
  if (word == "CLS") {
    ClearScreen();
    return;
  }
  if (word == "PAUSE") {
    out_ << "Press any key to continue . . ." << std::flush;
    if (waitKey_) waitKey_();
    out_ << "\n";
    return;
  }
  char letter = 0;
  if (IsDriveLine(Trim(line), letter)) {
    if (machine_.SetCurrentDrive(letter) != dos::kOk) out_ << kBadDrive;
    return;
  }
  RunProgram(line.substr(0, wordEnd), TrimLeft(rest));
}

bool Interpreter::Goto(std::string_view label) {
  std::string key = LabelKey(label);
  dos::Resolved r;
  std::string bytes;
  if (machine_.Resolve(batchPath_, r) != dos::kOk || !r.exists || !ReadAll(r.host, bytes))
    return false;
  size_t offset = 0;
  while (true) {
    LineRead line = ReadLineAt(bytes, offset);
    if (!line.found) return false;
    offset = line.next;
    std::string_view t = TrimLeft(line.text);
    if (!t.empty() && t[0] == ':' && LabelKey(t) == key) {
      offset_ = offset;
      return true;
    }
  }
}

bool Interpreter::FindProgram(std::string_view name, std::string& dosPath, bool& isBatch) {
  std::string upper = Upper(name);
  size_t slash = upper.find_last_of("\\:");
  size_t dot = upper.find('.', slash == std::string::npos ? 0 : slash + 1);
  auto tryPath = [&](const std::string& candidate) {
    dos::Resolved r;
    if (machine_.Resolve(candidate, r) != dos::kOk || !r.exists) return false;
    uint8_t a = 0;
    if (machine_.GetAttributes(candidate, a) != dos::kOk || (a & dos::attr::kDirectory))
      return false;
    dosPath = DosPath(r);
    return true;
  };
  if (dot != std::string::npos) {
    std::string ext = upper.substr(dot);
    if (ext != ".COM" && ext != ".EXE" && ext != ".BAT") return false;
    if (!tryPath(upper)) return false;
    isBatch = ext == ".BAT";
    return true;
  }
  for (const char* ext : {".COM", ".EXE", ".BAT"}) {
    if (tryPath(upper + ext)) {
      isBatch = std::string_view(ext) == ".BAT";
      return true;
    }
  }
  // Then a native program of the host, by its lower-case name on the PATH.
  if (slash != std::string::npos || upper.find('/') != std::string::npos) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string host = Lower(name);
  std::string_view p(path);
  while (!p.empty()) {
    size_t colon = p.find(':');
    std::string dir(p.substr(0, colon));
    p = colon == std::string_view::npos ? std::string_view() : p.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + host;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) {
      char* real = ::realpath(candidate.c_str(), nullptr);
      std::string dosName = machine_.DosPathOf(real ? real : candidate);
      std::free(real);
      if (dosName.empty()) continue;
      dosPath = dosName;
      isBatch = false;
      return true;
    }
  }
  return false;
}

void Interpreter::RunProgram(std::string_view name, std::string_view tail) {
  std::string dosPath;
  bool isBatch = false;
  if (!FindProgram(name, dosPath, isBatch)) {
    out_ << "Bad command or file name\n";
    return;
  }
  if (isBatch) {
    // A batch started from a batch takes over at its start and never returns.
    batchPath_ = dosPath;
    offset_ = 0;
    return;
  }
  out_.flush();
  dos::Error e = machine_.Exec(dosPath, tail);
  switch (e) {
    case dos::kOk:
      break;
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      out_ << "Bad command or file name\n";
      break;
    case dos::kNotEnoughMemory:
      out_ << "Insufficient memory\n";
      break;
    case dos::kNoFreeDrive:
      // EXEC said why on the console; the line stays readable until a key.
      if (waitKey_) waitKey_();
      break;
    default:
      out_ << "Cannot run " << dosPath << " (DOS error " << static_cast<int>(e) << ")\n";
      break;
  }
}

void Interpreter::ClearScreen() { out_ << "\x1b[H\x1b[2J" << std::flush; }

}  // namespace batch
