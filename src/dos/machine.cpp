// The drive table, path resolution, the directory search, file operations
// and the DOS side of EXEC.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>

#include "dos/dos.h"
#include "dos/names.h"
#include "dos/run_drive.h"

namespace dos {

using detail::NameTable;

namespace {

constexpr size_t kMaxPathText = 255;
constexpr size_t kMaxDepth = 64;  // deeper than any DOS path could go

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string JoinHost(const std::string& root, const std::vector<std::string>& names) {
  std::string out = root;
  for (const std::string& n : names) {
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out;
}

std::string JoinDos(char drive, const std::vector<std::string>& names) {
  std::string out{drive, ':', '\\'};
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\\';
    out += names[i];
  }
  return out;
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Host paths given to the machine are normalised by text: empty and "."
// components dropped, ".." taking one back (never above "/").
std::string NormaliseHost(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char buf[PATH_MAX];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    abs = cwd + "/" + abs;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < abs.size()) {
    size_t j = abs.find('/', i);
    if (j == std::string::npos) j = abs.size();
    std::string part = abs.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  return JoinHost("/", parts);
}

Error FromErrno(int e, Error fallback) {
  switch (e) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kNotEnoughMemory;
    default:
      return fallback;
  }
}

// The attribute byte of a host entry; false for what DOS has no name for
// (sockets, pipes, devices).
bool AttrOf(const struct stat& st, std::string_view hostName, uint8_t& a) {
  if (S_ISDIR(st.st_mode)) {
    a = attr::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    // Read-only follows the owner's write bit, never access(): root may write anything.
    a = attr::kArchive | ((st.st_mode & S_IWUSR) ? 0 : attr::kReadOnly);
  } else {
    return false;
  }
  if (!hostName.empty() && hostName[0] == '.') a |= attr::kHidden;
  return true;
}

void FillEntry(const struct stat& st, std::string name, uint8_t a, DirEntry& e,
               detail::LocalClock* clock = nullptr) {
  e.name = std::move(name);
  e.attr = a;
  e.size = (a & attr::kDirectory)                           ? 0
           : static_cast<uint64_t>(st.st_size) > UINT32_MAX ? UINT32_MAX
                                                            : static_cast<uint32_t>(st.st_size);
  if (clock) {
    clock->Pack(st.st_mtim.tv_sec, e.date, e.time);
  } else {
    ToDosDateTime(st.st_mtim.tv_sec, e.date, e.time);
  }
}

// Hidden, system and directory entries need their bit in the search mask;
// read-only and archive never keep an entry out.
bool Allowed(uint8_t entryAttr, uint8_t mask) {
  constexpr uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (entryAttr & kSpecial & ~mask) == 0;
}

mode_t CurrentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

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
  };

  std::array<Drive, 26> drives;
  char current = 0;
  mutable detail::NameCache cache;
  Runner* runner = nullptr;
  std::function<void()> before, after;
  std::function<void(const std::string&)> sink;
  Error lastExec = kOk;
  int writeFailures = 0;

  Drive* Find(char letter) {
    letter = detail::Upper(letter);
    if (letter < 'A' || letter > 'Z' || !drives[letter - 'A'].mounted) return nullptr;
    return &drives[letter - 'A'];
  }
  const Drive* Find(char letter) const { return const_cast<Impl*>(this)->Find(letter); }

  std::string HostOf(const Place& p) const { return JoinHost(Find(p.drive)->host, p.names); }

