/*
 * Reads a batch file line by line and runs each command. Run or Resume sets up the state and
 * enters Loop, which deals with a pending Ctrl-C first, then a FOR in progress, then the line at
 * offset_. RunLine skips labels, expands '%' and echoes; RunCommand opens redirections and keeps
 * them in outFd_, inFd_ and toNul_ for the command's duration; Dispatch handles internal commands
 * and passes the rest to RunProgram. Commands steer Loop through shared members: offset_ after a
 * GOTO, for_ for loop items, callers_ for nested batch files and ended_ to stop.
 */
#include "batch/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "batch/language.h"
#include "batch/words.h"
#include "host/dosbox_session.h"

namespace batch {
namespace {

// What the interpreter says for a drive line or CD naming no mounted drive.
constexpr const char* kBadDrive = "Invalid drive";
constexpr const char* kPressAnyKey = "Press any key to continue . . .";
// A GOTO reads the whole file, at most this much of it.
constexpr size_t kMaxBatchFile = 16u << 20;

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
  // The colon is optional, so that "GOTO END" and "GOTO :END" both find ":END".
  if (!text.empty() && text[0] == ':') text = TrimLeft(text.substr(1));
  size_t end = 0;
  while (end < text.size() && !EndsWord(text[end]) && text[end] != ':') ++end;
  // ":mainmenu1" becomes "MAINMENU", which is also the key of "MainMenu2"; Goto then takes
  // whichever comes first in the file.
  return Upper(text.substr(0, std::min<size_t>(end, 8)));
}

// "D:", "D:\" or "D:/": a change of the current drive.
bool IsDriveLine(std::string_view s, char& letter) {
  // A longer text such as "D:\X" is a path and not a drive change. letter is set, in upper case,
  // only when the answer is true.
  if (s.size() < 2 || s.size() > 3 || s[1] != ':') return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  if (s.size() == 3 && s[2] != '\\' && s[2] != '/') return false;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return true;
}

// False means the file could not be opened or read; an empty file is a success with empty text.
bool ReadAll(const std::string& host, std::string& out) {
  out.clear();
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  // Reaching the limit ends the loop with n still positive, so the text read so far counts as a
  // success.
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() < kMaxBatchFile)
    out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return n >= 0;
}

}  // namespace

Interpreter::Interpreter(dos::Machine& machine, std::ostream& out, Keyboard& keys, int utf8)
    : machine_(machine), echo_out_(out, utf8), keys_(keys) {
  // The callback holds `this`, so the interpreter must stay at its address for as long as the
  // machine may report lines.
  machine_.SetConsoleSink([this](const std::string& line) { ConsoleLine(line); });
}

void Interpreter::ConsoleLine(const std::string& line) {
  ++consoleLines_;
  // A message may arrive while the cursor stands behind a prompt or other text, so it first moves
  // to a fresh line.
  echo_out_.StartLine();
  echo_out_.Line(line);
}

void Interpreter::Prompt() {
  echo_out_.Text(machine_.CurrentDir());
  echo_out_.Text(">");
}

int Interpreter::Run(std::string_view batchPath, const std::vector<std::string>& args) {
  dos::Resolved r;
  if (machine_.Resolve(batchPath, r) != dos::kOk || !r.exists) {
    echo_out_.Text("Batch file not found: ");
    echo_out_.Line(batchPath);
    echo_out_.Flush();
    return 1;
  }
  batchDos_ = DosPath(r);
  source_ = LineSource(r.host);
  offset_ = 0;
  // The batch path as it was typed becomes %0, and the caller's arguments follow from %1.
  args_ = {std::string(batchPath)};
  args_.insert(args_.end(), args.begin(), args.end());
  return Loop();
}

