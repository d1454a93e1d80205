#include "kit/file_list.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "kit/event.h"

namespace kit {

namespace {

constexpr uint8_t kTagMark = 0xFB;
constexpr uint8_t kFileBits =
    dos::attr::kReadOnly | dos::attr::kHidden | dos::attr::kSystem | dos::attr::kArchive;  // 0x27

struct NameParts {
  std::string_view name, ext;
};

NameParts SplitName(std::string_view n) {
  size_t dot = n.find('.');
  NameParts p;
  p.name = n.substr(0, std::min<size_t>(dot, 8));
  if (dot != std::string_view::npos) p.ext = n.substr(dot + 1, 3);
  return p;
}

// Byte-value comparison: string_view compares as unsigned char.
int Compare(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace

ListLook ListLookOf(const WindowColours& c, bool monochrome) {
  ListLook l{c.frame, c.title, c.body, 0, c.bar, c.bar};
  if (monochrome) {
    l.dir = c.body ^ 0x08;  // the other intensity
    return l;
  }
  // Directories stand out in bright white, or in yellow where the text is white already.
  auto other = [](uint8_t a) {
    return static_cast<uint8_t>((a & 0xF0) | ((a & 0x0F) == 0x0F ? 0x0E : 0x0F));
  };
  l.dir = other(c.body);
  l.barDir = other(c.bar);
  return l;
}

std::vector<std::string> SplitMasks(std::string_view masks) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < masks.size()) {
    if (masks[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = masks.find(' ', i);
    if (end == std::string_view::npos) end = masks.size();
    words.emplace_back(masks.substr(i, end - i));
    i = end;
  }
  return words;
}

std::string_view MaskFolder(std::string_view mask) {
  size_t sep = mask.find_last_of(":\\");
  return sep == std::string_view::npos ? std::string_view{} : mask.substr(0, sep + 1);
}

std::vector<ListEntry> ReadEntries(const dos::Machine& machine, std::string_view masks,
                                   uint8_t attrMask, bool wantDirs, bool wantFiles) {
  wantDirs = wantDirs && (attrMask & dos::attr::kDirectory);
  const uint8_t fileBits = attrMask & kFileBits;
  const uint8_t searchMask =
      static_cast<uint8_t>((wantFiles ? fileBits : 0) | (wantDirs ? dos::attr::kDirectory : 0));
  std::vector<ListEntry> dirs, files;
  std::unordered_set<std::string> seenDirs;  // folder + name: one entry per directory
  for (const std::string& mask : SplitMasks(masks)) {
    dos::Search search;
    dos::DirEntry e;
    dos::Error err = machine.FindFirst(mask, searchMask, search, e);
    // Room for every match at once: a growing list of a large folder would
    // hold up to twice its entries' room at its peak.
    if (err == dos::kOk && wantFiles) files.reserve(files.size() + search.Remaining() + 64);
    for (; err == dos::kOk; err = machine.FindNext(search, e)) {
      if (e.attr & dos::attr::kDirectory) {
        if (!wantDirs || e.attr != dos::attr::kDirectory || e.name == ".") continue;
        if (!seenDirs.insert(std::string(MaskFolder(mask)) + e.name).second) continue;
        dirs.push_back({std::move(e), false});
      } else if (wantFiles && !(e.attr & dos::attr::kVolume) &&
                 !(e.attr & (dos::attr::kHidden | dos::attr::kSystem) & ~fileBits)) {
        files.push_back({std::move(e), false});
      }
    }
  }
  if (dirs.empty()) return files;
  // The few directories go in front of the files in the files' own room
  // when it holds them (the room kept above), not into a second list.
  if (files.capacity() - files.size() >= dirs.size()) {
    files.insert(files.begin(), std::make_move_iterator(dirs.begin()),
                 std::make_move_iterator(dirs.end()));
    return files;
  }
  dirs.insert(dirs.end(), std::make_move_iterator(files.begin()),
              std::make_move_iterator(files.end()));
  return dirs;
}

bool NameThenExtension(const dos::DirEntry& a, const dos::DirEntry& b) {
  NameParts pa = SplitName(a.name), pb = SplitName(b.name);
  if (int c = Compare(pa.name, pb.name)) return c < 0;
  return Compare(pa.ext, pb.ext) < 0;
}

bool ExtensionThenName(const dos::DirEntry& a, const dos::DirEntry& b) {
  NameParts pa = SplitName(a.name), pb = SplitName(b.name);
  if (int c = Compare(pa.ext, pb.ext)) return c < 0;
  return Compare(pa.name, pb.name) < 0;
}

namespace {

// Puts entries in a stable order with no second copy of them: the standard
// stable sort and partition borrow a buffer of half or all the entries,
// which for a large folder is the peak of the whole listing. Here only their
// numbers are sorted (ties go by number, which keeps it stable), and the
// entries then move along the permutation's cycles, in place. `before`
// orders two entries; `rank` puts groups first (directories), then `before`.
template <typename Before, typename Rank>
void StableOrder(std::vector<ListEntry>& entries, Before before, Rank rank) {
  if (entries.size() < 2) return;
  std::vector<uint32_t> order(entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    int ra = rank(entries[a]), rb = rank(entries[b]);
    if (ra != rb) return ra < rb;
    if (before(entries[a], entries[b])) return true;
    if (before(entries[b], entries[a])) return false;
    return a < b;
  });
  // order[i] is the entry that belongs at i. Each cycle is walked once;
  // a placed slot is marked by pointing at itself.
  for (uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    ListEntry held = std::move(entries[start]);
    uint32_t at = start;
    while (order[at] != start) {
      uint32_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace

void SortEntries(std::vector<ListEntry>& entries, const FileList::Order& order) {
  StableOrder(
      entries,
      [&order](const ListEntry& a, const ListEntry& b) {
        return order ? order(a.entry, b.entry) : NameThenExtension(a.entry, b.entry);
      },
      [](const ListEntry& e) { return e.IsDirectory() ? 0 : 1; });
}

std::string DetailLine(const dos::DirEntry& e) {
  char size[16];
  if (e.attr & dos::attr::kDirectory) {
    std::snprintf(size, sizeof size, "%10s", "<DIR>");
  } else {
    std::snprintf(size, sizeof size, "%10lu", static_cast<unsigned long>(e.size));
  }
  unsigned year = (1980 + (e.date >> 9)) % 100, month = (e.date >> 5) & 0x0F, day = e.date & 0x1F;
  unsigned hour = e.time >> 11, minute = (e.time >> 5) & 0x3F;
  char attrs[5] = {e.attr & dos::attr::kReadOnly ? 'R' : '-',
                   e.attr & dos::attr::kHidden ? 'H' : '-', e.attr & dos::attr::kSystem ? 'S' : '-',
                   e.attr & dos::attr::kArchive ? 'A' : '-', 0};
  char line[80];
  std::snprintf(line, sizeof line, " %-12s %s  %02u-%02u-%02u  %02u:%02u  %s", e.name.c_str(), size,
                month, day, year, hour, minute, attrs);
  return line;
}

SavedDirectories::SavedDirectories(dos::Machine& machine)
    : machine_(machine), drive_(machine.CurrentDrive()) {
  for (char d : machine_.Drives()) dirs_.push_back(machine_.CurrentDir(d));
}

void SavedDirectories::Restore() {
  for (const std::string& dir : dirs_) machine_.ChDir(dir);  // a vanished folder stays left
  machine_.SetCurrentDrive(drive_);
}

// --- FileList ---

FileList::FileList(Context& ctx, dos::Machine& machine) : ctx_(ctx), machine_(machine) {}

void FileList::Fill(std::string_view masks, uint8_t attrMask) {
  masks_ = std::string(masks);
  attrMask_ = attrMask;
  Refill();
}

void FileList::Refill() {
  entries_ = ReadEntries(machine_, masks_, attrMask_, true, true);
  listDir_.clear();
  // The full directory is kept: cutting it would make the highlighted path
  // name some other file.
  if (masks_.find_first_of(":\\") == std::string::npos) {
    listDir_ = machine_.CurrentDir();
    if (!listDir_.empty() && listDir_.back() != ':' && listDir_.back() != '\\') listDir_ += '\\';
  }
  highlight_ = 0;
  top_ = 0;
}

void FileList::Sort() {
  if (directoriesFirst_) {
    SortEntries(entries_, order_);
    return;
  }
  StableOrder(
      entries_,
      [this](const ListEntry& a, const ListEntry& b) {
        return order_ ? order_(a.entry, b.entry) : NameThenExtension(a.entry, b.entry);
      },
      [](const ListEntry&) { return 0; });
}

bool FileList::Tagged(int32_t n) const {
  return n >= 1 && n <= Count() && entries_[static_cast<size_t>(n - 1)].tagged;
}

std::string FileList::Name(int32_t n) const {
  return n >= 1 && n <= Count() ? entries_[static_cast<size_t>(n - 1)].entry.name : std::string();
}

std::string FileList::HighlightedPath() const {
  if (entries_.empty()) return {};
  return listDir_ + entries_[static_cast<size_t>(highlight_)].entry.name;
}

void FileList::EnterDirectory(const ListEntry& dir) {
  // The directory lies where the masks look; with several folders the first one counts.
  std::vector<std::string> words = SplitMasks(masks_);
  std::string path =
      std::string(words.empty() ? std::string_view{} : MaskFolder(words.front())) + dir.entry.name;
  machine_.ChDir(path);  // a failure lists the same folder again
  Refill();
  Sort();
}

void FileList::MoveTo(int32_t index) {
  if (entries_.empty()) return;
  highlight_ = std::clamp<int32_t>(index, 0, Count() - 1);
  int32_t column = highlight_ / kRowsShown, topColumn = top_ / kRowsShown;
  if (column < topColumn) top_ = column * kRowsShown;
  if (column >= topColumn + kColumns) top_ = (column - kColumns + 1) * kRowsShown;
}

int32_t FileList::EntryAt(int x, int y) const {
  if (y < CellY(0) || y > CellY(kRowsShown - 1) || x < CellX(0) || x >= CellX(kColumns)) return -1;
  int32_t index = top_ + (x - CellX(0)) / kColumnWidth * kRowsShown + (y - CellY(0));
  return index < Count() ? index : -1;
}

// Every cell of the page is written whole, entry or not, so that a page
// costs the same however many entries the list holds.
void FileList::DrawCell(int column, int row) {
  const int32_t index = top_ + column * kRowsShown + row;
  uint8_t attr = look_.body, mark = ' ';
  std::string_view name;
  if (index < Count()) {
    const ListEntry& e = entries_[static_cast<size_t>(index)];
    const bool dir = e.IsDirectory(), bar = index == highlight_;
    attr = bar ? (dir ? look_.barDir : look_.bar) : (dir ? look_.dir : look_.body);
    mark = e.tagged ? kTagMark : ' ';
    name = e.entry.name;
  } else if (index == 0) {
    attr = look_.bar;
    name = "No Files";
  }
  Screen& s = ctx_.screen;
  const int x = CellX(column), y = CellY(row);
  s.At(x, y) = {mark, attr};
  for (int i = 1; i < kColumnWidth; ++i) {
    const size_t at = static_cast<size_t>(i - 2);
    s.At(x + i, y) = {
        i >= 2 && at < name.size() && at < 12 ? static_cast<uint8_t>(name[at]) : uint8_t{' '},
        attr};
  }
}

void FileList::DrawDetail() {
  Screen& s = ctx_.screen;
  FrameChars f = FrameStyle(1);
  s.At(kX1, kSeparatorY) = {0xC3, look_.frame};
  s.FillRect(kX1 + 1, kSeparatorY, kX2 - 1, kSeparatorY, look_.frame, f.t);
  s.At(kX2, kSeparatorY) = {0xB4, look_.frame};
  s.FillRect(kX1 + 1, kDetailY, kX2 - 1, kDetailY, look_.body, ' ');
  s.Write(kX1 + 1, kDetailY, look_.body,
          entries_.empty() ? std::string(" No matching files found")
                           : DetailLine(entries_[static_cast<size_t>(highlight_)].entry));
}

void FileList::Draw() {
  Screen& s = ctx_.screen;
  for (int column = 0; column < kColumns; ++column)
    for (int row = 0; row < kRowsShown; ++row) DrawCell(column, row);
  // Arrows on the right frame tell that more columns lie before or after the page.
  FrameChars f = FrameStyle(1);
  s.At(kX2, CellY(0)) = {top_ > 0 ? uint8_t{0x18} : f.r, look_.frame};
  s.At(kX2, CellY(kRowsShown - 1)) = {top_ + kPage < Count() ? uint8_t{0x19} : f.r, look_.frame};
  DrawDetail();
}

bool FileList::HandleKey(int code) {
  const int32_t count = Count();
  if (code == key::kEsc) {
    end_ = End::kEscaped;
  } else if (count == 0) {
    // "No Files" is no entry: nothing to tag or move to. Enter and F10 still
    // end the list, and the screen finds nothing in it to show or delete.
    if (code == key::kEnter || code == key::kF10) end_ = End::kAccepted;
  } else if (code == key::kEnter) {
    const ListEntry& e = entries_[static_cast<size_t>(highlight_)];
    if (e.IsDirectory()) {
      EnterDirectory(e);
    } else {
      end_ = End::kAccepted;
    }
  } else if (code == key::kF10) {
    end_ = End::kAccepted;
  } else if (code == key::kSpace) {
    entries_[static_cast<size_t>(highlight_)].tagged ^= true;
    MoveTo(highlight_ + 1);
  } else if (code == key::Alt('T') || code == key::Alt('U')) {
    bool on = code == key::Alt('T');
    for (ListEntry& e : entries_) e.tagged = on;
  } else if (code == key::kUp) {
    MoveTo(highlight_ - 1);
  } else if (code == key::kDown) {
    MoveTo(highlight_ + 1);
  } else if (code == key::kLeft) {
    if (highlight_ >= kRowsShown) MoveTo(highlight_ - kRowsShown);
  } else if (code == key::kRight) {
    // Into the last column even where it is shorter than this one.
    if (highlight_ / kRowsShown < (count - 1) / kRowsShown) MoveTo(highlight_ + kRowsShown);
  } else if (code == key::kPgUp) {
    MoveTo(highlight_ - kPage);
  } else if (code == key::kPgDn) {
    MoveTo(highlight_ + kPage);
  } else if (code == key::kHome) {
    MoveTo(0);
  } else if (code == key::kEnd) {
    MoveTo(count - 1);
  }
  return end_ != End::kNone;
}

bool FileList::HandleMouse(const Event& e, const Window& win) {
  if (e.type == Event::Type::kWheel) {
    MoveTo(highlight_ + e.key * kWheelStep);
    return false;
  }
  if (e.type != Event::Type::kMouseDown && e.type != Event::Type::kDoubleClick) return false;
  bool wasDirChange = ignoreDoubleClick_;
  ignoreDoubleClick_ = false;
  if (win.HitsCloseMark(e.x, e.y)) {
    end_ = End::kClosed;
    return true;
  }
  // The second press of a double-click lands on whatever the first click's
  // directory change put under the mouse: it must not accept that.
  if (e.type == Event::Type::kDoubleClick && wasDirChange) return false;
  int32_t index = EntryAt(e.x, e.y);
  if (index < 0) return false;
  if (entries_[static_cast<size_t>(index)].IsDirectory()) {
    EnterDirectory(entries_[static_cast<size_t>(index)]);
    ignoreDoubleClick_ = true;
    return false;
  }
  MoveTo(index);
  if (e.type == Event::Type::kDoubleClick) end_ = End::kAccepted;
  return end_ != End::kNone;
}

void FileList::Run() {
  SavedDirectories saved(machine_);
  end_ = End::kNone;
  ignoreDoubleClick_ = false;
  const WindowColours colours = ListColours(ctx_.monochrome);
  look_ = ListLookOf(colours, ctx_.monochrome);
  const CursorShape shape = ctx_.screen.Shape();
  Window win(ctx_, kX1, kY1, kX2, kY2, 1, title_, colours);
  win.SetCloseMark(true);
  win.Open();
  ctx_.screen.SetCursorShape(CursorShape::kHidden);
  while (end_ == End::kNone) {
    Draw();
    Event e = ctx_.WaitEvent();
    if (e.type == Event::Type::kKey) {
      ignoreDoubleClick_ = false;
      HandleKey(e.key);
    } else {
      HandleMouse(e, win);
    }
  }
  win.Remove();
  ctx_.screen.SetCursorShape(shape);
  saved.Restore();
}

}  // namespace kit
