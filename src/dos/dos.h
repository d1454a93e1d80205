// The DOS machine: drive letters mapped onto host folders, 8.3 names, the
// directory search, the current directory, file operations, DOS text files
// and EXEC. Every operation answers with a DOS error code; nothing here throws
// into the caller.
//
// How it reads a path, as DOS does where DOS says:
// - '\' and '/' both separate; empty components are skipped; ".." at a root
//   stays there; a name longer than 8.3 is cut to 8.3 ("LONGFILENAME.TXT" is
//   LONGFILE.TXT); lower case is looked up as upper case.
// - Malformed text (over 255 characters, a second dot, a blank, a byte of
//   0x80 or above, a character DOS refuses, an unmounted drive, deeper than
//   64 folders): 3 when a folder part is at fault, 2 when the last name is.
// - Entries come in the host's directory order.
// - Names (NameCache and AssignDosNames in names.h tell the whole rule): a
//   host name that is a clean 8.3 name once upper-cased shows as that name,
//   any other gets an alias NAME~N.EXT. A DOS name, once given, keeps naming
//   the same host name in its folder for as long as that exists, in every
//   process of this user and across runs: the alias store (alias_store.h)
//   remembers it. First come keeps a name; a newcomer that clashes gets an
//   alias with the smallest free number. A folder listed for the first time
//   numbers its aliases in byte order of the host names. A renamed file is a
//   new host name and gets a name of its own. Without the store (lost or
//   unreadable) names are numbered afresh. DOSBox numbers its own aliases in
//   directory order, which is why EXEC hands a DOS program every aliased
//   path through a drive of the run's own (see run_drive.h).
// - A destructive operation on a listed entry (DeleteListed) acts on the
//   host file that was listed, by device and inode, never on whatever its
//   name means by then.
// - A folder is listed again only when its stamps show a change since it was
//   last listed; a folder that does not change is listed once.
// - C: is always the host's "/"; FDK_DRIVES adds other letters and leaves
//   out C=, since every DOS name, the alias store and saved paths count on it.
// - Symbolic links are followed, as the host, the shell's players and DOSBox
//   follow them: a link inside a drive's folder is a file or folder of that
//   drive wherever it points (D:\LNKOUT lists, deletes in and runs from the
//   folder it names). A drive is a name for a host folder, not a fence: the
//   rule that ".." stays at a root is about the text of a DOS path, checked
//   on that text alone, and it keeps no host file out of reach of a link.
//   Whatever this user may reach on the host, the machine may too.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS error codes, as INT 21h reports them.
enum Error : uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kBadEnvironment = 10,
  kBadFormat = 11,
  kInvalidData = 13,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // attempt to remove the current directory
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  // DOS's "too many redirections": here, no drive letter was left for the
  // drive that carries a DOS program's paths.
  kNoFreeDrive = 84,
};

// Attribute bits of a directory entry.
namespace attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
constexpr uint8_t kAny = 0x3F;
}  // namespace attr