int Interpreter::Resume(const ResumeState& s) {
  batchDos_ = s.batchDos;
  // The host path is taken as it comes, without resolving it; should it no longer be readable,
  // ReadNext falls back on batchDos_.
  source_ = LineSource(s.batchHost);
  offset_ = s.offset;
  echo_ = s.echo;
  machine_.RestoreDirs(s.dirs);
  // If the remembered drive is refused, the run goes on from C:.
  if (machine_.SetCurrentDrive(s.drive) != dos::kOk) machine_.SetCurrentDrive('C');
  args_ = s.args;
  for_ = s.forLoop;
  callers_ = s.callers;
  level_ = s.level;
  setNames_ = s.setNames;
  dosPathSet_ = s.dosPathSet;
  dosPath_ = s.dosPath;
  // Noted again in this process, so that Loop asks about terminating before it runs another line.
  if (s.interrupted) keys_.NoteInterrupt();
  if (s.dosboxNotice) host::DosBoxStreams::SetNoticeGiven();
  if (s.execError != 0) {
    echo_out_.StartLine();
    echo_out_.Line("Cannot start " + s.program + ": " + std::strerror(s.execError));
    WaitAfterFailure();
  }
  return Loop();
}

int Interpreter::Loop() {
  ended_ = false;
  exitCode_ = 0;
  while (!ended_) {
    if (keys_.TakeInterrupt() && AskTerminate()) {
      exitCode_ = 1;
      break;
    }
    // One item runs per turn, so a Ctrl-C is noticed between items, and no further line is read
    // until the list is empty.
    if (for_.var != 0) {
      if (!for_.items.empty()) {
        RunForItem();
        continue;
      }
      for_ = ForLoop{};
    }
    LineRead line;
    if (!ReadNext(line)) {
      echo_out_.Line("Batch file missing");
      exitCode_ = 1;
      break;
    }
    if (!line.found) {
      // The end of the outermost file ends the run with exit code 0; with callers left, EndBatch
      // is called and the loop goes on.
      if (callers_.empty()) break;
      EndBatch();
      continue;
    }
    // Moved on before the line runs: a GOTO sets offset_ itself, which a later assignment would
    // undo, and state saved while the line runs must already point behind it.
    offset_ = line.next;
    // A line over the limit is reported and skipped, and the batch goes on with the next one.
    if (line.TooLong()) {
      echo_out_.Line("Line too long to run (" + std::to_string(line.length) +
                     " characters, at most " + std::to_string(kMaxLine) + ")");
      continue;
    }
    RunLine(line.text);
  }
  echo_out_.Flush();
  return exitCode_;
}

// The file is looked at anew for every line: whatever a program wrote behind
// the remembered offset is what runs next. The DOS path is resolved again
// only when the host file can no longer be read.
bool Interpreter::ReadNext(LineRead& line) {
  if (source_.Read(offset_, line)) return true;
  dos::Resolved r;
  if (machine_.Resolve(batchDos_, r) != dos::kOk || !r.exists) return false;
  // The source is replaced only when the DOS path now leads to a different host file.
  if (r.host != source_.Host()) source_ = LineSource(r.host);
  return source_.Read(offset_, line);
}

// "Terminate batch job (Y/N)?" until Y or N; a second Ctrl-C, or no more
// input, counts as Y.
bool Interpreter::AskTerminate() {
  // Raw, because Text would show the line feed as a glyph; it also sets the column back to 0.
  echo_out_.Raw("\n");
  echo_out_.Text("Terminate batch job (Y/N)? ");
  echo_out_.Flush();
  for (;;) {
    int key = keys_.ReadKey();
    if (key == Keyboard::kInterrupt || key == Keyboard::kEnd) {
      // Takes any interrupt still noted, so the same Ctrl-C does not raise the question a second
      // time.
      keys_.TakeInterrupt();
      echo_out_.Line(key == Keyboard::kInterrupt ? "^C" : "");
      return true;
    }
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
      echo_out_.Line(std::string(1, static_cast<char>(std::toupper(key))));
      return key == 'y' || key == 'Y';
    }
  }
}

// A program that could not be started has said why; on a terminal the user
// gets to read it before whatever comes next takes the screen.
void Interpreter::WaitAfterFailure() {
  // Without a terminal nobody can press a key, and waiting would eat input meant for later
  // commands.
  if (!keys_.IsTerminal()) return;
  echo_out_.Text(kPressAnyKey);
  echo_out_.Flush();
  keys_.ReadKey();
  echo_out_.EndLine();
}