  bool IsDir(const std::string& folder, const NameTable& table, const NameTable::Entry& e) const {
    if (e.type == DT_DIR) return true;
    if (e.type != DT_UNKNOWN && e.type != DT_LNK) return false;
    struct stat st;
    return ::stat(JoinHost(folder, {std::string(table.Host(e))}).c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
  }

  Error Parse(std::string_view path, Parsed& p) const {
    if (path.size() > kMaxPathText) return kPathNotFound;
    if (path.size() >= 2 && path[1] == ':') {
      p.drive = DriveLetter(path);
      if (p.drive == 0) return kPathNotFound;
      path.remove_prefix(2);
    } else {
      p.drive = current;
    }
    if (Find(p.drive) == nullptr) return kPathNotFound;
    p.drive = detail::Upper(p.drive);
    p.absolute = !path.empty() && IsSep(path[0]);
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || IsSep(path[i])) {
        std::string_view piece = path.substr(start, i - start);
        if (i == path.size()) {
          p.last = piece;
        } else if (!piece.empty()) {  // "C:\\ANIMS" and "ANIMS\\\\X" as the host reads them
          p.dirs.push_back(piece);
        }
        start = i + 1;
      }
    }
    return kOk;
  }

  // Steps into one directory component ("." and ".." included). 3 when it
  // is malformed, missing or not a folder.
  Error Step(Place& place, std::string_view comp) const {
    if (comp == ".") return kOk;
    if (comp == "..") {
      if (!place.dos.empty()) {  // ".." at a root stays at the root
        place.dos.pop_back();
        place.names.pop_back();
      }
      return kOk;
    }
    char fcb[11];
    if (!detail::ToFcb(comp, false, fcb)) return kPathNotFound;
    std::string folder = HostOf(place);
    if (place.dos.size() >= kMaxDepth) return kPathNotFound;
    std::string name = detail::FromFcb(fcb);
    auto table = cache.Get(folder);
    if (!table) {
      std::string host;
      if (!FindUnlisted(folder, name, true, host)) return kPathNotFound;
      place.dos.push_back(std::move(name));
      place.names.push_back(std::move(host));
      return kOk;
    }
    const NameTable::Entry* e = table->Find(name);
    if (e == nullptr || !IsDir(folder, *table, *e)) return kPathNotFound;
    place.dos.emplace_back(e->Dos());
    place.names.emplace_back(table->Host(*e));
    return kOk;
  }

  // A folder we may pass through but not list (mode --x): only a name the
  // host spells all in upper or all in lower case can be found in it.
  static bool FindUnlisted(const std::string& folder, const std::string& dosName, bool wantDir,
                           std::string& host) {
    std::string lower = dosName;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& candidate : {dosName, lower}) {
      struct stat st;
      if (::stat(JoinHost(folder, {candidate}).c_str(), &st) == 0 &&
          (!wantDir || S_ISDIR(st.st_mode))) {
        host = candidate;
        return true;
      }
    }
    return false;
  }

  Error Walk(const Parsed& p, Place& place) const {
    place.drive = p.drive;
    if (!p.absolute) {
      const Drive* d = Find(p.drive);
      place.dos = d->dos;
      place.names = d->names;
    }
    for (std::string_view comp : p.dirs) {
      if (Error e = Step(place, comp); e != kOk) return e;
    }
    return kOk;
  }

  Error ResolveTarget(std::string_view path, Target& t) const {
    if (path.empty()) return kFileNotFound;
    Parsed p;
    if (Error e = Parse(path, p); e != kOk) return e;
    if (Error e = Walk(p, t.place); e != kOk) return e;
    t.name.clear();
    t.hostName.clear();
    t.exists = true;
    if (p.last.empty() || p.last == "." || p.last == "..") {
      return Step(t.place, p.last.empty() ? std::string_view(".") : p.last);
    }
    char fcb[11];
    if (!detail::ToFcb(p.last, false, fcb)) return kFileNotFound;
    if (t.place.dos.size() >= kMaxDepth) return kPathNotFound;
    t.name = detail::FromFcb(fcb);
    std::string folder = HostOf(t.place);
    auto table = cache.Get(folder);
    if (!table) {
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0) return kPathNotFound;
      t.exists = FindUnlisted(folder, t.name, false, t.hostName);
      if (!t.exists) t.hostName = t.name;
      return kOk;
    }
    if (const NameTable::Entry* e = table->Find(t.name)) {
      t.hostName = table->Host(*e);
    } else {
      t.hostName = t.name;  // a new file is made under the name as DOS stores it
      t.exists = false;
    }
    return kOk;
  }

  std::string HostOf(const Target& t) const {
    std::string folder = HostOf(t.place);
    return t.name.empty() ? folder : JoinHost(folder, {t.hostName});
  }

  // Keeps the process's working directory on the current drive's current
  // directory, so child programs start there. A vanished directory falls
  // back to the drive's root.
  Error SyncHostCwd() {
    Drive* d = Find(current);
    if (d == nullptr) return kInvalidDrive;
    if (::chdir(JoinHost(d->host, d->names).c_str()) == 0) return kOk;
    d->dos.clear();
    d->names.clear();
    return ::chdir(d->host.c_str()) == 0 ? kOk : kPathNotFound;
  }

  // The drive whose folder holds a normalised host path, and the place of
  // that path inside it; every component must exist.
  bool PlaceOfHost(const std::string& hostPath, Place& place, bool wantDir) const {
    size_t best = 0;
    char letter = 0;
    for (int i = 0; i < 26; ++i) {
      const Drive& d = drives[i];
      if (!d.mounted) continue;
      bool inside =
          d.host == "/" || hostPath == d.host ||
          (hostPath.size() > d.host.size() && hostPath.compare(0, d.host.size(), d.host) == 0 &&
           hostPath[d.host.size()] == '/');
      if (inside && (letter == 0 || d.host.size() > best)) {
        best = d.host.size();
        letter = static_cast<char>('A' + i);
      }
    }
    if (letter == 0) return false;
    place = Place{letter, {}, {}};
    std::string rest = hostPath.substr(best);
    size_t i = 0;
    while (i < rest.size()) {
      size_t j = rest.find('/', i);
      if (j == std::string::npos) j = rest.size();
      std::string comp = rest.substr(i, j - i);
      i = j + 1;
      if (comp.empty()) continue;
      std::string folder = HostOf(place);
      auto table = cache.Get(folder);
      bool last = i >= rest.size();
      if (!table) {
        std::string dosName = detail::Upper(comp), host;
        if (!IsValid83(dosName) || !FindUnlisted(folder, dosName, !last || wantDir, host) ||
            host != comp) {
          return false;
        }
        place.dos.push_back(std::move(dosName));
        place.names.push_back(std::move(host));
        continue;
      }
      const NameTable::Entry* found = nullptr;
      for (const NameTable::Entry& e : table->entries) {
        if (table->Host(e) == comp) {
          found = &e;
          break;
        }
      }
      if (found == nullptr || found->dosLength == 0) return false;
      if ((!last || wantDir) && !IsDir(folder, *table, *found)) return false;
      place.dos.emplace_back(found->Dos());
      place.names.emplace_back(table->Host(*found));
    }
    return true;
  }

  // Whether a host name means the same entry under another DOS that mounts
  // its folder: it is its own DOS name (case aside), no other name of the
  // folder is the same but for case, and it holds no '~' that an alias
  // numbered there could take.
  bool Literal(const std::string& folder, std::string_view host, std::string_view dosName) const {
    if (detail::Upper(host) != dosName || dosName.find('~') != std::string_view::npos) return false;
    auto table = cache.Get(folder);
    if (!table) return true;  // only names spelt in one case can be found there
    for (const NameTable::Entry& e : table->entries) {
      std::string_view other = table->Host(e);
      if (other.size() == host.size() && other != host && detail::Upper(other) == dosName) {
        return false;
      }
    }
    return true;
  }

  // The facts of an existing file or folder for a DOS program's run.
  void Named(const Target& t, detail::NamedPath& out) const {
    std::vector<std::string> dos = t.place.dos, names = t.place.names;
    if (!t.name.empty()) {
      dos.push_back(t.name);
      names.push_back(t.hostName);
    }
    out.dos = JoinDos(t.place.drive, dos);
    out.host = HostOf(t);
    out.leaf = dos.empty() ? std::string() : dos.back();
    out.literal = true;
    std::string folder = Find(t.place.drive)->host;
    for (size_t i = 0; i < dos.size() && out.literal; ++i) {
      out.literal = Literal(folder, names[i], dos[i]);
      folder = JoinHost(folder, {names[i]});
    }
  }

  Error Write(std::string_view path, std::string_view bytes);
};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::FromEnvironment(std::ostream& err) {
  char buf[PATH_MAX];
  std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
  auto m = std::make_unique<Machine>();
  m->Mount('C', "/");
  std::vector<char> seen;
  if (const char* env = std::getenv("FDK_DRIVES")) {
    std::string_view all(env);
    size_t start = 0;
    while (start <= all.size()) {
      size_t comma = all.find(',', start);
      if (comma == std::string_view::npos) comma = all.size();
      std::string entry(all.substr(start, comma - start));
      start = comma + 1;
      size_t b = entry.find_first_not_of(' ');
      if (b == std::string::npos) continue;  // an empty entry ("D=/a,,E=/b") says nothing
      entry = entry.substr(b, entry.find_last_not_of(' ') - b + 1);
      char letter = entry.size() >= 2 ? detail::Upper(entry[0]) : 0;
      if (letter < 'A' || letter > 'Z' || entry[1] != '=' || entry.size() == 2) {
        err << "FDK_DRIVES: left out \"" << entry << "\": not of the form LETTER=FOLDER\n";
        continue;
      }
      if (std::find(seen.begin(), seen.end(), letter) != seen.end()) {
        err << "FDK_DRIVES: left out \"" << entry << "\": drive " << letter << ": is named twice\n";
        continue;
      }
      std::string folder = entry.substr(2);
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
          m->Mount(letter, folder) != kOk) {
        err << "FDK_DRIVES: left out \"" << entry << "\": " << folder << " is not a folder\n";
        continue;
      }
      seen.push_back(letter);
    }
  }
  if (m->SetCurrentFromHost(cwd) != kOk) m->SetCurrentDrive('C');
  return m;
}

