#include "dos/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace dos {
namespace {

constexpr char kSep = '~';  // never part of a host name, so the fields split cleanly
constexpr size_t kRandomChars = 6;

const std::string& HostName() {
  static const std::string name = [] {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::string("host");
    std::string out;
    for (const char* p = buf; *p && out.size() < 64; ++p) {
      char c = *p;
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-';
      out += keep ? c : '-';
    }
    return out;
  }();
  return name;
}

// Whether a process of that id runs (or is there, as a zombie or another
// user's: either way it is not known to be gone).
bool Runs(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// The pid of a name of ours from this host, or 0 when the name is not one.
pid_t OwnPid(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  const std::string& host = HostName();
  if (rest.size() < host.size() + 1 || rest.substr(0, host.size()) != host ||
      rest[host.size()] != kSep) {
    return 0;
  }
  rest.remove_prefix(host.size() + 1);
  size_t sep = rest.find(kSep);
  if (sep == 0 || sep == std::string_view::npos || rest.size() - sep - 1 != kRandomChars ||
      sep > 9) {
    return 0;
  }
  pid_t pid = 0;
  for (char c : rest.substr(0, sep)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Calls `f` for every entry of an open folder but . and ..; false when the
// folder cannot be read.
template <typename F>
bool EachEntry(int fd, F f) {
  int copy = dup(fd);
  if (copy < 0) return false;
  DIR* d = fdopendir(copy);
  if (d == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(d);  // the copy shares its offset with `fd`, which may have been read before
  bool ok = true;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") ok = f(n) && ok;
  }
  closedir(d);
  return ok;
}

// Whether a folder holds only what a run of ours makes: our own files, links
// (never followed) and folders of the same, a few levels deep at most.
bool OnlyOurs(int fd, int depth) {
  return depth < 4 && EachEntry(fd, [&](const std::string& n) {
           struct stat st;
           if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid())
             return false;
           if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
           if (!S_ISDIR(st.st_mode)) return false;
           int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
           if (sub < 0) return false;
           bool ok = OnlyOurs(sub, depth + 1);
           close(sub);
           return ok;
         });
}

void RemoveContents(int fd) {
  EachEntry(fd, [&](const std::string& n) {
    int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      RemoveContents(sub);
      close(sub);
      unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(fd, n.c_str(), 0);
    }
    return true;
  });
}

// A leftover folder goes with what it holds, but only when all of that is ours.
bool RemoveFolder(int dirFd, const char* name) {
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ours = OnlyOurs(fd, 0);
  if (ours) RemoveContents(fd);
  close(fd);
  return ours && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

std::string OwnedTempPrefix(std::string_view prefix) {
  return std::string(prefix) + HostName() + kSep + std::to_string(getpid()) + kSep;
}

int RemoveLeftovers(const std::string& folder, std::string_view prefix, bool folders,
                    int minAgeSeconds) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return 0;
  }
  const time_t now = time(nullptr);
  int removed = 0;
  while (dirent* e = readdir(d)) {
    pid_t pid = OwnPid(e->d_name, prefix);
    if (pid <= 0 || Runs(pid)) continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid()) continue;
    if (now - st.st_mtime <= minAgeSeconds) continue;  // it may be a moment old yet
    if (S_ISREG(st.st_mode)) {
      removed += unlinkat(fd, e->d_name, 0) == 0;
    } else if (S_ISDIR(st.st_mode) && folders) {
      removed += RemoveFolder(fd, e->d_name);
    }
  }
  closedir(d);
  return removed;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace dos
