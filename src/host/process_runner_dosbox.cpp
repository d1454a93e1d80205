// The DOSBox side of the runner: the folder of our own for a run, the
// configuration and batch file DOSBox gets, the loader that hands a DOS
// program its tail as DOS would, and the return code read back afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "dos/leftovers.h"
#include "host/dos_loader.h"
#include "host/dosbox_session.h"
#include "host/process_runner.h"
#include "host/process_runner_parts.h"

namespace host {

using runner::Absolute;
using runner::IsFolder;
using runner::IsRunnable;
using runner::SplitAtBlanks;

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Finds a program by name as execvp would: each PATH entry in turn, an empty
// entry meaning the current folder; an unset PATH means the system default.
std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsRunnable(name) ? Absolute(name) : "";
  const char* env = getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/bin:/usr/bin";
  if (path.empty()) return "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsRunnable(candidate)) return Absolute(candidate);
    start = end + 1;
  }
  return "";
}

bool WriteRunBatch(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// A tail that starts with what ends a program's name on a command line (a
// batch line's tail) is the program's as it stands; any other (a path handed
// to EXEC) gets the blank that COMMAND.COM puts behind the name.
bool StartsWithDelimiter(std::string_view tail) {
  return !tail.empty() && std::string_view(" \t,;=/").find(tail[0]) != std::string_view::npos;
}

// The -c lines run as DOSBox's AUTOEXEC.BAT, where "%" starts a variable.
std::string EscapePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// The drive letter of a DOS path ("C:\X" -> 'C'), or 0.
char DriveOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return Upper(path[0]);
  return 0;
}

// A private folder for one DOSBox run, removed with it: our configuration
// file and the run drive, a folder of links.
class RunFolder {
  static constexpr const char* kPrefix = "fdk-dosbox-";

 public:
  RunFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    // What runs killed before their end left behind goes first.
    dos::RemoveLeftovers(base, kPrefix, true);
    std::string templ = base + "/" + dos::OwnedTempPrefix(kPrefix) + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return;
    dir_ = buf.data();
    std::string file = dir_ + "/flikdeck.conf";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char kText[] =
        "# Written by FlikDeck for one DOSBox run and removed after it.\n"
        "# Its presence keeps DOSBox from writing a configuration of its own.\n"
        "[sdl]\n"
        "fullscreen=false\n";
    bool ok = write(fd, kText, sizeof kText - 1) == static_cast<ssize_t>(sizeof kText - 1);
    ok = close(fd) == 0 && ok;
    if (ok) file_ = file;
  }
  ~RunFolder() {
    // Only our own entries go: remove_all takes the links, never what they name.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& file() const { return file_; }  // "" when it could not be written
  const std::string& dir() const { return dir_; }

  // The folder of the run drive with its links; "" (errno set) when one could not be made.
  std::string MakeDrive(const std::vector<dos::RunLink>& links) {
    if (file_.empty()) return "";
    std::string drive = dir_ + "/drive";
    if (mkdir(drive.c_str(), 0700) != 0) return "";
    for (const dos::RunLink& l : links) {
      std::string path = drive + "/" + l.name;
      size_t slash = l.name.find('\\');
      if (slash != std::string::npos) {
        std::string folder = drive + "/" + l.name.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
        path = folder + "/" + l.name.substr(slash + 1);
      }
      if (symlink(l.host.c_str(), path.c_str()) != 0) return "";
    }
    return drive;
  }

 private:
  std::string dir_;
  std::string file_;
};

}  // namespace

std::string ProcessRunner::LoaderData(const dos::ExecRequest& request, char ownDrive) {
  std::string tail = request.tail;
  if (!tail.empty() && !StartsWithDelimiter(tail)) tail.insert(0, 1, ' ');
  tail = tail.substr(0, 126);
  std::string own = std::string(1, ownDrive) + ":\\";
  std::string data = request.dosProgram;
  data += '\0';
  data += static_cast<char>(tail.size());
  data += tail;
  data += '\r';
  if (!request.inHost.empty()) data += own + kLoaderIn;
  data += '\0';
  if (request.outToNul)
    data += "NUL";
  else if (!request.outHost.empty())
    data += own + kLoaderOut;
  data += '\0';
  return data;
}

int ProcessRunner::ReadLevel(const std::string& runFolder) {
  DIR* d = opendir(runFolder.c_str());
  if (!d) return 0;
  int level = 0;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] != 'L' || name[1] == 0) continue;
    int n = 0;
    size_t i = 1;
    for (; name[i] >= '0' && name[i] <= '9' && i < 4; ++i) n = n * 10 + (name[i] - '0');
    if (name[i] == 0 && n >= 1 && n <= 255) level = n;
  }
  closedir(d);
  return level;
}

// The words of FDK_DOSBOX; empty when it is unset or blank.
static std::vector<std::string> DosBoxSetting() {
  const char* env = getenv("FDK_DOSBOX");
  return env ? SplitAtBlanks(env) : std::vector<std::string>{};
}

