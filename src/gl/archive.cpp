/*
 * Parses and builds archives held in memory, and looks up a script's files by name. ReadArchive
 * turns the size word into one or more candidate layouts and passes each to Read, which checks an
 * entry before it copies the data; the first layout that holds wins. WriteArchive grows directory
 * and data side by side, then joins them. Library::Find goes through the parsed members before the
 * folder. Reader and writer answer "" for success, while Find answers "" when it has nothing.
 */
#include "gl/archive.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace gl {
namespace {

// The casts through uint8_t keep bytes from 0x80 up from sign-extending. There is no bounds check,
// so the caller must know that at + 1 lies inside `b`.
uint32_t U16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One way of reading the directory: entry size, width of the offset field,
// and where the directory ends.
struct Reading {
  size_t entrySize;
  size_t offsetBytes;
  size_t dirEnd;
};

struct Outcome {
  Archive archive;
  size_t named = 0;    // entries that are not unused slots
  std::string reason;  // why the reading failed as a whole
};

// Tries one layout. A bad entry becomes a warning, and the first such message is also kept as the
// reason in case no entry turns out good.
Outcome Read(std::string_view bytes, const Reading& r) {
  Outcome o;
  if (r.dirEnd > bytes.size()) {
    o.reason = "directory of " + std::to_string(r.dirEnd) +
               " bytes runs past the end of the file (" + std::to_string(bytes.size()) + " bytes)";
    return o;
  }
  size_t index = 0;
  // Entries start behind the 2-byte size word. The loop stops when less than a whole entry is
  // left, so the reads below stay within dirEnd, already checked against the file.
  for (size_t at = 2; at + r.entrySize <= r.dirEnd; at += r.entrySize) {
    ++index;
    uint32_t offset = r.offsetBytes == 4 ? U32(bytes, at) : U16(bytes, at);
    std::string_view raw = bytes.substr(at + r.offsetBytes, kNameSize);
    if (offset == 0 || raw[0] == '\0') continue;  // an unused slot
    ++o.named;
    // With no NUL, find gives npos and the name keeps all 13 bytes, which the size check below
    // refuses.
    std::string name(raw.substr(0, raw.find('\0')));
    std::string bad;
    bool printable = true;
    // The range starts above 0x20, so a space in a name is refused as well.
    for (unsigned char c : name) printable = printable && c > 0x20 && c < 0x7F;
    // 64-bit sums: offset + 4 + length must not wrap around.
    uint64_t begin = offset;
    if (name.size() >= kNameSize) {
      bad = "entry " + std::to_string(index) + " has no NUL-ended name";
    } else if (!printable) {
      bad = "entry " + std::to_string(index) + " has a name with unprintable bytes";
    } else if (begin < r.dirEnd || begin + 4 > bytes.size()) {
      // This branch has to come before the next one: it makes sure the four length bytes are in
      // the file before they are read.
      bad = name + ": offset " + std::to_string(offset) + " lies outside the data (" +
            std::to_string(r.dirEnd) + ".." + std::to_string(bytes.size()) + ")";
    } else if (uint32_t length = U32(bytes, offset); begin + 4 + length > bytes.size()) {
      bad = name + ": length " + std::to_string(length) + " runs past the end of the file";
    } else {
      o.archive.members.push_back({name, offset, std::string(bytes.substr(offset + 4, length))});
      continue;
    }
    o.archive.warnings.push_back(bad + "; skipped");
    if (o.reason.empty()) o.reason = bad;
  }
  // One good member is enough for success. A directory of unused slots leaves named at 0 and
  // passes as an empty archive.
  if (o.archive.members.empty() && o.named > 0) return o;  // o.reason says why
  o.reason.clear();
  return o;
}

}  // namespace

bool HasExtension(std::string_view name, std::string_view ext) {
  return name.size() >= ext.size() && SameName(name.substr(name.size() - ext.size()), ext);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string ReadArchive(std::string_view bytes, Archive& out) {
  out = Archive{};
  if (bytes.size() < 2) return "too short to hold a directory";
  const size_t c = U16(bytes, 0);
  if (c < kEntrySize) return "directory size " + std::to_string(c) + " holds no entry";
  // Several layouts can fit one value: 255 divides by both 17 and 15. The 17-byte layouts are
  // pushed first, so they win when both hold.
  std::vector<Reading> readings;
  if (c % 17 == 0) readings.push_back({17, 4, 2 + c});
  if (c % 17 == 2) readings.push_back({17, 4, c});
  if (c % 15 == 0) readings.push_back({15, 2, 2 + c});
  if (c % 15 == 2) readings.push_back({15, 2, c});
  if (readings.empty()) return "directory size " + std::to_string(c) + " fits no entry size";
  std::string first;
  for (const Reading& r : readings) {
    Outcome o = Read(bytes, r);
    if (o.reason.empty()) {
      out = std::move(o.archive);
      return "";
    }
    // When all layouts fail, the reason of the first one tried is reported.
    if (first.empty()) first = o.reason;
  }
  return first;  // no half-read archive beside a refusal
}

std::string WriteArchive(const std::vector<Member>& members, std::string& out) {
  out.clear();
  // One slot more than there are members, for the zeroed end entry. Two members give 51, so their
  // data starts at 53.
  size_t dirSize = (members.size() + 1) * kEntrySize;
  // 3855 slots make exactly 65535, so 3854 members still fit.
  if (dirSize > 0xFFFF) return "too many members for a 16-bit directory size";
  uint64_t offset = 2 + dirSize;
  std::string dir, data;
  dir += static_cast<char>(dirSize & 0xFF);
  dir += static_cast<char>(dirSize >> 8);
  for (const Member& m : members) {
    // A 13-character name would leave no room for the NUL that Read demands.
    if (m.name.empty() || m.name.size() >= kNameSize) return "bad member name \"" + m.name + "\"";
    if (offset + 4 + m.data.size() > 0xFFFFFFFFu) return "archive larger than 4 GB";
    PutU32(dir, static_cast<uint32_t>(offset));
    std::string name = m.name;
    name.resize(kNameSize, '\0');
    dir += name;
    PutU32(data, static_cast<uint32_t>(m.data.size()));
    data += m.data;
    offset += 4 + m.data.size();
  }
  dir.append(kEntrySize, '\0');
  out = dir + data;
  return "";
}

namespace {

// A loose member is a picture or a script: a few hundred kilobytes at most.
constexpr uintmax_t kMaxLooseFile = 16u << 20;

}  // namespace

std::string Library::Find(std::string_view name, std::string_view defaultExt,
                          std::string& data) const {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A script may name a file with a drive or folder; only the name counts.
  if (size_t cut = name.find_last_of("\\/:"); cut != std::string_view::npos)
    name.remove_prefix(cut + 1);
  // A name that is only a folder, such as "C:\ANIMS\", also ends up empty here.
  if (name.empty()) return "";
  std::string want(name);
  if (want.find('.') == std::string::npos) want += defaultExt;
  // The first match in directory order wins, and `data` is written only on a match.
  for (const Member& m : archive_.members) {
    if (SameName(m.name, want)) {
      data = m.data;
      return m.name;
    }
  }
  if (folder_.empty()) return "";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    std::string file = entry.path().filename().string();
    if (!SameName(file, want) || !entry.is_regular_file(ec)) continue;
    if (entry.file_size(ec) > kMaxLooseFile || ec) return "";
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit on `bytes`, not on `in`, so it still counts as found, with
    // empty data.
    if (!in) return "";
    data = bytes.str();
    return file;
  }
  return "";
}

}  // namespace gl
