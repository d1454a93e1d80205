// The drive table and the current drive and directories.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

// Keeps up to 26 drives, each tying a letter to a real host folder and to a current directory held
// twice, as DOS names and as host names. Directory changes are resolved through the shared Impl,
// whose name cache reads from the alias store, so a store must be set on the cache before names
// are looked up. Once the current drive or its directory changes, the process's own working
// directory is moved to match. A drive must be mounted before it can be made current or entered.
Machine::Machine() : Machine(WithoutStore{}) {
  impl_->store = detail::AliasStore::InMemory();
  impl_->cache.SetStore(impl_->store.get());
}

// A store only once one is chosen.
Machine::Machine(WithoutStore) : impl_(std::make_unique<Impl>()) {}

// A store that cannot be opened changes nothing: the machine goes on with the one it had.
bool Machine::UseAliasStore(const std::string& file) {
  auto store = detail::AliasStore::Open(file);
  if (!store) return false;
  // Replaced before the old store is destroyed by the move below, since the cache holds a pointer
  // to it.
  impl_->cache = detail::NameCache();  // names read under the old store are read again
  impl_->store = std::move(store);
  impl_->cache.SetStore(impl_->store.get());
  return true;
}
Machine::~Machine() = default;

// The tables of a few large folders (a PATH folder such as /usr/bin takes
// some 60 kB) read back cost less than listing them again.
std::string Machine::SaveNames() const { return impl_->cache.Save(512 * 1024); }
void Machine::RestoreNames(std::string_view saved) { impl_->cache.Restore(saved); }

std::unique_ptr<Machine> Machine::FromEnvironment(std::ostream& err, bool fromHostCwd) {
  char buf[PATH_MAX];
  // Read before any mount: mounting C: makes it current and moves the process to the host's root,
  // which would lose the starting folder.
  std::string cwd = !fromHostCwd ? "" : ::getcwd(buf, sizeof buf) ? buf : "/";
  std::unique_ptr<Machine> m(new Machine(WithoutStore{}));
  // The per-user store, opened at the first folder listed: fdk started
  // again after a program mostly lists none. Without a usable store the
  // names hold for this process alone.
  std::string file = detail::AliasStore::DefaultFile();
  m->impl_->store =
      file.empty() ? detail::AliasStore::InMemory() : detail::AliasStore::Deferred(file);
  m->impl_->cache.SetStore(m->impl_->store.get());
  m->Mount('C', "/");
  std::vector<char> seen;
  if (const char* env = std::getenv("FDK_DRIVES")) {
    std::string_view all(env);
    size_t start = 0;
    // The bound is inclusive, so a trailing comma gives one more, empty entry: "D=/a," has size 5,
    // the second pass starts at 5 and is skipped. Without that comma start becomes 5 against size
    // 4 and the loop ends.
    while (start <= all.size()) {
      size_t comma = all.find(',', start);
      if (comma == std::string_view::npos) comma = all.size();
      std::string entry(all.substr(start, comma - start));
      start = comma + 1;
      size_t b = entry.find_first_not_of(' ');
      if (b == std::string::npos) continue;  // an empty entry ("D=/a,,E=/b") says nothing
      entry = entry.substr(b, entry.find_last_not_of(' ') - b + 1);
      // An entry shorter than two characters gets letter 0, which fails the range test before
      // entry[1] is read.
      char letter = entry.size() >= 2 ? detail::Upper(entry[0]) : 0;
      if (letter < 'A' || letter > 'Z' || entry[1] != '=' || entry.size() == 2) {
        err << "FDK_DRIVES: left out \"" << entry << "\": not of the form LETTER=FOLDER\n";
        continue;
      }
      // Every host path has its DOS name on C:, and the alias store, FDK.BAT
      // and FLIKDECK.CNF count on it: C: stays the host's root.
      if (letter == 'C') {
        err << "FDK_DRIVES: left out \"" << entry << "\": C: is always the host's /\n";
        continue;
      }
      // Only letters that were mounted are in `seen`, so after a failed "E=/missing" a later
      // "E=/b" still counts.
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
  if (cwd.empty() || m->SetCurrentFromHost(cwd) != kOk) m->SetCurrentDrive('C');
  return m;
}

// --- drives ---

Error Machine::Mount(char letter, const std::string& hostFolder) {
  letter = detail::Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  char real[PATH_MAX];
  struct stat st;
  // The resolved path is absolute, so it keeps its meaning when the process changes directory
  // later.
  if (::realpath(hostFolder.c_str(), real) == nullptr || ::stat(real, &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return kPathNotFound;
  }
  Impl::Drive& d = impl_->drives[letter - 'A'];
  // Mounting a letter again replaces its folder and puts its current directory back to the root.
  d = Impl::Drive{true, real, {}, {}};
  // 0 means no drive is current yet; the first one mounted becomes it.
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

// Any failure to resolve is reported as path not found, even where resolving says file not found,
// as for an empty path.
Error Machine::ChDir(std::string_view path) {
  Impl::Target t;
  Error e = impl_->ResolveTarget(path, t);
  if (e != kOk) return kPathNotFound;
  // Resolving stops at the folder holding the last component; Step enters that one and refuses a
  // file. An empty name means the path already led to a folder.
  if (!t.name.empty()) {
    if (!t.exists) return kPathNotFound;
    if (Error s = impl_->Step(t.place, t.name); s != kOk) return s;
  }
  Impl::Drive* d = impl_->Find(t.place.drive);
  std::vector<std::string> oldDos = d->dos, oldNames = d->names;
  d->dos = t.place.dos;
  d->names = t.place.names;
  // For another drive only the record changes: "D:\SUB" with C: current leaves the process where
  // it is.
  if (t.place.drive == impl_->current && ::chdir(JoinHost(d->host, d->names).c_str()) != 0) {
    d->dos = std::move(oldDos);  // a folder we may not enter stays unentered
    d->names = std::move(oldNames);
    return kPathNotFound;
  }
  return kOk;
}

// The directory goes first, so a bad path leaves the current drive alone.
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

std::vector<Machine::DirState> Machine::CurrentDirs() const {
  std::vector<DirState> out;
  for (int i = 0; i < 26; ++i) {
    const Impl::Drive& d = impl_->drives[i];
    if (d.mounted) out.push_back({static_cast<char>('A' + i), d.dos, d.names});
  }
  return out;
}

// Entries that no longer fit are skipped one by one, leaving those drives where they are. The
// current drive's letter is not changed.
void Machine::RestoreDirs(const std::vector<DirState>& dirs) {
  for (const DirState& s : dirs) {
    Impl::Drive* d = impl_->Find(s.drive);
    if (d == nullptr || s.dos.size() != s.host.size() || s.dos.size() > kMaxDepth) continue;
    bool clean = true;
    for (size_t i = 0; i < s.dos.size() && clean; ++i) {
      // Each host name must be a single component: ".." or a '/' could lead out of the drive's
      // folder, and a NUL would cut the path short.
      clean = IsValid83(s.dos[i]) && !s.host[i].empty() && s.host[i] != "." && s.host[i] != ".." &&
              s.host[i].find('/') == std::string::npos && s.host[i].find('\0') == std::string::npos;
    }
    struct stat st;
    if (!clean || ::stat(JoinHost(d->host, s.host).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    d->dos = s.dos;
    d->names = s.host;
  }
  impl_->SyncHostCwd();
}

}  // namespace dos