std::vector<std::string> ProcessRunner::DosBoxCommand() {
  std::vector<std::string> words = DosBoxSetting();
  if (words.empty()) words = {"dosbox"};
  std::string program = FindOnPath(words[0]);
  if (program.empty()) return {};
  words[0] = program;
  return words;
}

std::string ProcessRunner::UserDosBoxConfig() {
  const char* home = getenv("HOME");
  std::string dir;
  // HOME alone, never the password database: fdk is linked statically,
  // and glibc's user lookups (NSS) would need the very glibc it was linked
  // with at run time, and fail for LDAP or sssd users. Without HOME there is
  // no folder of the user's to read.
  if (!home || !*home) return "";
  dir = home;
  dir += "/.dosbox";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return "";
  // DOSBox 0.74 names its file after its version (dosbox-0.74-3.conf); when
  // several versions left one, the newest is the user's current one.
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() <= 12 || name.substr(0, 7) != "dosbox-" ||
        name.substr(name.size() - 5) != ".conf") {
      continue;
    }
    struct stat st;
    std::string full = dir + "/" + std::string(name);
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (best.empty() || strverscmp(e->d_name, best.c_str()) > 0) best = name;
  }
  closedir(d);
  return best.empty() ? "" : dir + "/" + best;
}

dos::Error ProcessRunner::DosBoxLines(const dos::ExecRequest& request, bool unmountFirst,
                                      const std::string& runFolder, std::vector<std::string>& lines,
                                      std::string& why, char ownDrive) {
  lines.clear();
  why.clear();
  char drive = Upper(request.drive);
  char programDrive = DriveOf(request.dosProgram);
  if (drive == 'Z' || programDrive == 'Z') {
    why = "DOSBox keeps drive Z: for itself and cannot run " + request.dosProgram + " there";
    return dos::kInvalidDrive;
  }
  std::vector<std::pair<char, std::string>> mounts = request.mounts;
  if (request.runDrive != 0) mounts.emplace_back(request.runDrive, runFolder);
  for (const auto& [letterRaw, folder] : mounts) {
    char letter = Upper(letterRaw);
    if (letter < 'A' || letter > 'Y') continue;  // Z: is DOSBox's own
    if (folder.find('"') != std::string::npos) {
      why = std::string("DOSBox cannot mount ") + letter + ": on " + folder +
            " because the path holds a double quote";
      return dos::kPathNotFound;
    }
    if (unmountFirst) lines.push_back(std::string("@MOUNT -U ") + letter + " >NUL");
    lines.push_back(std::string("@MOUNT ") + letter + " \"" + EscapePercent(folder) + "\"");
  }
  lines.push_back(std::string("@") + drive + ":");

  std::string_view dir = request.dosCurrentDir;
  if (DriveOf(dir) != 0) dir.remove_prefix(2);
  if (dir.empty()) dir = "\\";
  lines.push_back("@CD " + EscapePercent(dir));
  for (const auto& [name, value] : request.environment) {
    std::string set = name + "=" + value;
    if (set.find_first_of("<>|") != std::string::npos) {
      why = "DOSBox would take <, > or | as a redirection: not passing SET " + set;
      return dos::kInvalidData;
    }
    lines.push_back("@SET " + EscapePercent(set));
  }

  // DOSBox hands the program every character behind its name, the blank
  // included; a tail that starts with a blank is passed as it stands.
  std::string command = request.dosProgram;
  // A batch file started from a batch file without CALL never returns, and
  // DOSBox would stay open after it.
  std::string_view program = request.dosProgram;
  if (program.size() >= 4 && program[program.size() - 4] == '.' &&
      Upper(program[program.size() - 3]) == 'B' && Upper(program[program.size() - 2]) == 'A' &&
      Upper(program[program.size() - 1]) == 'T') {
    command = "CALL " + command;
  }
  bool batch = command != request.dosProgram;
  if (ownDrive != 0 && !batch) {
    // The loader hands the program its tail as DOS would (LoaderData).
    std::string own(1, ownDrive);
    command = own + ":\\" + kLoader + " " + own + ":\\" + kLoaderData;
  } else {
    if (!request.inHost.empty() || !request.outHost.empty()) {
      why = "DOSBox's shell would name the files by its own names: not redirecting " + command;
      return dos::kInvalidData;
    }
    if (!request.tail.empty()) {
      if (!StartsWithDelimiter(request.tail)) command += ' ';
      command += request.tail;
    }
    if (command.find_first_of("<>|") != std::string::npos) {
      why = "DOSBox would take <, > or | as a redirection: not running " + command;
      return dos::kInvalidData;
    }
  }
  if (request.outToNul && (ownDrive == 0 || batch)) command += " >NUL";
  lines.push_back("@" + EscapePercent(command));
  if (ownDrive != 0) {
    // DOSBox ends with 0 whatever the program returned: its return code is
    // written down from inside, as the name of a folder (L3). A redirection
    // would be taken before the IF, on every line, and logged by DOSBox.
    for (int n = 1; n <= 255; ++n) {
      std::string line = "@IF ERRORLEVEL " + std::to_string(n);
      if (n < 255) line += " IF NOT ERRORLEVEL " + std::to_string(n + 1);
      lines.push_back(line + " MD " + ownDrive + ":\\L" + std::to_string(n));
    }
  }
  lines.push_back("@EXIT");
  return dos::kOk;
}

