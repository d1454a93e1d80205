// The pick list with tagging: directory entries filled from a text of masks,
// shown in 4 columns of 15 characters and 12 rows inside a window from
// (10, 5) to (71, 20), with a detail line of the highlighted entry.
//
// Names run down the columns: entry 1 to 12 in the first column, 13 to 24 in
// the second, and so on. Up and Down move by one entry, Left and Right by one
// column (12 entries), PgUp and PgDn by a page of 48. When more than 48
// entries are listed the page scrolls by whole columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "kit/context.h"
#include "kit/window.h"

namespace kit {

struct ListEntry {
  dos::DirEntry entry;
  bool tagged = false;
  bool IsDirectory() const { return entry.attr == dos::attr::kDirectory; }
};

// The colours of a list, derived from a window colour set.
struct ListLook {
  uint8_t frame, title, body, dir, bar, barDir;
};
ListLook ListLookOf(const WindowColours& colours, bool monochrome);

// The words of a mask text, split at blanks (leading, trailing and repeated ones ignored).
std::vector<std::string> SplitMasks(std::string_view masks);
// The directory part of a mask, with its separator: "C:\ANIM\" of "C:\ANIM\*.GL",
// "C:" of "C:*.GL", "" of "*.GL".
std::string_view MaskFolder(std::string_view mask);

// Reads what the masks match, one directory search per mask: the plain
// directories (attribute exactly 0x10, "." skipped, each folder's directory
// listed once however many masks match it) when `wantDirs` and the attribute
// mask allows directories; then the files the attribute mask allows among
// read-only, hidden, system and archive (0x27) when `wantFiles`. Directories
// come before files.
std::vector<ListEntry> ReadEntries(const dos::Machine& machine, std::string_view masks,
                                   uint8_t attrMask, bool wantDirs, bool wantFiles);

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
  // Directories stay before files, each group sorted on its own, unless the
  // list is to be sorted as a whole (directories then stand among the files
  // where their names put them). Both hold for the refill after a directory
  // change too.
  void SetOrder(Order order) { order_ = std::move(order); }
  void SetDirectoriesFirst(bool first) { directoriesFirst_ = first; }
  void Sort();

  // Runs the list modally until it ends; saves and restores the current
  // directory around the run.
  void Run();

  End HowEnded() const { return end_; }
  bool Escaped() const { return end_ == End::kEscaped || end_ == End::kClosed; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool Tagged(int32_t n) const;       // entry n, from 1; false out of range
  std::string Name(int32_t n) const;  // entry n, from 1; "" out of range
  const std::string& ListDir() const { return listDir_; }
  int32_t Highlighted() const { return entries_.empty() ? 0 : highlight_ + 1; }  // from 1
  // The list directory followed by the highlighted entry's name; "" when empty.
  std::string HighlightedPath() const;

  const std::vector<ListEntry>& Entries() const { return entries_; }

  // Geometry, for tests and for the mouse.
  static constexpr int kX1 = 10, kY1 = 5, kX2 = 71, kY2 = 20;
  static constexpr int kColumns = 4, kRowsShown = 12, kColumnWidth = 15;
  static constexpr int kPage = kColumns * kRowsShown;
  // The cell where the mark of the entry shown at (column, row) of the page
  // stands, both from 0.
  static int CellX(int column) { return kX1 + 1 + column * kColumnWidth; }
  static int CellY(int row) { return kY1 + 1 + row; }
  static constexpr int kSeparatorY = kY2 - 2, kDetailY = kY2 - 1;

 private:
  void Refill();
  void EnterDirectory(const ListEntry& dir);
  void MoveTo(int32_t index);
  void Draw();
  void DrawCell(int column, int row);  // from 0
  void DrawDetail();
  // The entry index under a screen cell, or -1.
  int32_t EntryAt(int x, int y) const;
  bool HandleKey(int code);  // true when the list ends
  bool HandleMouse(const Event& e, const Window& win);

  Context& ctx_;
  dos::Machine& machine_;
  std::string title_;
  std::string masks_;
  uint8_t attrMask_ = dos::attr::kAny;
  Order order_;
  bool directoriesFirst_ = true;
  std::vector<ListEntry> entries_;
  std::string listDir_;
  int32_t highlight_ = 0;
  int32_t top_ = 0;  // the first entry of the page: always a multiple of kRowsShown
  End end_ = End::kNone;
  ListLook look_{};
  bool ignoreDoubleClick_ = false;  // the click before it already changed directory
};

// The default order: name part (before the first '.', at most 8 characters),
// then extension (at most 3 after the first '.'), both on byte values.
bool NameThenExtension(const dos::DirEntry& a, const dos::DirEntry& b);
// Extension first, then name part.
bool ExtensionThenName(const dos::DirEntry& a, const dos::DirEntry& b);
// Directories before files, each group in `order` (NameThenExtension when empty).
void SortEntries(std::vector<ListEntry>& entries, const FileList::Order& order);

// The detail line of an entry: name, size or "<DIR>", date mm-dd-yy, time
// hh:mm and the attribute letters RHSA ('-' for a bit not set).
std::string DetailLine(const dos::DirEntry& e);

// The current drive and the current directory of every drive, kept for the
// length of a modal run and made current again at its end.
class SavedDirectories {
 public:
  explicit SavedDirectories(dos::Machine& machine);
  void Restore();

 private:
  dos::Machine& machine_;
  char drive_;
  std::vector<std::string> dirs_;
};

}  // namespace kit
