// Inside the DOS machine: what its parts (drives and paths, the directory
// search, file operations, EXEC) share.
#pragma once

#include <sys/stat.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos.h"
#include "dos/names.h"
#include "dos/run_drive.h"

namespace dos {
namespace detail {

constexpr size_t kMaxPathText = 255;
constexpr size_t kMaxDepth = 64;  // deeper than any DOS path could go
// The longest text a path of kMaxDepth 8.3 names can have: what EXEC looks
// up in a DOS program's tail, so that a path past kMaxPathText still goes
// onto the run drive rather than being taken for a word of no file.
constexpr size_t kMaxDeepPathText = 3 + kMaxDepth * 13;

inline bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& root, const std::vector<std::string>& names);
// One name under a folder: the path built in one allocation, as it is at
// every lookup of a name.
std::string JoinHost(std::string_view root, std::string_view name);
std::string JoinDos(char drive, const std::vector<std::string>& names);
std::string ParentOf(const std::string& hostPath);
// Host paths given to the machine are normalised by text: empty and "."
// components dropped, ".." taking one back (never above "/").
std::string NormaliseHost(const std::string& path);

Error FromErrno(int e, Error fallback);

// The attribute byte of a host entry; false for what DOS has no name for
// (sockets, pipes, devices).
bool AttrOf(const struct stat& st, std::string_view hostName, uint8_t& a);
// The record of a found entry: its attribute byte `a` and what `st` says.
void FillFound(const struct stat& st, uint32_t index, uint8_t a, Search::Found& f,
               LocalClock* clock = nullptr);
// Hidden, system and directory entries need their bit in the search mask;
// read-only and archive never keep an entry out.
bool Allowed(uint8_t entryAttr, uint8_t mask);

// The first bytes of the programs EXEC started, each good for as long as
// its file's stamps stay as they were: a batch that runs one program many
// times opens it once. A file changed within the clock's tick is read
// again, as a listing is.
class ProgramHeads {
 public:
  // The first up to 4 bytes of `host`, whose stat is `st`, into `head`;
  // `n` how many (-1: unreadable). False, with errno, when it cannot be
  // opened.
  bool Read(const std::string& host, const struct stat& st, char (&head)[4], ssize_t& n);

 private:
  struct Head {
    Stamp stamp;
    char bytes[4];
    ssize_t n;
  };
  static constexpr size_t kMaxHeads = 64;
  std::unordered_map<std::string, Head> heads_;
};

}  // namespace detail

using detail::NameTable;

struct Machine::Impl {
  struct Drive {
    bool mounted = false;
    std::string host;                     // real path of the drive's folder
    std::vector<std::string> dos, names;  // current directory: DOS names and host names
  };

  // A directory inside a drive, as DOS names and host names from its root.
  struct Place {
    char drive = 0;
    std::vector<std::string> dos, names;
  };

  struct Parsed {
    char drive = 0;
    bool absolute = false;
    std::vector<std::string_view> dirs;
    std::string_view last;
  };

  // The result of resolving a whole path.
  struct Target {
    Place place;       // the folder holding the last component (or the folder itself)
    std::string name;  // DOS name of the last component; empty when the path names a folder
    std::string hostName;
    bool exists = false;
    unsigned char type = 0;  // DT_* of the last component in its folder's listing; 0: not listed
  };

  std::array<Drive, 26> drives;
  char current = 0;
  std::unique_ptr<detail::AliasStore> store;  // before the cache, which points at it
  mutable detail::NameCache cache;
  detail::ProgramHeads heads;
  Runner* runner = nullptr;
  std::function<void()> before, after;
  std::function<void(const std::string&)> sink;
  Error lastExec = kOk;
  int childIn = -1, childOut = -1;  // SetChildStreams
  bool childNul = false;
  std::string childInHost, childOutHost;
  std::vector<std::pair<std::string, std::string>> dosEnvironment;  // SetDosEnvironment
  int writeFailures = 0;

  Drive* Find(char letter) {
    letter = detail::Upper(letter);
    if (letter < 'A' || letter > 'Z' || !drives[letter - 'A'].mounted) return nullptr;
    return &drives[letter - 'A'];
  }
  const Drive* Find(char letter) const { return const_cast<Impl*>(this)->Find(letter); }

  std::string HostOf(const Place& p) const {
    return detail::JoinHost(Find(p.drive)->host, p.names);
  }

  bool IsDir(const std::string& folder, const NameTable& table, const NameTable::Entry& e) const;
  Error Parse(std::string_view path, Parsed& p, size_t maxText = detail::kMaxPathText) const;
  // Steps into one directory component ("." and ".." included). 3 when it
  // is malformed, missing or not a folder.
  Error Step(Place& place, std::string_view comp) const;
  // A folder we may pass through but not list (mode --x): only a name the
  // host spells all in upper or all in lower case can be found in it.
  static bool FindUnlisted(const std::string& folder, const std::string& dosName, bool wantDir,
                           std::string& host);
  Error Walk(const Parsed& p, Place& place) const;
  Error ResolveTarget(std::string_view path, Target& t,
                      size_t maxText = detail::kMaxPathText) const;
  std::string HostOf(const Target& t) const;
  // Keeps the process's working directory on the current drive's current
  // directory, so child programs start there. A vanished directory falls
  // back to the drive's root.
  Error SyncHostCwd();
  // The drive whose folder holds a normalised host path, and the place of
  // that path inside it; every component must exist.
  bool PlaceOfHost(const std::string& hostPath, Place& place, bool wantDir) const;

  // Whether a host name means the same entry under another DOS that mounts
  // its folder: it is its own DOS name (case aside), no other name of the
  // folder is the same but for case, and it holds no '~' that an alias
  // numbered there could take.
  bool Literal(const std::string& folder, std::string_view host, std::string_view dosName) const;
  // The facts of an existing file or folder for a DOS program's run.
  void Named(const Target& t, detail::NamedPath& out) const;

  Error Write(std::string_view path, std::string_view bytes);

  // The part of an EXEC request that tells where the child starts: the tail,
  // the current drive and directory, and every mounted drive. The process
  // is moved to the current directory first (SyncHostCwd).
  void DescribeStart(const Machine& machine, std::string_view tail, ExecRequest& req);
  // Hands a request to the runner between the terminal hooks. Whatever a
  // runner or a hook throws ends here, as a DOS error.
  Error RunRequest(const ExecRequest& req);
};

}  // namespace dos