// Labels are recognised before '%' is expanded, so neither a parameter nor a variable can turn a
// line into a label.
void Interpreter::RunLine(std::string_view raw) {
  std::string_view label = TrimLeft(raw);
  while (!label.empty() && label[0] == '@') label = TrimLeft(label.substr(1));
  if (!label.empty() && label[0] == ':') {
    // A label is skipped, but a drive line without its letter is a command
    // that the interpreter rejects.
    if (Trim(label) == ":\\" || Trim(label) == ":/" || Trim(label) == ":") {
      if (echo_ && TrimLeft(raw)[0] != '@') {
        Prompt();
        echo_out_.Line(label);
      }
      echo_out_.Line(kBadDrive);
    }
    return;
  }
  std::string expanded =
      raw.find('%') == std::string_view::npos
          ? std::string(raw)
          : Expand(raw, args_, [this](std::string_view name) { return Variable(name); });
  std::string_view line = TrimLeft(expanded);
  bool quiet = false;
  // Stripped after expansion, so an '@' that came from a parameter silences the line too. A line
  // of nothing but '@' does nothing.
  while (!line.empty() && line[0] == '@') {
    quiet = true;
    line = TrimLeft(line.substr(1));
  }
  if (line.empty()) return;
  // Echoed before it runs and in expanded form, so an ECHO OFF line is itself still shown.
  if (echo_ && !quiet) {
    Prompt();
    echo_out_.Line(line);
  }
  RunCommand(line, quiet);
}

namespace {

// The first word of a command, as COMMAND.COM ends it, upper-cased.
std::string CommandWord(std::string_view line, size_t& end) {
  end = 0;
  while (end < line.size() && !EndsWord(line[end])) ++end;
  return Upper(line.substr(0, end));
}

// NUL and CON, with or without a colon, an extension or a folder before them.
std::string DeviceName(std::string_view name) {
  std::string u = Upper(name);
  // The closing colon goes first; otherwise the search for the last separator would find it and
  // leave "CON:" with an empty name.
  if (!u.empty() && u.back() == ':') u.pop_back();
  size_t slash = u.find_last_of("\\/:");
  if (slash != std::string::npos) u = u.substr(slash + 1);
  // "c:\nul.txt" has become "NUL.TXT" by now and is cut to "NUL", so it counts as the device and
  // no such file is made.
  size_t dot = u.find('.');
  if (dot != std::string::npos) u = u.substr(0, dot);
  return u == "NUL" || u == "CON" ? u : "";
}

}  // namespace

