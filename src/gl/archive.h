// The .GL archive: a directory of named members followed by their data.
//
//   u16 LE   directory size in bytes (a multiple of 17, the end entry included)
//   17-byte entries: u32 LE offset of the member, 13-byte NUL-padded name
//   an end entry whose offset is 0
//   each member at its offset: u32 LE length, then that many bytes
//
// Archives come from anywhere, so the reader follows no offset or length that
// leaves the file and answers a one-line reason instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

constexpr size_t kEntrySize = 17;
constexpr size_t kNameSize = 13;  // 8.3 name, NUL-padded; at most 12 characters used

struct Member {
  std::string name;
  uint32_t offset = 0;  // of the member's length word
  std::string data;
};

struct Archive {
  std::vector<Member> members;  // in directory order
};

// Parses an archive. Answers "" on success, else the reason in one line
// ("directory size 20 is not a multiple of 17").
std::string ReadArchive(std::string_view bytes, Archive& out);

// Builds an archive from members (name, data), in the given order. Answers ""
// on success, else why the members cannot form an archive.
std::string WriteArchive(const std::vector<Member>& members, std::string& out);

// Whether a member name ends in the extension (".TXT"), ignoring case.
bool HasExtension(std::string_view name, std::string_view ext);

}  // namespace gl