// --- drives ---

Error Machine::Mount(char letter, const std::string& hostFolder) {
  letter = detail::Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  char real[PATH_MAX];
  struct stat st;
  if (::realpath(hostFolder.c_str(), real) == nullptr || ::stat(real, &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return kPathNotFound;
  }
  Impl::Drive& d = impl_->drives[letter - 'A'];
  d = Impl::Drive{true, real, {}, {}};
  if (impl_->current == 0) impl_->current = letter;
  if (impl_->current == letter) impl_->SyncHostCwd();
  return kOk;
}

bool Machine::HasDrive(char letter) const { return impl_->Find(letter) != nullptr; }

std::vector<char> Machine::Drives() const {
  std::vector<char> out;
  for (int i = 0; i < 26; ++i) {
    if (impl_->drives[i].mounted) out.push_back(static_cast<char>('A' + i));
  }
  return out;
}

std::string Machine::HostFolder(char letter) const {
  const Impl::Drive* d = impl_->Find(letter);
  return d ? d->host : std::string();
}

// --- current drive and directories ---

char Machine::CurrentDrive() const { return impl_->current; }

Error Machine::SetCurrentDrive(char letter) {
  if (impl_->Find(letter) == nullptr) return kInvalidDrive;
  impl_->current = detail::Upper(letter);
  return impl_->SyncHostCwd();
}

std::string Machine::CurrentDir() const { return CurrentDir(impl_->current); }

std::string Machine::CurrentDir(char letter) const {
  const Impl::Drive* d = impl_->Find(letter);
  return d ? JoinDos(detail::Upper(letter), d->dos) : std::string();
}

Error Machine::ChDir(std::string_view path) {
  Impl::Target t;
  Error e = impl_->ResolveTarget(path, t);
  if (e != kOk) return kPathNotFound;
  if (!t.name.empty()) {
    if (!t.exists) return kPathNotFound;
    if (Error s = impl_->Step(t.place, t.name); s != kOk) return s;
  }
  Impl::Drive* d = impl_->Find(t.place.drive);
  std::vector<std::string> oldDos = d->dos, oldNames = d->names;
  d->dos = t.place.dos;
  d->names = t.place.names;
  if (t.place.drive == impl_->current && ::chdir(JoinHost(d->host, d->names).c_str()) != 0) {
    d->dos = std::move(oldDos);  // a folder we may not enter stays unentered
    d->names = std::move(oldNames);
    return kPathNotFound;
  }
  return kOk;
}

Error Machine::ChDirAndDrive(std::string_view path) {
  Error e = ChDir(path);
  if (e != kOk) return e;
  char letter = DriveLetter(path);
  return letter != 0 ? SetCurrentDrive(letter) : kOk;
}

Error Machine::SetCurrentFromHost(const std::string& hostPath) {
  Impl::Place place;
  if (!impl_->PlaceOfHost(NormaliseHost(hostPath), place, true)) return kPathNotFound;
  Impl::Drive* d = impl_->Find(place.drive);
  d->dos = std::move(place.dos);
  d->names = std::move(place.names);
  impl_->current = place.drive;
  return impl_->SyncHostCwd();
}

// --- paths ---

Error Machine::Resolve(std::string_view path, Resolved& out) const {
  Impl::Target t;
  Error e = impl_->ResolveTarget(path, t);
  if (e != kOk) return e;
  out.drive = t.place.drive;
  out.components = t.place.dos;
  if (!t.name.empty()) out.components.push_back(t.name);
  out.host = impl_->HostOf(t);
  out.exists = t.exists;
  return kOk;
}

std::string Machine::DosPathOf(const std::string& hostPath) const {
  Impl::Place place;
  if (!impl_->PlaceOfHost(NormaliseHost(hostPath), place, false)) return "";
  return JoinDos(place.drive, place.dos);
}

// --- directory search ---

namespace {

// Fills the entries of the matched names, in their order. Each costs one
// stat, which in a large folder is nearly all the work of a search; it is
// shared among a few threads there, each writing its own slots.
void StatEntries(int dfd, const NameTable& table,
                 const std::vector<const NameTable::Entry*>& matched, uint8_t attrMask,
                 std::vector<DirEntry>& out) {
  constexpr size_t kParallelFrom = 4096;
  constexpr unsigned kMaxThreads = 4;
  size_t base = out.size();
  out.resize(base + matched.size());
  std::vector<uint8_t> keep(matched.size(), 0);
  auto work = [&](size_t from, size_t to) {
    struct stat st;
    detail::LocalClock clock;
    for (size_t i = from; i < to; ++i) {
      const NameTable::Entry& e = *matched[i];
      uint8_t a;
      if (::fstatat(dfd, table.HostC(e), &st, 0) != 0 || !AttrOf(st, table.Host(e), a) ||
          !Allowed(a, attrMask)) {
        continue;
      }
      FillEntry(st, std::string(e.Dos()), a, out[base + i], &clock);
      keep[i] = 1;
    }
  };
  unsigned threads = 1;
  if (matched.size() >= kParallelFrom) {
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  }
  if (threads == 1) {
    work(0, matched.size());
  } else {
    std::vector<std::thread> pool;
    size_t chunk = (matched.size() + threads - 1) / threads;
    try {
      for (unsigned t = 1; t < threads; ++t) {
        size_t from = std::min(matched.size(), t * chunk);
        pool.emplace_back(work, from, std::min(matched.size(), from + chunk));
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the rest is done here.
      for (size_t t = pool.size() + 1; t < threads; ++t) {
        size_t from = std::min(matched.size(), t * chunk);
        work(from, std::min(matched.size(), from + chunk));
      }
    }
    work(0, std::min(matched.size(), chunk));
    for (std::thread& t : pool) t.join();
  }
  size_t n = base;
  for (size_t i = 0; i < matched.size(); ++i) {
    if (!keep[i]) continue;
    if (n != base + i) out[n] = std::move(out[base + i]);
    ++n;
  }
  out.resize(n);
}

}  // namespace

Error Machine::FindFirst(std::string_view mask, uint8_t attrMask, Search& search,
                         DirEntry& out) const {
  search = Search{};
  Impl::Parsed p;
  if (mask.empty()) return kFileNotFound;
  if (Error e = impl_->Parse(mask, p); e != kOk) return e;
  Impl::Place place;
  if (Error e = impl_->Walk(p, place); e != kOk) return e;
  // The volume bit alone asks for the label; this machine's drives have none.
  if (attrMask == attr::kVolume) return kFileNotFound;
  char m[11];
  // A bare root or a trailing backslash names no entry: DOS finds nothing.
  if (p.last.empty() || !detail::ToFcb(p.last, true, m)) return kFileNotFound;

  std::string folder = impl_->HostOf(place);
  auto table = impl_->cache.Get(folder);
  if (!table) return kPathNotFound;
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return FromErrno(errno, kPathNotFound) == kAccessDenied ? kAccessDenied : kPathNotFound;
  struct stat st;
  if (!place.dos.empty() && (attrMask & attr::kDirectory)) {
    for (const char* special : {".", ".."}) {
      char n[11];
      detail::ToFcb(special, false, n);
      if (detail::FcbMatch(m, n) && ::fstatat(dfd, special, &st, 0) == 0) {
        search.entries.emplace_back();
        FillEntry(st, special, attr::kDirectory, search.entries.back());
      }
    }
  }
  std::vector<const NameTable::Entry*> matched;
  if (!detail::FcbHasWildcards(m)) {
    if (m[0] != '.') {
      if (const NameTable::Entry* e = table->Find(detail::FromFcb(m))) matched.push_back(e);
    }
  } else {
    for (const NameTable::Entry& e : table->entries) {
      if (e.dosLength != 0 && detail::FcbMatch(m, e.fcb)) matched.push_back(&e);
    }
  }
  StatEntries(dfd, *table, matched, attrMask, search.entries);
  ::close(dfd);
  if (search.entries.empty()) return kFileNotFound;
  out = search.entries[0];
  search.next = 1;
  return kOk;
}

Error Machine::FindNext(Search& search, DirEntry& out) const {
  if (search.next >= search.entries.size()) return kNoMoreFiles;
  out = search.entries[search.next++];
  return kOk;
}

bool Machine::PathExists(std::string_view path) const {
  Search s;
  DirEntry e;
  return FindFirst(path, attr::kAny, s, e) == kOk;
}

// --- files ---

Error Machine::DeleteFile(std::string_view path) {
  Impl::Target t;
  if (Error e = impl_->ResolveTarget(path, t); e != kOk) return e;
  if (t.name.empty()) return kAccessDenied;  // a folder
  if (!t.exists) return kFileNotFound;
  std::string host = impl_->HostOf(t);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return kAccessDenied;
  } else if (::lstat(host.c_str(), &st) != 0) {
    return kFileNotFound;
  }
  int rc = ::unlink(host.c_str());
  impl_->cache.Invalidate(impl_->HostOf(t.place));
  return rc == 0 ? kOk : FromErrno(errno, kAccessDenied);
}

Error Machine::GetAttributes(std::string_view path, uint8_t& attrOut) const {
  Impl::Target t;
  if (Error e = impl_->ResolveTarget(path, t); e != kOk) return e;
  if (!t.exists) return kFileNotFound;
  struct stat st;
  uint8_t a;
  // "C:\GIT~1\" names the folder itself: its own host name decides hidden.
  std::string_view hostName = !t.name.empty()         ? std::string_view(t.hostName)
                              : t.place.names.empty() ? std::string_view()
                                                      : std::string_view(t.place.names.back());
  if (::stat(impl_->HostOf(t).c_str(), &st) != 0 || !AttrOf(st, hostName, a)) {
    return kFileNotFound;
  }
  attrOut = a;
  return kOk;
}

Error Machine::SetAttributes(std::string_view path, uint8_t a) {
  Impl::Target t;
  if (Error e = impl_->ResolveTarget(path, t); e != kOk) return e;
  if (!t.exists) return kFileNotFound;
  if (a & (attr::kDirectory | attr::kVolume)) return kAccessDenied;
  std::string host = impl_->HostOf(t);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return kFileNotFound;
  if (!S_ISREG(st.st_mode)) return kOk;  // DOS keeps no read-only folders; nothing to map
  // Hidden, system and archive are accepted but not kept: the host has no place for them.
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (a & attr::kReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (wanted != mode && ::chmod(host.c_str(), wanted) != 0) return kAccessDenied;
  return kOk;
}

Error Machine::OpenText(std::string_view path, TextReader& reader) const {
  reader = TextReader{};
  return ReadFile(path, reader.data_);
}

Error Machine::ReadFile(std::string_view path, std::string& bytes) const {
  bytes.clear();
  Impl::Target t;
  if (Error e = impl_->ResolveTarget(path, t); e != kOk) return e;
  if (t.name.empty()) return kAccessDenied;
  if (!t.exists) return kFileNotFound;
  int fd = ::open(impl_->HostOf(t).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, kAccessDenied);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      bytes.clear();
      return kReadFault;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return kOk;
}

Error Machine::WriteTextFile(std::string_view path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  return WriteFile(path, bytes);
}

Error Machine::WriteFile(std::string_view path, std::string_view bytes) {
  return impl_->Write(path, bytes);
}

Error Machine::Impl::Write(std::string_view path, std::string_view bytes) {
  Target t;
  if (Error e = ResolveTarget(path, t); e != kOk) return e;
  if (t.name.empty()) return kAccessDenied;  // a folder
  std::string linkFolder = HostOf(t.place);
  std::string target = HostOf(t);
  mode_t mode = 0666 & ~CurrentUmask();
  bool existed = false;
  struct stat st;
  if (t.exists) {
    struct stat lst;
    if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      // Through a link the file it points at is rewritten; the link stays.
      char real[PATH_MAX];
      if (::realpath(target.c_str(), real) == nullptr) return kAccessDenied;
      target = real;
    }
    if (::stat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return kAccessDenied;
      if (!(st.st_mode & S_IWUSR)) return kAccessDenied;  // read-only: left as it was
      mode = st.st_mode & 07777;
      existed = true;
    }
  }
  std::string folder = ParentOf(target);
  std::string base = target.substr(target.rfind('/') + 1);
  // Hidden while it exists, and short enough for any host name beside it.
  std::string temp = JoinHost(folder, {"." + base.substr(0, 200) + ".XXXXXX"});
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return FromErrno(errno, kAccessDenied) == kFileNotFound ? kPathNotFound : kAccessDenied;
  auto fail = [&](Error e) {
    ::close(fd);
    ::unlink(temp.c_str());
    cache.Invalidate(folder);
    return e;
  };
  if (::fchmod(fd, mode) != 0) return fail(kAccessDenied);
  if (existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the file keeps its bits but becomes ours.
    }
  }
  if (writeFailures > 0) {
    --writeFailures;
    return fail(kWriteFault);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(kWriteFault);
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(kWriteFault);
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    cache.Invalidate(folder);
    return kWriteFault;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    cache.Invalidate(folder);
    return FromErrno(e, kAccessDenied);
  }
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // the rename itself reaches the disk too
    ::close(dfd);
  }
  cache.Invalidate(folder);
  cache.Invalidate(linkFolder);
  return kOk;
}

