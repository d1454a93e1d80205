// The pick list with tagging: directory entries filled from a text of masks,
// shown in 4 columns of 15 characters and 12 rows inside a window from
// (10, 5) to (71, 20), with a detail line of the highlighted entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "kit/context.h"

namespace kit {

struct ListEntry {
  dos::DirEntry entry;
  bool tagged = false;
  bool IsDirectory() const { return entry.attr == dos::attr::kDirectory; }
};

class FileList {
 public:
  enum class End { kNone, kAccepted, kEscaped, kClosed };
  using Order = std::function<bool(const dos::DirEntry&, const dos::DirEntry&)>;

  FileList(Context& ctx, dos::Machine& machine);

  void SetTitle(std::string title) { title_ = std::move(title); }
  // Fills from masks separated by blanks: first the plain directories (attr
  // exactly 0x10, "." skipped), then the files matched with 0x27. Sets the
  // list directory when the masks hold neither ':' nor '\'.
  void Fill(std::string_view masks, uint8_t attrMask);
  // Name part, then extension, on byte values, unless another order is set.
  void SetOrder(Order order) { order_ = std::move(order); }
  void Sort();

  // Runs the list modally until it ends; saves and restores the current
  // directory around the run.
  void Run();

  End HowEnded() const { return end_; }
  bool Escaped() const { return end_ == End::kEscaped || end_ == End::kClosed; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool Tagged(int32_t n) const;          // entry n, from 1
  std::string Name(int32_t n) const;     // entry n, from 1
  const std::string& ListDir() const { return listDir_; }
  int32_t Highlighted() const { return highlight_ + 1; }  // from 1; 0 when empty
  // The list directory followed by the highlighted entry's name.
  std::string HighlightedPath() const;

  const std::vector<ListEntry>& Entries() const { return entries_; }

 private:
  Context& ctx_;
  dos::Machine& machine_;
  std::string title_;
  std::string masks_;
  uint8_t attrMask_ = dos::attr::kAny;
  Order order_;
  std::vector<ListEntry> entries_;
  std::string listDir_;
  int32_t highlight_ = 0;
  int32_t top_ = 0;
  End end_ = End::kNone;
};

// The default order: name part (before the first '.', at most 8 characters),
// then extension (at most 3 after the first '.'), both on byte values.
bool NameThenExtension(const dos::DirEntry& a, const dos::DirEntry& b);
// Extension first, then name part.
bool ExtensionThenName(const dos::DirEntry& a, const dos::DirEntry& b);

}  // namespace kit
