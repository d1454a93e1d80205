#include "batch/lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace batch {
namespace {

constexpr char kCtrlZ = 0x1A;
// What one read of the file takes in: a few hundred lines of a batch file.
constexpr size_t kChunk = 16384;
int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         Ns(a.st_mtim) == Ns(b.st_mtim) && Ns(a.st_ctim) == Ns(b.st_ctim);
}

bool Racy(const struct stat& st, int64_t window) {
  if (window <= 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t newest = std::max(Ns(st.st_mtim), Ns(st.st_ctim));
  return Ns(now) - newest < window;
}

// Reads one line from bytes handed in piece by piece.
class Scanner {
 public:
  Scanner(LineRead& line, size_t offset) : line_(line), offset_(offset) { line_ = LineRead{}; }

  // Bytes that start at file offset `pos`; true once the line has ended.
  bool Feed(const char* p, size_t n, size_t pos) {
    for (size_t i = 0; i < n; ++i) {
      char c = p[i];
      size_t at = pos + i;
      if (afterCr_) {  // an LF right behind a CR belongs to the same line end
        line_.next = at + (c == '\n' ? 1 : 0);
        return true;
      }
      if (c == kCtrlZ) {
        line_.found = at > offset_;
        line_.next = at;
        return true;
      }
      if (c == '\r') {
        line_.found = afterCr_ = true;
        continue;
      }
      if (c == '\n') {
        line_.found = true;
        line_.next = at + 1;
        return true;
      }
      if (line_.text.size() < kMaxLine) line_.text += c;
      ++line_.length;
    }
    return false;
  }
  // The end of the file at `pos`: it ends the line too.
  void End(size_t pos) {
    line_.found = afterCr_ || pos > offset_;
    line_.next = pos;
  }

 private:
  LineRead& line_;
  size_t offset_;
  bool afterCr_ = false;
};

}  // namespace

LineRead ReadLineAt(std::string_view bytes, size_t offset) {
  LineRead r;
  if (offset >= bytes.size()) {
    r.next = bytes.size();
    return r;
  }
  Scanner s(r, offset);
  if (!s.Feed(bytes.data() + offset, bytes.size() - offset, offset)) s.End(bytes.size());
  return r;
}

bool LineSource::FromKept(size_t offset, LineRead& line) const {
  if (offset < chunkAt_ || offset > chunkAt_ + chunk_.size()) return false;
  Scanner s(line, offset);
  size_t from = offset - chunkAt_;
  if (s.Feed(chunk_.data() + from, chunk_.size() - from, offset)) return true;
  if (!chunkToEnd_) return false;
  s.End(chunkAt_ + chunk_.size());
  return true;
}

bool LineSource::Read(size_t offset, LineRead& line) {
  // Between two looks only the batch's own commands ran, and none of them
  // writes the file: the kept bytes are the file's.
  if (kept_ && !mustLook_ && FromKept(offset, line)) return true;
  struct stat st;
  if (::stat(host_.c_str(), &st) != 0) return false;
  mustLook_ = false;
  if (kept_ && SameFile(st, seen_) && FromKept(offset, line)) return true;
  kept_ = false;
  int fd = ::open(host_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ++reads_;
  bool ok = ::fstat(fd, &st) == 0;
  chunk_.resize(kChunk);
  ssize_t n = ok ? ::pread(fd, chunk_.data(), kChunk, static_cast<off_t>(offset)) : -1;
  if (n < 0) {
    ::close(fd);
    return false;
  }
  chunk_.resize(static_cast<size_t>(n));
  chunkAt_ = offset;
  chunkToEnd_ = static_cast<size_t>(n) < kChunk;
  Scanner s(line, offset);
  size_t pos = offset + static_cast<size_t>(n);
  bool ended = s.Feed(chunk_.data(), chunk_.size(), offset);
  // However long the line, no more of it is held than its start.
  char more[kChunk];
  while (!ended && !chunkToEnd_) {
    ssize_t m = ::pread(fd, more, sizeof more, static_cast<off_t>(pos));
    if (m < 0) {
      ::close(fd);
      return false;
    }
    if (m == 0) break;
    ended = s.Feed(more, static_cast<size_t>(m), pos);
    pos += static_cast<size_t>(m);
  }
  ::close(fd);
  if (!ended) {
    s.End(pos);
    if (n == 0 && static_cast<size_t>(st.st_size) < offset)
      line.next = static_cast<size_t>(st.st_size);  // an offset behind the end
  }
  seen_ = st;
  kept_ = !Racy(st, racyNs_);
  return true;
}

}  // namespace batch
