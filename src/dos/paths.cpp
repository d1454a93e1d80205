// Paths: the DOS text of a path read against the drive table and each
// folder's names, and host paths named back as DOS paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

namespace detail {

// A slash is added only where the text does not already end in one, so root "/" with {"tmp", "x"}
// gives "/tmp/x" and not "//tmp/x". No names give the root back unchanged.
std::string JoinHost(const std::string& root, const std::vector<std::string>& names) {
  size_t length = root.size();
  for (const std::string& n : names) length += n.size() + 1;
  std::string out;
  out.reserve(length);
  out = root;
  for (const std::string& n : names) {
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out;
}

std::string JoinHost(std::string_view root, std::string_view name) {
  const bool slash = root.empty() || root.back() != '/';
  std::string out;
  out.reserve(root.size() + slash + name.size());
  out.append(root);
  if (slash) out += '/';
  out.append(name);
  return out;
}

// A drive root keeps its backslash: no names give "C:\", while {"ANIMS", "SPIN.GL"} gives
// "C:\ANIMS\SPIN.GL" with none at the end.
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

// Works on the text alone, so links are not resolved: "/a/./b//../c" becomes "/a/c" even if b is a
// link. A ".." at the root is dropped, and a relative path is put behind the working directory, or
// behind "/" if that cannot be read.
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

}  // namespace detail

// The listed type decides where it can. Only an unknown type or a link costs a stat, which follows
// the link: a link to a folder counts as a folder, a dangling one does not.
bool Machine::Impl::IsDir(const std::string& folder, const NameTable& table,
                          const NameTable::Entry& e) const {
  if (e.type == DT_DIR) return true;
  if (e.type != DT_UNKNOWN && e.type != DT_LNK) return false;
  struct stat st;
  return ::stat(JoinHost(folder, table.Host(e)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits the text without looking at any folder. The pieces in p.dirs are views into path, so p
// must not outlive the caller's text.
Error Machine::Impl::Parse(std::string_view path, Parsed& p, size_t maxText) const {
  if (path.size() > maxText) return kPathNotFound;
  if (path.size() >= 2 && path[1] == ':') {
    p.drive = DriveLetter(path);
    if (p.drive == 0) return kPathNotFound;
    path.remove_prefix(2);
  } else {
    p.drive = current;
  }
  // Walk uses the drive it finds without a null check, so an unknown drive has to be refused here.
  if (Find(p.drive) == nullptr) return kPathNotFound;
  p.drive = detail::Upper(p.drive);
  p.absolute = !path.empty() && IsSep(path[0]);
  size_t start = 0;
  // Runs one past the end so that the end closes the last piece: "ANIMS\SPIN.GL" gives dirs
  // {ANIMS} and last "SPIN.GL", while "ANIMS\" gives the same dirs and an empty last.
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

// Moves place by one component. place.dos and place.names run in parallel, one DOS and one host
// name per level, so they grow and shrink together; a failed step leaves both as they were.
Error Machine::Impl::Step(Place& place, std::string_view comp) const {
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
  // A folder named by its own clean name, or by a name the store holds,
  // needs no listing of the folder it lies in.
  {
    struct stat st;
    std::string host;
    // The stat after StoredHost catches a stored name whose folder is gone; such a name falls
    // through to the listing below.
    if ((::stat(JoinHost(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         IsValid83(name)) ||
        (cache.StoredHost(folder, name, host) && ::stat(JoinHost(folder, host).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode))) {
      // host is still empty when the first test succeeded, as the store was then not asked. The
      // copy must come before name is moved from.
      if (host.empty()) host = name;
      place.dos.push_back(std::move(name));
      place.names.push_back(std::move(host));
      return kOk;
    }
  }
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

// Tries just two spellings, the DOS name as given and all lower case: for SPIN.GL it finds
// "SPIN.GL" or "spin.gl" but not "Spin.gl". host is set only on success.
bool Machine::Impl::FindUnlisted(const std::string& folder, const std::string& dosName,
                                 bool wantDir, std::string& host) {
  std::string lower = dosName;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& candidate : {dosName, lower}) {
    struct stat st;
    if (::stat(JoinHost(folder, candidate).c_str(), &st) == 0 &&
        (!wantDir || S_ISDIR(st.st_mode))) {
      host = candidate;
      return true;
    }
  }
  return false;
}

// A relative path starts from the current directory of its own drive, which need not be the
// current drive. For an absolute path only the drive is set, so the caller must pass a place with
// empty lists; after an error it is left partly walked.
Error Machine::Impl::Walk(const Parsed& p, Place& place) const {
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

// A missing last name is no error: the result is kOk with exists false, so a caller can create the
// file. Folders on the way must be found.
Error Machine::Impl::ResolveTarget(std::string_view path, Target& t, size_t maxText) const {
  if (path.empty()) return kFileNotFound;
  Parsed p;
  if (Error e = Parse(path, p, maxText); e != kOk) return e;
  if (Error e = Walk(p, t.place); e != kOk) return e;
  t.name.clear();
  t.hostName.clear();
  t.exists = true;
  t.type = 0;
  // The path names a folder itself, as "C:\ANIMS\" does: t.name stays empty, and HostOf then gives
  // the folder alone.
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
    // Without a table, this tells a folder that cannot be reached from one that merely gave no
    // listing.
    if (::stat(folder.c_str(), &st) != 0) return kPathNotFound;
    t.exists = FindUnlisted(folder, t.name, false, t.hostName);
    if (!t.exists) t.hostName = t.name;
    return kOk;
  }
  if (const NameTable::Entry* e = table->Find(t.name)) {
    t.hostName = table->Host(*e);
    t.type = e->type;
  } else {
    t.hostName = t.name;  // a new file is made under the name as DOS stores it
    t.exists = false;
  }
  return kOk;
}

std::string Machine::Impl::HostOf(const Target& t) const {
  std::string folder = HostOf(t.place);
  return t.name.empty() ? folder : JoinHost(folder, t.hostName);
}

// Moves the process's working directory to the current drive's folder. If that fails, the drive
// falls back to its root, which still counts as kOk when the root can be entered.
Error Machine::Impl::SyncHostCwd() {
  Drive* d = Find(current);
  if (d == nullptr) return kInvalidDrive;
  if (::chdir(JoinHost(d->host, d->names).c_str()) == 0) return kOk;
  d->dos.clear();
  d->names.clear();
  return ::chdir(d->host.c_str()) == 0 ? kOk : kPathNotFound;
}

// Expects an absolute path without "." or "..", as NormaliseHost makes it. False means that no
// drive holds it or that some component could not be named in DOS.
bool Machine::Impl::PlaceOfHost(const std::string& hostPath, Place& place, bool wantDir) const {
  size_t best = 0;
  char letter = 0;
  for (int i = 0; i < 26; ++i) {
    const Drive& d = drives[i];
    if (!d.mounted) continue;
    // The slash test keeps a drive at "/home/a" from claiming "/home/ab". Of nested drives the
    // deepest wins, and of equal ones the first letter.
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
    // i is already past the separator, so a name followed by one closing slash still counts as the
    // last.
    bool last = i >= rest.size();
    // A name that is its own clean DOS name, or one the store holds, needs
    // no listing of its folder: on the way to a folder (the current one at
    // a start) a busy /tmp or / is then neither listed nor written.
    std::string dosName = detail::Upper(comp);
    bool clean = dosName == comp && IsValid83(dosName);
    if (clean || cache.StoredName(folder, comp, dosName)) {
      struct stat st;
      const std::string path = JoinHost(folder, comp);
      // lstat accepts a last name that is a dangling link; every other component must lead to a
      // folder.
      if ((last && !wantDir) ? ::lstat(path.c_str(), &st) == 0
                             : ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        place.dos.push_back(std::move(dosName));
        place.names.push_back(comp);
        continue;
      }
    }
    auto table = cache.Get(folder);
    if (!table) {
      std::string dosName = detail::Upper(comp), host;
      // FindUnlisted may hit another file: for "spin.gl" it tries "SPIN.GL" first. Only the very
      // spelling asked for is accepted.
      if (!IsValid83(dosName) || !FindUnlisted(folder, dosName, !last || wantDir, host) ||
          host != comp) {
        return false;
      }
      place.dos.push_back(std::move(dosName));
      place.names.push_back(std::move(host));
      continue;
    }
    const NameTable::Entry* found = nullptr;
    // Compares host names exactly, case included; the table's Find looks up DOS names and would
    // not do here.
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

// --- paths ---

Error Machine::Resolve(std::string_view path, Resolved& out) const {
  Impl::Target t;
  Error e = impl_->ResolveTarget(path, t);
  if (e != kOk) return e;
  out.drive = t.place.drive;
  // Must come before t.name is moved out below, since HostOf reads an empty name as the folder
  // itself.
  out.host = impl_->HostOf(t);
  out.components = std::move(t.place.dos);
  if (!t.name.empty()) out.components.push_back(std::move(t.name));
  out.exists = t.exists;
  out.type = t.type;
  return kOk;
}

void Machine::HoldLooks() { impl_->cache.Hold(); }
void Machine::ReleaseLooks() { impl_->cache.Release(); }

std::string Machine::DosPathOf(const std::string& hostPath) const {
  Impl::Place place;
  if (!impl_->PlaceOfHost(NormaliseHost(hostPath), place, false)) return "";
  return JoinDos(place.drive, place.dos);
}

}  // namespace dos
