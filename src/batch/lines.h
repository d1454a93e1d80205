// Lines of a batch file, read as COMMAND.COM reads them: from a byte offset
// up to CR (an LF behind it belongs to the same line end) or a lone LF;
// Ctrl-Z ends the file, and the text before it on the same line still counts.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace batch {

// The longest line that runs. COMMAND.COM ran 127 characters, but here a
// drive is a host folder and the shell composes lines from host paths of any
// depth ("GRASPRT " + a 255-character directory + "\" + a name), so a line
// runs whole up to this length. A longer line is read to its end and not run.
constexpr size_t kMaxLine = 300;

// One line read from a batch file at an offset.
struct LineRead {
  bool found = false;  // false: the end of the file (or Ctrl-Z) came first
  std::string text;    // the line without its end, at most kMaxLine characters
  size_t length = 0;   // the whole line's length, however long
  size_t next = 0;     // offset of the next line
  bool TooLong() const { return length > kMaxLine; }
};

LineRead ReadLineAt(std::string_view bytes, size_t offset);

// Reads the lines of one host file, each from the file as it stands on disk.
// What was read last is kept, and lines come from it until Forget says that
// something other than the batch's own commands ran (a program): the next
// line then looks at the file, and the kept bytes still serve when one stat
// shows the same file (device, inode, size, and modification and change
// times to the nanosecond), and the file was not changed so shortly before
// it was read that a later write could carry the same times. As on DOS, a
// batch file changes between two lines only through a program it ran;
// whatever runs in this process and writes the file must call Forget too.
class LineSource {
 public:
  // A file changed less than this before it was read may be changed again
  // within the same tick of the file system's clock (at most 10 ms), which
  // leaves its times as they were: what was read from it is not kept.
  static constexpr int64_t kRacyNs = 100'000'000;

  explicit LineSource(std::string hostPath = {}, int64_t racyNs = kRacyNs)
      : host_(std::move(hostPath)), racyNs_(racyNs) {}

  const std::string& Host() const { return host_; }
  // The line at `offset`; false when the file cannot be read.
  bool Read(size_t offset, LineRead& line);
  // A program ran and may have rewritten the file: the next line looks.
  void Forget() { mustLook_ = true; }
  // How many times the file itself was read, for tests.
  size_t Reads() const { return reads_; }

 private:
  bool FromKept(size_t offset, LineRead& line) const;

  std::string host_;
  int64_t racyNs_;
  bool kept_ = false;
  bool mustLook_ = false;
  struct stat seen_ {};
  std::string chunk_;  // the bytes from chunkAt_ on, as last read
  size_t chunkAt_ = 0;
  bool chunkToEnd_ = false;  // chunk_ reaches the end of the file
  size_t reads_ = 0;
};

}  // namespace batch
