#include "gl/archive.h"

#include <cctype>

namespace gl {
namespace {

uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool HasExtension(std::string_view name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  std::string_view tail = name.substr(name.size() - ext.size());
  for (size_t i = 0; i < ext.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(tail[i])) !=
        std::toupper(static_cast<unsigned char>(ext[i])))
      return false;
  }
  return true;
}

namespace {

std::string ReadMembers(std::string_view bytes, Archive& out) {
  if (bytes.size() < 2) return "too short to hold a directory";
  size_t dirSize = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
  if (dirSize == 0 || dirSize % kEntrySize != 0)
    return "directory size " + std::to_string(dirSize) + " is not a multiple of 17";
  if (2 + dirSize > bytes.size())
    return "directory of " + std::to_string(dirSize) + " bytes runs past the end of the file (" +
           std::to_string(bytes.size()) + " bytes)";
  const size_t dataStart = 2 + dirSize;
  bool ended = false;
  for (size_t at = 2; at < dataStart; at += kEntrySize) {
    uint32_t offset = U32(bytes, at);
    if (offset == 0) {
      ended = true;
      break;
    }
    std::string_view raw = bytes.substr(at + 4, kNameSize);
    std::string name(raw.substr(0, raw.find('\0')));
    size_t index = out.members.size() + 1;
    if (name.empty() || name.size() >= kNameSize)
      return "entry " + std::to_string(index) + " has no NUL-ended name";
    for (unsigned char c : name) {
      if (c <= 0x20 || c >= 0x7F)
        return "entry " + std::to_string(index) + " has a name with unprintable bytes";
    }
    // 64-bit sums: offset + 4 + length must not wrap around.
    uint64_t begin = offset;
    if (begin < dataStart || begin + 4 > bytes.size())
      return name + ": offset " + std::to_string(offset) + " lies outside the data (" +
             std::to_string(dataStart) + ".." + std::to_string(bytes.size()) + ")";
    uint32_t length = U32(bytes, offset);
    if (begin + 4 + length > bytes.size())
      return name + ": length " + std::to_string(length) + " runs past the end of the file";
    out.members.push_back({name, offset, std::string(bytes.substr(offset + 4, length))});
  }
  if (!ended) return "the directory has no end entry";
  return "";
}

}  // namespace

std::string ReadArchive(std::string_view bytes, Archive& out) {
  out.members.clear();
  std::string reason = ReadMembers(bytes, out);
  if (!reason.empty()) out.members.clear();  // no half-read archive beside a refusal
  return reason;
}

std::string WriteArchive(const std::vector<Member>& members, std::string& out) {
  out.clear();
  size_t dirSize = (members.size() + 1) * kEntrySize;
  if (dirSize > 0xFFFF) return "too many members for a 16-bit directory size";
  uint64_t offset = 2 + dirSize;
  std::string dir, data;
  dir += static_cast<char>(dirSize & 0xFF);
  dir += static_cast<char>(dirSize >> 8);
  for (const Member& m : members) {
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

}  // namespace gl
