// File operations: delete, attributes, reading, and the atomic rewrite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dos/leftovers.h"
#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

namespace detail {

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

}  // namespace detail

namespace {

mode_t CurrentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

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

Error Machine::DeleteListed(std::string_view path, const DirEntry& listed) {
  Impl::Target t;
  if (Error e = impl_->ResolveTarget(path, t); e != kOk) return e;
  std::string_view host = listed.hostName.view();
  if (t.name.empty() || host == "." || host == "..") return kAccessDenied;
  if (t.name != listed.name || host.empty() || host.find('/') != std::string_view::npos) {
    return kFileNotFound;  // not what the path names
  }
  // Looked at and unlinked relative to one handle on the folder, so both
  // steps see the same folder whatever happens to the path meanwhile.
  std::string folder = impl_->HostOf(t.place);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return FromErrno(errno, kPathNotFound) == kAccessDenied ? kAccessDenied : kPathNotFound;
  const char* name = listed.hostName.c_str();
  struct stat st;
  Error result;
  if (::fstatat(dfd, name, &st, 0) != 0 || st.st_dev != listed.dev || st.st_ino != listed.ino) {
    result = kFileNotFound;  // gone, or the host name is another file by now
  } else if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    result = kAccessDenied;
  } else {
    result = ::unlinkat(dfd, name, 0) == 0 ? kOk : FromErrno(errno, kAccessDenied);
  }
  ::close(dfd);
  impl_->cache.Invalidate(folder);
  return result;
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

namespace {

// Whether the regular file `path` (of `st`) holds exactly `bytes`: a
// rewrite with what a file already holds (FDK.BAT at rest, rewritten at rest
// at every start) then costs a read, not a new file, its sync, a rename and
// the folder's sync. Our own writes reached the disk when they were made;
// pages another writer left unwritten are sent on their way, but without
// fsync's journal commit and cache flush, which on a busy disk would hold
// the shell's first screen for as long as other processes' writes take.
bool SameBytes(const std::string& path, const struct stat& st, std::string_view bytes) {
  if (static_cast<uint64_t>(st.st_size) != bytes.size() || bytes.size() > (1u << 20)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string held(bytes.size() + 1, '\0');
  size_t got = 0;
  for (;;) {
    ssize_t n = ::read(fd, held.data() + got, held.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got == held.size()) break;
  }
  bool same = got == bytes.size() && std::string_view(held.data(), got) == bytes &&
              ::sync_file_range(fd, 0, 0,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                    SYNC_FILE_RANGE_WAIT_AFTER) == 0;
  ::close(fd);
  return same;
}

}  // namespace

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
      if (SameBytes(target, st, bytes)) return kOk;
    }
  }
  std::string folder = ParentOf(target);
  std::string base = target.substr(target.rfind('/') + 1);
  // Hidden while it exists, and short enough for any host name beside it.
  // The name says which process writes it, so that what a killed rewrite
  // left behind can be told from one in progress, and goes now.
  std::string prefix = "." + base.substr(0, 150) + "~";
  RemoveLeftovers(folder, prefix);
  std::string temp = JoinHost(folder, OwnedTempPrefix(prefix) + "XXXXXX");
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
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) return fail(kWriteFault);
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

}  // namespace dos