void Interpreter::RunCommand(std::string_view command, bool quiet) {
  size_t end = 0;
  std::string word = CommandWord(command, end);
  // IF and FOR hand their own command on, with its redirections; a REM
  // holds no command at all.
  if (word == "IF" || word == "FOR" || word == "REM") {
    Dispatch(command, quiet);
    return;
  }
  if (command.find_first_of("<>|") == std::string_view::npos) {
    Dispatch(command, quiet);
    return;
  }
  Redirections r = TakeRedirections(command);
  if (r.pipe) {
    echo_out_.Line("fdk does not run pipes (|): not running " + std::string(command));
    return;
  }
  if (r.missingName) {
    echo_out_.Line("Syntax error");
    return;
  }
  // -1 means no descriptor: input and output then stay with the console.
  int in = -1, out = -1;
  bool nul = false;
  std::string inHost, outHost;
  if (!r.in.empty() && DeviceName(r.in) != "CON") {  // CON: the console, as without
    std::string host = "/dev/null";
    if (DeviceName(r.in).empty()) {
      dos::Resolved res;
      if (machine_.Resolve(r.in, res) != dos::kOk || !res.exists) {
        echo_out_.Line("File not found");
        return;
      }
      host = res.host;
      inHost = host;
    }
    in = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      echo_out_.Line("File not found");
      return;
    }
  }
  if (!r.out.empty()) {
    // CON falls through both branches and leaves out at -1, so the text goes to the screen.
    std::string device = DeviceName(r.out);
    if (device == "NUL") {
      nul = true;
    } else if (device.empty()) {
      dos::Resolved res;
      if (machine_.Resolve(r.out, res) == dos::kOk && !res.host.empty()) {
        // Without append the file is emptied here, before the command runs, even if the command
        // then writes nothing.
        out = ::open(res.host.c_str(),
                     O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC), 0666);
        outHost = res.host;
      }
      if (out < 0) {
        if (in >= 0) ::close(in);
        echo_out_.Line("File creation error");
        return;
      }
    }
  }
  // The previous targets are saved and put back, not reset to none, so whatever was in force
  // around this command is in force again afterwards.
  int savedOut = outFd_, savedIn = inFd_;
  bool savedNul = toNul_;
  std::string savedInHost = std::move(inHost_), savedOutHost = std::move(outHost_);
  outFd_ = out;
  inFd_ = in;
  toNul_ = nul;
  inHost_ = std::move(inHost);
  outHost_ = std::move(outHost);
  Dispatch(r.text, quiet);
  // The file written may be the batch file itself.
  if (out >= 0) source_.Forget();
  outFd_ = savedOut;
  inFd_ = savedIn;
  toNul_ = savedNul;
  inHost_ = std::move(savedInHost);
  outHost_ = std::move(savedOutHost);
  // Closed only after the members are restored, so that none of them names a closed descriptor.
  if (out >= 0) ::close(out);
  if (in >= 0) ::close(in);
}

void Interpreter::Say(std::string_view text) {
  if (toNul_) return;
  if (outFd_ < 0) {
    echo_out_.Line(text);
    return;
  }
  std::string bytes(text);
  // Files get the DOS line end, CR and LF; on the console Line ends the line instead.
  bytes += "\r\n";
  SayRaw(bytes);
}