// A host name as a listing holds it: a view into the listing's one buffer of
// names, which it keeps alive, so that an entry costs no name of its own and
// may still outlive its search, the listing and any later listing of the
// folder. Empty when default-made.
class HostName {
 public:
  HostName() = default;
  // `text` is NUL-terminated and lies inside what `owner` keeps alive.
  HostName(std::shared_ptr<const void> owner, const char* text) : text_(std::move(owner), text) {}
  // A name that needs no owner ("." and "..").
  static HostName Literal(const char* text) { return HostName(nullptr, text); }
  const char* c_str() const { return text_ ? text_.get() : ""; }
  std::string_view view() const { return c_str(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return !text_ || *text_ == 0; }

 private:
  std::shared_ptr<const char> text_;
};

// A DOS name of an entry, held in place: at most 8.3, twelve characters, so a
// large folder's entries cost no string each. Longer text is cut at twelve.
class DosName {
 public:
  static constexpr size_t kMax = 12;
  DosName() = default;
  explicit DosName(std::string_view s) { assign(s); }
  DosName(const char* s) { assign(s); }
  DosName(const std::string& s) { assign(s); }
  DosName& operator=(std::string_view s) { return assign(s); }
  DosName& operator=(const char* s) { return assign(s); }
  DosName& operator=(const std::string& s) { return assign(s); }
  DosName& assign(std::string_view s) {
    size_ = static_cast<uint8_t>(s.size() < kMax ? s.size() : kMax);
    for (size_t i = 0; i < size_; ++i) text_[i] = s[i];
    text_[size_] = 0;
    return *this;
  }
  const char* c_str() const { return text_; }
  const char* data() const { return text_; }
  size_t size() const { return size_; }
  size_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return text_[i]; }
  std::string_view view() const { return {text_, size_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t find(std::string_view t, size_t pos = 0) const { return view().find(t, pos); }
  size_t rfind(char c, size_t pos = std::string_view::npos) const { return view().rfind(c, pos); }
  std::string substr(size_t pos, size_t n = std::string_view::npos) const {
    return std::string(view().substr(pos, n));
  }

  friend bool operator==(const DosName& a, const DosName& b) { return a.view() == b.view(); }
  friend bool operator==(const DosName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const DosName& a, const char* b) { return a.view() == b; }
  friend bool operator==(const DosName& a, const std::string& b) { return a.view() == b; }
  friend auto operator<=>(const DosName& a, const DosName& b) { return a.view() <=> b.view(); }
  friend std::string operator+(std::string a, const DosName& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const DosName& b) {
    return std::string(a).append(b.view());
  }
  friend std::string operator+(const DosName& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(const DosName& a, const char* b) { return a.str().append(b); }
  friend std::string operator+(const DosName& a, const std::string& b) { return a.str().append(b); }
  friend std::ostream& operator<<(std::ostream& o, const DosName& n) { return o << n.view(); }

 private:
  char text_[kMax + 1] = {};
  uint8_t size_ = 0;
};

// One directory entry as find-first/find-next give it.
struct DirEntry {
  DosName name;       // DOS name, upper case, at most 8.3 ("SPIN.GL", "..", "LONGNA~1.TXT")
  uint8_t attr = 0;   // attribute byte
  uint32_t size = 0;  // bytes; 0 for a directory
  uint16_t date = 0;  // DOS date: (year-1980)<<9 | month<<5 | day
  uint16_t time = 0;  // DOS time: hour<<11 | minute<<5 | second/2
  // The host file the entry stands for, as the search found it (a symbolic
  // link counts as the file it points at): what a destructive operation
  // checks before it acts.
  uint64_t dev = 0;
  uint64_t ino = 0;
  HostName hostName = {};  // its name in its host folder ("." and ".." as they are)
};

namespace detail {
struct NameTable;
}

// The state of one find-first/find-next run (the DTA of DOS): the entries
// still to come. The names are those of the folder's listing at find-first;
// their stat is taken a batch at a time as they are asked for, as DOS looks
// at its entries at each find-next, and each batch is kept as small records
// of what the stat found. FindNext makes the DirEntry from one, so a large
// folder's entries are held in full only once, by whoever collects them.
struct Search {
  struct Found {
    uint32_t index;  // in the listing; kDot and kDotDot for "." and ".."
    uint32_t size;
    uint16_t date, time;
    uint8_t attr;
    uint64_t dev, ino;
  };
  static constexpr uint32_t kDot = UINT32_MAX - 1, kDotDot = UINT32_MAX;

  std::shared_ptr<const detail::NameTable> listing;
  std::shared_ptr<const int> folder;  // a handle on the folder, closed with the last copy
  uint8_t attrMask = 0;
  std::vector<uint32_t> pending;  // listing entries not looked at yet, from `nextPending`
  size_t nextPending = 0;
  std::vector<Found> found;  // the batch being handed out, from `next`
  size_t next = 0;
  // At most this many entries are still to come.
  size_t Remaining() const { return found.size() - next + pending.size() - nextPending; }
};

// A parsed DOS path, resolved against the drive table.
struct Resolved {
  char drive = 0;                       // 'A'..'Z'
  std::vector<std::string> components;  // DOS names below the drive's root, upper case
  std::string host;                     // host path; never outside the drive's host folder
  bool exists = false;                  // the last component names an existing host entry
  unsigned char type = 0;  // its DT_* type as the folder's listing has it; 0 when not listed
};

// What a program started through EXEC is, on this host.
enum class ProgramKind { kNative, kDos };

// One link of a run drive: `name` below its root ("A.GL", "2\A.GL") stands
// for the host file or folder `host`.
struct RunLink {
  std::string name;
  std::string host;
  bool operator==(const RunLink&) const = default;
};

// Everything a runner needs to start one program. For a DOS program the DOS
// texts (program, tail, current drive and directory) are those the program
// is to see, with every path that needs it on the run drive.
struct ExecRequest {
  ProgramKind kind = ProgramKind::kNative;
  std::string hostProgram;     // host path of the program file
  std::string dosProgram;      // the program's full DOS path ("C:\FDK\GRASPRT.EXE")
  std::string tail;            // the whole command tail
  char drive = 'C';            // current drive
  std::string dosCurrentDir;   // current directory of the current drive ("C:\FDK")
  std::string hostCurrentDir;  // its host folder
  bool inCurrentDir = false;   // the machine's process works in that folder already
  std::vector<std::pair<char, std::string>> mounts;  // drive letter -> host folder
  char runDrive = 0;              // the letter of the run drive; 0 when there is none
  std::vector<RunLink> runLinks;  // what the run drive holds
  // A native program's standard input and output (a batch line's
  // redirections); -1 keeps ours.
  int in = -1, out = -1;
  bool outToNul = false;  // the output goes to NUL (a DOS program gets ">NUL")
  // A DOS program's redirections: the host files (already made) that its
  // standard input and output are to be; "" for none.
  std::string inHost, outHost;
  // For a DOS program: names SET in the batch, each with its value ("" for
  // a name removed), for DOS's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Starts programs on the host. The DOS machine decides what is run; the
// runner (src/host) decides how. It answers with a DOS error code.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual Error Run(const ExecRequest& request) = 0;
  // The return code of the program that ran last (DOS's ERRORLEVEL): what
  // a DOS program returned, or a native program's exit status.
  virtual int ReturnCode() const { return 0; }
};

// A DOS text file read line by line: a line ends at CR (an LF after it is
// skipped, and an LF alone ends a line too), at most 255 characters are kept,
// the rest of an overlong line is skipped, Ctrl-Z ends the file, and reading
// at the end gives an empty text.
class TextReader {
 public:
  std::string ReadLine();
  bool AtEnd() const;

 private:
  friend class Machine;
  std::string data_;
  size_t pos_ = 0;
};

class Machine {
 public:
  // An empty table. Mount drives before use.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The table for the program: C: is the host's "/", plus the drives of the
  // FDK_DRIVES setting ("D=/media/cd,E=/srv/anims"). An entry that names no
  // folder or cannot be parsed is left out with one line on `err`. The
  // current drive and directory come from the host working directory, unless
  // `fromHostCwd` is false: then C: is current, at its root.
  static std::unique_ptr<Machine> FromEnvironment(std::ostream& err, bool fromHostCwd = true);

  // --- drives ---
  Error Mount(char letter, const std::string& hostFolder);
  bool HasDrive(char letter) const;
  std::vector<char> Drives() const;  // mounted letters, ascending
  std::string HostFolder(char letter) const;

  // --- current drive and directories (keeps the host working directory on
  // the current drive's current directory) ---
  char CurrentDrive() const;
  Error SetCurrentDrive(char letter);
  // As DOS reports it: "C:\ANIMS", upper case, a trailing backslash only at a root ("C:\").
  std::string CurrentDir() const;
  std::string CurrentDir(char letter) const;
  // DOS chdir (INT 21h 3Bh): changes the current directory of the path's
  // drive (the current drive when none is named); never the current drive.
  Error ChDir(std::string_view path);
  // The Pascal-style ChDir: like ChDir, and a path with a drive also makes
  // that drive current.
  Error ChDirAndDrive(std::string_view path);
  // Sets the current drive and directory from a host folder inside a drive.
  Error SetCurrentFromHost(const std::string& hostPath);

  // The current directory of a drive as its DOS names and its host names
  // below the drive's root: what a later process of ours needs to take the
  // directories up again without listing a folder (fdk, after a program).
  struct DirState {
    char drive = 0;
    std::vector<std::string> dos, host;
  };
  std::vector<DirState> CurrentDirs() const;
  // Takes such directories up again. A state whose drive is not mounted,
  // whose names are not as this machine gives them (clean 8.3 DOS names,
  // host names without '/') or whose folder no longer exists is left out:
  // that drive keeps its directory. The current drive stays.
  void RestoreDirs(const std::vector<DirState>& dirs);

  // --- paths ---
  // Parses and resolves a DOS path against the table and the current
  // directories. Names are looked up case-insensitively, aliases included.
  // All components but the last must exist.
  Error Resolve(std::string_view path, Resolved& out) const;
  // From HoldLooks to the next EXEC (or ReleaseLooks) each folder is looked
  // at on the host once: the lookups of one command line, which write
  // nothing, see the folders as they stood at its start.
  void HoldLooks();
  void ReleaseLooks();
  // The DOS path of a host path inside a mounted drive ("" when outside).
  std::string DosPathOf(const std::string& hostPath) const;

  // --- directory search ---
  // Find-first over a mask that may carry a drive and a directory. The
  // attribute mask follows DOS: normal files always; hidden, system and
  // directories only when asked; the volume bit alone asks for the label.
  Error FindFirst(std::string_view mask, uint8_t attrMask, Search& search, DirEntry& out) const;
  Error FindNext(Search& search, DirEntry& out) const;

  // A path text passes when find-first for exactly that text, with every
  // attribute allowed, finds an entry. The text is used unchanged.
  bool PathExists(std::string_view path) const;

  // --- files ---
  Error DeleteFile(std::string_view path);  // 2, 3, or 5 for read-only files and directories
  // Deletes the file that a directory search listed as `listed`, where
  // `path` names it (its folder, then the entry's name). Only the host file
  // that was listed goes: the folder of `path` must still hold it under the
  // host name it was listed with, with the same device and inode. When it
  // is gone or that host name is another file by now: 2, and nothing is
  // deleted. Read-only files and directories: 5, as DeleteFile.
  Error DeleteListed(std::string_view path, const DirEntry& listed);
  Error GetAttributes(std::string_view path, uint8_t& attrOut) const;
  Error SetAttributes(std::string_view path, uint8_t attr);  // read-only <-> host write permission

  // Opens a text file for line-by-line reading.
  Error OpenText(std::string_view path, TextReader& reader) const;
  // Reads a whole file as bytes.
  Error ReadFile(std::string_view path, std::string& bytes) const;
  // Creates or truncates a file and writes each line followed by CR LF. The
  // old file is replaced atomically: a temporary file beside it, then a
  // rename; a symbolic link keeps pointing at the rewritten target. A file
  // whose read-only attribute is set refuses with 5 and stays as it was.
  Error WriteTextFile(std::string_view path, const std::vector<std::string>& lines);
  // The same for raw bytes.
  Error WriteFile(std::string_view path, std::string_view bytes);

  // --- EXEC ---
  // Runs a program and waits for it. The name loses trailing blanks; nothing
  // is cut. A native program gets the whole tail. A DOS program gets every
  // path that the other DOS would name otherwise or that is too long for DOS
  // through a drive of the run's own (run_drive.h); with no letter left for
  // it: kNoFreeDrive, and a tail too long even so: kInvalidData, each with
  // one line on the console, and nothing runs. Missing file: 2; missing
  // folder: 3. The error code is also kept for LastExecError().
  Error Exec(std::string_view program, std::string_view tail);
  // Runs a native program of the host named by its host path (fdk's
  // fallback to the host PATH) as Exec runs a program: in the current
  // directory, with the drives and the hooks, its whole tail passed on. Its
  // DOS name is its host path: no folder is listed to find one.
  Error ExecHost(const std::string& hostProgram, std::string_view tail);
  Error LastExecError() const;
  // The return code of the program the last EXEC ran (the runner's).
  int LastReturnCode() const;
  // For the next EXECs: a native program's standard input and output (-1:
  // ours; `nul`: `out` stands for NUL), the host files they are, for a DOS
  // program (ExecRequest::inHost, outHost), and what a DOS program gets of
  // the environment (ExecRequest). A DOS program's redirection without its
  // host file is refused (13, with one line on the console).
  void SetChildStreams(int in, int out, bool nul = false, std::string inHost = {},
                       std::string outHost = {});
  void SetDosEnvironment(std::vector<std::pair<std::string, std::string>> environment);
  void SetRunner(Runner* runner);  // not owned; without one EXEC answers kFileNotFound
  // Called around every child run, so the terminal can be handed over.
  void SetExecHooks(std::function<void()> before, std::function<void()> after);
  // Where EXEC writes its one-line notices ("DOSBox is not installed ...").
  // Default: standard error.
  void SetConsoleSink(std::function<void(const std::string&)> sink);
  void ConsoleLine(const std::string& line) const;

  // --- names ---
  // Keeps the DOS names given to host names in the alias store `file`
  // (alias_store.h tells where and how). A new machine keeps them in
  // memory for its own life; FromEnvironment uses the per-user store. False,
  // and the names stay where they were kept, when the file cannot be used.
  bool UseAliasStore(const std::string& file);
  // The folders read so far, as bytes for this same program started again
  // (fdk after each program of a batch file), so that it lists none of them
  // again while they stay unchanged; RestoreNames takes them up.
  std::string SaveNames() const;
  void RestoreNames(std::string_view saved);

  // Test hook: makes the next N file writes fail after the temporary file was
  // opened, so the atomic rewrite can be checked.
  void InjectWriteFailures(int count);

 private:
  struct Impl;
  struct WithoutStore {};
  explicit Machine(WithoutStore);
  std::unique_ptr<Impl> impl_;
};

// --- path helpers (pure text) ---

// The drive letter of a path, upper case, when its first ':' is its second
// character; otherwise 0.
char DriveLetter(std::string_view path);
// The directory part of a path, before the file name, without the drive and
// without a trailing backslash; the root stays "\"; a bare name gives "".
std::string DirectoryOf(std::string_view path);
// FCB-style 8.3 match of a DOS name against a mask ("*.GL", "A?C.*").
bool MatchMask(std::string_view mask, std::string_view name);
// Whether a name is a valid DOS 8.3 name as it stands (upper case).
bool IsValid83(std::string_view name);
// Packs a host time into DOS date and time.
void ToDosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time);

}  // namespace dos