dos::Error ProcessRunner::RunDos(const dos::ExecRequest& request) {
  std::vector<std::string> command = DosBoxCommand();
  if (command.empty()) {
    std::string line = "DOSBox is needed to run " + request.dosProgram + ": ";
    if (!DosBoxSetting().empty()) {
      line += "FDK_DOSBOX (" + std::string(getenv("FDK_DOSBOX")) +
              ") names no program that can be run; install the dosbox package or fix FDK_DOSBOX";
    } else {
      line += "install the dosbox package or set FDK_DOSBOX";
    }
    Say(line);
    return dos::kFileNotFound;
  }

  RunFolder ours;
  if (ours.file().empty()) {
    // Without our file DOSBox would write one into ~/.dosbox.
    Say("Cannot write a DOSBox configuration in the temporary folder: " +
        std::string(std::strerror(errno)));
    return dos::kWriteFault;
  }
  std::string runFolder;
  if (request.runDrive != 0) {
    runFolder = ours.MakeDrive(request.runLinks);
    if (runFolder.empty()) {
      Say("Cannot make the run drive for " + request.dosProgram +
          " in the temporary folder: " + std::strerror(errno));
      return dos::kWriteFault;
    }
  }
  std::string userConfig = UserDosBoxConfig();
  // DOSBox takes no more than 11 -c lines: what is to run goes into a batch
  // file in our folder, on a drive of its own.
  char own = 0;
  for (char letter = 'Y'; letter > 'B' && own == 0; --letter) {
    bool taken = letter == Upper(request.runDrive);
    for (const auto& m : request.mounts) taken = taken || Upper(m.first) == letter;
    if (!taken) own = letter;
  }
  if (own == 0 || ours.dir().find('"') != std::string::npos) {
    Say("No drive letter is left in DOSBox for the run of " + request.dosProgram);
    return dos::kNoFreeDrive;
  }
  std::vector<std::string> lines;
  std::string why;
  dos::Error e = DosBoxLines(request, !userConfig.empty(), runFolder, lines, why, own);
  if (e != dos::kOk) {
    Say(why);
    return e;
  }
  std::string batch;
  for (const std::string& line : lines) batch += line + "\r\n";
  std::string loader(reinterpret_cast<const char*>(kDosLoader), sizeof kDosLoader);
  loader.resize(kDosLoaderSize, '\0');
  if (!WriteRunBatch(ours.dir() + "/" + kRunBatch, batch) ||
      !WriteRunBatch(ours.dir() + "/" + kLoader, loader) ||
      !WriteRunBatch(ours.dir() + "/" + kLoaderData, LoaderData(request, own)) ||
      (!request.inHost.empty() &&
       symlink(request.inHost.c_str(), (ours.dir() + "/" + kLoaderIn).c_str()) != 0) ||
      (!request.outHost.empty() &&
       symlink(request.outHost.c_str(), (ours.dir() + "/" + kLoaderOut).c_str()) != 0)) {
    Say("Cannot write the DOSBox run in the temporary folder: " +
        std::string(std::strerror(errno)));
    return dos::kWriteFault;
  }
  std::vector<std::string> argv = command;
  argv.insert(argv.end(), {"-conf", ours.file()});
  if (!userConfig.empty()) argv.insert(argv.end(), {"-conf", userConfig});
  std::string ownLetter(1, own);
  if (!userConfig.empty()) argv.insert(argv.end(), {"-c", "@MOUNT -U " + ownLetter + " >NUL"});
  argv.insert(argv.end(), {"-c", "@MOUNT " + ownLetter + " \"" + EscapePercent(ours.dir()) + "\""});
  argv.insert(argv.end(), {"-c", "@CALL " + ownLetter + ":\\" + kRunBatch});
  argv.insert(argv.end(), {"-c", "@EXIT"});

  std::string cwd = IsFolder(request.hostCurrentDir) ? request.hostCurrentDir : "";
  int err = 0;
  DosBoxStreams streams(request.dosProgram);
  childOut_ = streams.Out();
  childErr_ = streams.Err();
  runCleanup_ = ours.dir();
  // On a terminal without a display the picture and DOSBox's log share its
  // standard output: the log lines are taken out on the way, and the clear
  // screen comes once the last of the picture has passed.
  filtered_ = streams.Filtered();
  (filtered_ ? filteredAfter_ : runAfter_) = streams.AfterText();
  streams.Before();
  e = SpawnAndWait(argv, cwd, err);
  if (e == dos::kOk && err == 0) returnCode_ = ReadLevel(ours.dir());
  childOut_ = childErr_ = -1;
  runCleanup_.clear();
  runAfter_.clear();
  filteredAfter_.clear();
  if (!filtered_) streams.After();
  filtered_ = false;
  if (err != 0) {
    Say("DOSBox (" + command[0] + ") could not be started to run " + request.dosProgram + ": " +
        std::strerror(err) + "; install the dosbox package or set FDK_DOSBOX");
  }
  return e;
}

}  // namespace host
