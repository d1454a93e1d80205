// The .GL archive: a directory of named members followed by their data.
//
//   u16 LE   directory size in bytes
//   entries: u32 LE offset of the member, 13-byte NUL-padded 8.3 name
//   each member at its offset: u32 LE length, then that many bytes
//
// Writers disagree on what the size word counts: some count the entries only,
// others the word too. 17 never divides both readings of one value, so the
// remainder decides (0: entries only, 2: word included). A few archives are
// read with 15-byte entries (u16 offsets); those are tried when neither
// 17-byte reading fits. No end entry is required; entries with offset 0 or
// no name are unused slots.
//
// Archives come from anywhere, so the reader follows no offset or length that
// leaves the file. An entry that points outside is skipped with a warning; an
// archive none of whose entries holds is refused with a one-line reason.
#pragma once

#include <cstdint>
#include <filesystem>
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
  std::vector<Member> members;        // in directory order
  std::vector<std::string> warnings;  // entries skipped, one line each
};

// Parses an archive. Answers "" on success, else the reason in one line
// ("directory size 20 fits no entry size").
std::string ReadArchive(std::string_view bytes, Archive& out);

// Builds an archive from members (name, data), in the given order, with an
// end entry and the size word counting the entries only. Answers "" on
// success, else why the members cannot form an archive.
std::string WriteArchive(const std::vector<Member>& members, std::string& out);

// Whether a member name ends in the extension (".TXT"), ignoring case.
bool HasExtension(std::string_view name, std::string_view ext);
// DOS names compare without regard to case.
bool SameName(std::string_view a, std::string_view b);

// Where a script's files are found: first in the archive, then as loose
// files in the folder beside it (case-insensitively, as DOS would).
class Library {
 public:
  Library() = default;
  Library(Archive archive, std::filesystem::path folder)
      : archive_(std::move(archive)), folder_(std::move(folder)) {}

  // Finds `name`; when it has no extension, `defaultExt` (".PIC") is added.
  // Answers the member's name as found, or "" when there is none.
  std::string Find(std::string_view name, std::string_view defaultExt, std::string& data) const;
  const Archive& archive() const { return archive_; }

 private:
  Archive archive_;
  std::filesystem::path folder_;  // empty: no loose files
};

}  // namespace gl