void Interpreter::SayRaw(std::string_view bytes) {
  if (toNul_) return;
  if (outFd_ < 0) {
    echo_out_.Text(bytes);
    return;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
    if (n <= 0) {
      // An interrupted write is tried again; any other failure gives up on the remaining bytes.
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Interpreter::Dispatch(std::string_view line, bool quiet) {
  size_t wordEnd = 0;
  std::string word = CommandWord(line, wordEnd);
  std::string_view rest = line.substr(wordEnd);
  // The arguments of an internal command start behind the one delimiter.
  std::string_view args = rest.empty() ? rest : rest.substr(1);

  if (word == "REM") return;
  if (word == "ECHO" || word.starts_with("ECHO.")) {
    if (word.starts_with("ECHO.")) {
      // Everything behind the dot is printed as it stands, so "ECHO." alone gives an empty line
      // and "ECHO.a,b" gives "a,b".
      Say(line.substr(5));
      return;
    }
    // Trimmed only to recognise ON, OFF or nothing; the text that is printed keeps its blanks, so
    // three blanks before a word print two.
    std::string_view a = Trim(args);
    std::string ua = Upper(a);
    if (a.empty())
      Say(echo_ ? "ECHO is on" : "ECHO is off");
    else if (ua == "OFF")
      echo_ = false;
    else if (ua == "ON")
      echo_ = true;
    else
      Say(args);
    return;
  }
  if (word == "GOTO") {
    // A GOTO ends a FOR in progress; otherwise Loop would run the remaining items before the line
    // behind the label.
    for_ = ForLoop{};
    if (!Goto(args)) {
      echo_out_.Line("Label not found");
      // Stops the whole run, callers included, because Loop tests ended_ before it looks at
      // callers_.
      ended_ = true;
    }
    return;
  }
  auto isCd = [&](const char* name) {
    size_t n = std::char_traits<char>::length(name);
    // "CD\GAMES" and "CD.." need no blank before the path, while a word such as "CDROM" is left to
    // be run as a program.
    return word.size() >= n && word.compare(0, n, name) == 0 &&
           (word.size() == n || word[n] == '\\' || word[n] == '.');
  };
  if (isCd("CHDIR") || isCd("CD")) {
    size_t n = word.starts_with("CHDIR") ? 5 : 2;
    // Joins what stuck to the command word with what followed: "CD\GAMES" gives "\GAMES" from the
    // word, "CD GAMES" gives "GAMES" from the rest.
    std::string path =
        std::string(Trim(std::string(line.substr(n, wordEnd - n)) + std::string(rest)));
    if (path.empty()) {
      Say(machine_.CurrentDir());
      return;
    }
    char letter = 0;
    // "CD D:" only shows that drive's directory; it changes neither the directory nor the current
    // drive.
    if (path.size() == 2 && IsDriveLine(path, letter)) {
      Say(machine_.HasDrive(letter) ? machine_.CurrentDir(letter) : kBadDrive);
      return;
    }
    if (machine_.ChDir(path) != dos::kOk) echo_out_.Line("Invalid directory");
    return;
  }
  if (word == "CLS") {
    if (redirected()) {
      SayRaw("\f");
      return;
    }
    // Raw, since Text would show the ESC bytes as glyphs. The sequences move the cursor home and
    // clear the screen, which fits the column 0 that Raw sets.
    echo_out_.Raw("\x1b[H\x1b[2J");
    echo_out_.Flush();
    return;
  }
  if (word == "PAUSE") {
    if (redirected()) {
      Say(kPressAnyKey);
      keys_.ReadKey();
      return;
    }
    echo_out_.Text(kPressAnyKey);
    echo_out_.Flush();
    // Ctrl-C instead of a key: the question that follows starts the line.
    if (keys_.ReadKey() != Keyboard::kInterrupt) echo_out_.EndLine();
    return;
  }
  if (word == "IF") return RunIf(args, quiet);
  if (word == "FOR") return RunFor(args, quiet);
  if (word == "SET") return RunSet(args);
  if (word == "SHIFT") {
    // Dropping the first entry moves every parameter down by one, so %1 becomes %0; with none
    // left, SHIFT does nothing.
    if (!args_.empty()) args_.erase(args_.begin());
    return;
  }
  if (word == "TYPE") return RunType(args);
  if (word == "VER") {
    Say("");
    Say("FlikDeck fdk 2.1, the batch language of MS-DOS Version 6.22");
    Say("");
    return;
  }
  if (word == "EXIT") {
    ended_ = true;
    return;
  }
  if (word == "CALL") {
    std::string_view what = TrimLeft(args);
    size_t end = 0;
    CommandWord(what, end);
    // A CALL without a name is ignored.
    if (end == 0) return;
    RunProgram(what.substr(0, end), what.substr(end), true);
    return;
  }
  char letter = 0;
  if (IsDriveLine(Trim(line), letter)) {
    if (machine_.SetCurrentDrive(letter) != dos::kOk) echo_out_.Line(kBadDrive);
    return;
  }
  // rest keeps its leading delimiter, so the '/' of "dir/w" reaches the program.
  RunProgram(line.substr(0, wordEnd), rest, false);
}

// Searches from the top of the file as it is now, so the first of several equal labels wins and
// labels before the GOTO are found. offset_ changes only on success.
bool Interpreter::Goto(std::string_view label) {
  std::string key = LabelKey(label);
  std::string bytes;
  if (!ReadAll(source_.Host(), bytes)) {
    dos::Resolved r;
    if (machine_.Resolve(batchDos_, r) != dos::kOk || !r.exists || !ReadAll(r.host, bytes))
      return false;
    // Kept for the lines that follow, since the file was found again under its DOS path.
    source_ = LineSource(r.host);
  }
  size_t offset = 0;
  while (true) {
    LineRead line = ReadLineAt(bytes, offset);
    if (!line.found) return false;
    offset = line.next;
    std::string_view t = TrimLeft(line.text);
    if (!t.empty() && t[0] == ':' && LabelKey(t) == key) {
      // Points behind the label's line, so the next line read is the first one under it.
      offset_ = offset;
      return true;
    }
  }
}

}  // namespace batch
