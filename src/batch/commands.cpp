// The batch language's own commands: IF, FOR, SET, TYPE, and the CALL chain.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "batch/interpreter.h"
#include "batch/language.h"
#include "batch/words.h"

extern char** environ;

namespace batch {
namespace {

constexpr const char* kSyntaxError = "Syntax error";
// How deep CALLs nest. DOS ran out of memory somewhere; here a batch that
// CALLs itself without end must not take the host's.
constexpr size_t kMaxCalls = 100;
constexpr char kCtrlZ = 0x1A;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Whether an environment entry "NAME=value" is for `upper`, in any case.
bool NameIs(const char* entry, std::string_view upper) {
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = entry[i];
    if (c == 0 || std::toupper(static_cast<unsigned char>(c)) != upper[i]) return false;
  }
  return entry[upper.size()] == '=';
}

}  // namespace

std::optional<std::string> Interpreter::Variable(std::string_view name) const {
  std::string upper = Upper(name);
  if (upper == "PATH" && dosPathSet_) {
    if (dosPath_.empty()) return std::nullopt;
    return dosPath_;
  }
  if (const char* v = std::getenv(upper.c_str())) return std::string(v);
  for (char** e = environ; e && *e; ++e)
    if (NameIs(*e, upper)) return std::string(*e + upper.size() + 1);
  return std::nullopt;
}

bool Interpreter::Exists(std::string_view name) const {
  // FOLDER\NUL: the device is in every folder there is (DOS's test for a folder).
  std::string upper = Upper(name);
  size_t slash = upper.find_last_of("\\/:");
  std::string last = slash == std::string::npos ? upper : upper.substr(slash + 1);
  if (last == "NUL" || last.starts_with("NUL.")) {
    if (slash == std::string::npos) return true;
    std::string folder(name.substr(0, slash + 1));
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
        folder[folder.size() - 2] != ':')
      folder.pop_back();
    dos::Resolved r;
    if (machine_.Resolve(folder, r) != dos::kOk) return false;
    struct stat st;
    return ::stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  dos::Search search;
  dos::DirEntry entry;
  return machine_.FindFirst(name, 0, search, entry) == dos::kOk;
}

void Interpreter::RunIf(std::string_view rest, bool quiet) {
  IfCommand c;
  if (!ParseIf(rest, c)) {
    echo_out_.Line(kSyntaxError);
    return;
  }
  bool holds = false;
  switch (c.kind) {
    case IfCommand::kErrorLevel:
      holds = level_ >= c.level;
      break;
    case IfCommand::kExist:
      holds = Exists(c.name);
      break;
    case IfCommand::kCompare:
      holds = c.left == c.right;
      break;
  }
  if (holds != c.negate) RunCommand(c.command, quiet);
}

void Interpreter::RunFor(std::string_view rest, bool quiet) {
  if (for_.var != 0) {
    echo_out_.Line("FOR cannot be nested");
    return;
  }
  ForCommand c;
  if (!ParseFor(rest, c)) {
    echo_out_.Line(kSyntaxError);
    return;
  }
  ForLoop loop;
  loop.var = c.var;
  loop.quiet = quiet;
  loop.command = std::move(c.command);
  for (const std::string& word : c.set) {
    if (!HasWildcard(word)) {
      loop.items.push_back(word);
      continue;
    }
    // Files only, as DOS finds them; in DOS names, without their folder.
    dos::Search search;
    dos::DirEntry entry;
    for (dos::Error e = machine_.FindFirst(word, 0, search, entry); e == dos::kOk;
         e = machine_.FindNext(search, entry))
      loop.items.push_back(entry.name);
  }
  if (loop.items.empty()) return;
  for_ = std::move(loop);
  forNext_ = 0;
}