// --- EXEC ---

Error Machine::Exec(std::string_view program, std::string_view tail) {
  Impl& m = *impl_;
  auto done = [&](Error e) {
    m.lastExec = e;
    return e;
  };
  size_t end = program.find_last_not_of(' ');
  program = end == std::string_view::npos ? std::string_view() : program.substr(0, end + 1);
  if (program.empty()) return done(kFileNotFound);

  Impl::Target t;
  if (Error e = m.ResolveTarget(program, t); e != kOk) return done(e);
  if (t.name.empty() || !t.exists) return done(kFileNotFound);
  std::string host = m.HostOf(t);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return done(kFileNotFound);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return done(FromErrno(errno, kAccessDenied));
  char head[4] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);

  m.SyncHostCwd();  // the child starts in the current directory, whatever moved it since
  ExecRequest req;
  bool elf = n == 4 && std::memcmp(head,
                                   "\x7f"
                                   "ELF",
                                   4) == 0;
  bool script = n >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & 0111);
  req.kind = (elf || script) ? ProgramKind::kNative : ProgramKind::kDos;
  req.hostProgram = host;
  std::vector<std::string> comps = t.place.dos;
  comps.push_back(t.name);
  req.dosProgram = JoinDos(t.place.drive, comps);
  req.tail = std::string(tail);
  req.drive = m.current;
  req.dosCurrentDir = CurrentDir();
  const Impl::Drive* d = m.Find(m.current);
  req.hostCurrentDir = JoinHost(d->host, d->names);
  for (char letter : Drives()) req.mounts.emplace_back(letter, HostFolder(letter));

  if (req.kind == ProgramKind::kDos) {
    detail::DosRunFacts facts;
    m.Named(t, facts.program);
    Impl::Target cwd;
    cwd.place = Impl::Place{m.current, d->dos, d->names};
    m.Named(cwd, facts.currentDir);
    facts.tail = req.tail;
    facts.mounted = Drives();
    facts.lookup = [&m](std::string_view word, detail::NamedPath& out) {
      Impl::Target w;
      if (m.ResolveTarget(word, w) != kOk || !w.exists) return false;
      struct stat ws;
      if (::stat(m.HostOf(w).c_str(), &ws) != 0) return false;
      m.Named(w, out);
      return true;
    };
    std::string why;
    if (Error e = detail::PlanDosRun(facts, req, why); e != kOk) {
      ConsoleLine(why);
      return done(e);
    }
  }

  if (m.runner == nullptr) return done(kFileNotFound);
  Error result = kGeneralFailure;
  try {
    if (m.before) m.before();
    result = m.runner->Run(req);
  } catch (...) {
    result = kGeneralFailure;  // a runner's failure is reported as DOS would, never thrown on
  }
  try {
    if (m.after) m.after();
  } catch (...) {
  }
  return done(result);
}

Error Machine::LastExecError() const { return impl_->lastExec; }

void Machine::SetRunner(Runner* runner) { impl_->runner = runner; }

void Machine::SetExecHooks(std::function<void()> before, std::function<void()> after) {
  impl_->before = std::move(before);
  impl_->after = std::move(after);
}

void Machine::SetConsoleSink(std::function<void(const std::string&)> sink) {
  impl_->sink = std::move(sink);
}

void Machine::ConsoleLine(const std::string& line) const {
  if (impl_->sink) {
    impl_->sink(line);
  } else {
    std::cerr << line << '\n';
  }
}

void Machine::InjectWriteFailures(int count) { impl_->writeFailures = count; }

}  // namespace dos