// The next item of the FOR in progress. The loop goes on from the main loop,
// so that a CALL in its command runs the called batch before the next item.
void Interpreter::RunForItem() {
  std::string command = Substitute(for_.command, for_.var, for_.items[forNext_]);
  if (++forNext_ >= for_.items.size()) {
    for_.items.clear();
    forNext_ = 0;
  }
  bool quiet = for_.quiet;
  if (echo_ && !quiet) {
    Prompt();
    echo_out_.Line(command);
  }
  RunCommand(command, quiet);
}

void Interpreter::RunSet(std::string_view rest) {
  std::string_view text = rest;
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    for (char** e = environ; e && *e; ++e) {
      if (dosPathSet_ && NameIs(*e, "PATH")) continue;
      Say(*e);
    }
    if (dosPathSet_ && !dosPath_.empty()) Say("PATH=" + dosPath_);
    return;
  }
  size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    echo_out_.Line(kSyntaxError);
    return;
  }
  std::string name = Upper(text.substr(0, eq));
  std::string value(text.substr(eq + 1));
  if (name == "PATH") {
    dosPathSet_ = true;
    dosPath_ = value;
  } else {
    // The host's own spelling of the name goes, so that one name stays.
    for (bool again = true; again;) {
      again = false;
      for (char** e = environ; e && *e; ++e) {
        if (NameIs(*e, name) && std::strncmp(*e, name.c_str(), name.size()) != 0) {
          std::string own(*e, name.size());
          ::unsetenv(own.c_str());
          again = true;
          break;
        }
      }
    }
    if (value.empty())
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  for (const std::string& n : setNames_)
    if (n == name) return;
  setNames_.push_back(name);
}

void Interpreter::RunType(std::string_view rest) {
  std::vector<std::string> words = SplitParameters(rest);
  if (words.empty()) {
    echo_out_.Line("Required parameter missing");
    return;
  }
  std::string bytes;
  dos::Error e = HasWildcard(words[0]) ? dos::kFileNotFound : machine_.ReadFile(words[0], bytes);
  if (e != dos::kOk) {
    echo_out_.Line(e == dos::kAccessDenied ? "Access denied" : "File not found - " + words[0]);
    return;
  }
  if (size_t z = bytes.find(kCtrlZ); z != std::string::npos) bytes.resize(z);
  if (redirected()) {
    SayRaw(bytes);
    return;
  }
  // On the console a line ends at LF, with the CR before it.
  std::string_view b = bytes;
  while (!b.empty()) {
    size_t lf = b.find('\n');
    std::string_view line = b.substr(0, lf);
    if (lf == std::string_view::npos) {
      echo_out_.Text(line);
      break;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    echo_out_.Line(line);
    b.remove_prefix(lf + 1);
  }
}

void Interpreter::StartBatch(const std::string& dos, const std::string& host,
                             std::string_view typed, std::string_view tail, bool call) {
  if (call && callers_.size() >= kMaxCalls) {
    echo_out_.Line("CALL nested more than " + std::to_string(kMaxCalls) +
                   " deep: the batch ends");
    ended_ = true;
    return;
  }
  if (call) {
    BatchFrame caller{source_.Host(), batchDos_, offset_, echo_, args_, for_};
    if (forNext_ > 0)
      caller.forLoop.items.erase(caller.forLoop.items.begin(),
                                 caller.forLoop.items.begin() + static_cast<long>(forNext_));
    callers_.push_back(std::move(caller));
  }
  // A batch that takes over ends the FOR that started it.
  for_ = ForLoop{};
  forNext_ = 0;
  batchDos_ = dos;
  source_ = LineSource(host);
  offset_ = 0;
  args_ = {std::string(typed)};
  for (std::string& w : SplitParameters(tail)) args_.push_back(std::move(w));
}

// The end of a CALLed batch: its caller reads on, with the ECHO it had.
void Interpreter::EndBatch() {
  BatchFrame& c = callers_.back();
  batchDos_ = c.dos;
  source_ = LineSource(c.host);
  offset_ = c.offset;
  echo_ = c.echo;
  args_ = std::move(c.args);
  for_ = std::move(c.forLoop);
  forNext_ = 0;
  callers_.pop_back();
}

}  // namespace batch
