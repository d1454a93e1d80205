/*
 * Runs a modal file chooser on the machine's current directory. Run saves the directories, opens
 * the window and loops over Draw, WaitEvent and a key or mouse handler until one of them sets
 * result_ to 3 or 4. The handlers change the focus, the name text and the two columns; Choose and
 * PressOk also set chosen_. Changing folder or masks goes through ReadFolder, which lists whatever
 * directory is then current, so the directory has to be changed and masks_ updated before it is
 * called.
 */
#include "kit/file_dialog.h"

#include <algorithm>
#include <cstdio>

#include "kit/boxes.h"
#include "kit/event.h"

namespace kit {

namespace {

// The tildes enclose the hot letter and take no cell. Each label is 8 cells wide without them;
// HandleMouse measures only the OK label and uses that width for the three buttons.
constexpr const char* kOkLabel = "   ~O~K   ";
constexpr const char* kCancelLabel = " ~C~ancel ";
constexpr const char* kHelpLabel = "  ~H~elp  ";

// The order is the Tab order, and each value plus 1 is the FieldId given to the help procedure, so
// the two enums must change together.
enum Field { kName, kFiles, kDirs, kOk, kCancel, kHelp, kFieldCount };

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The directory text with the name behind it, joined as DOS paths are.
std::string JoinDir(std::string dir, const std::string& name) {
  // "C:\ANIM" gets a backslash before the name; "C:\" and "D:" already end in a separator.
  if (!dir.empty() && dir.back() != ':' && dir.back() != '\\') dir += '\\';
  return dir + name;
}

}  // namespace

// Clamps the index into the list and scrolls just far enough to show it: with 20 entries and top
// 0, moving to 15 makes top 15 - 12 + 1 = 4. An empty column returns first, since clamp needs an
// upper bound that is not below the lower one.
void FileDialog::Column::MoveTo(int32_t index) {
  if (count == 0) return;
  highlight = std::clamp<int32_t>(index, 0, count - 1);
  if (highlight < top) top = highlight;
  if (highlight >= top + kListRows) top = highlight - kListRows + 1;
}

FileDialog::FileDialog(Context& ctx, dos::Machine& machine) : ctx_(ctx), machine_(machine) {}

// Kept whole: a folder deeper than 80 characters, cut, would name another
// folder or none, and the dialog would open somewhere else without a word.
void FileDialog::SetStartDir(std::string dir) { startDir_ = std::move(dir); }

// Clears the bottom frame line and centres the note on it. Present shows the note at once, because
// the slow reading follows before the loop draws again; a null note only puts the plain line back.
void FileDialog::ShowNote(const char* note) {
  Screen& s = ctx_.screen;
  s.FillRect(kX1 + 1, kY2, kX2 - 1, kY2, colours_.frame, FrameStyle(1).b);
  if (note) {
    std::string text = std::string(" ") + note + " ";
    s.Write(kX1 + (kX2 - kX1 + 1 - static_cast<int>(text.size())) / 2, kY2, colours_.title, text);
    ctx_.Present();
  }
}

void FileDialog::ReadFolder() {
  ShowNote("Reading files...");
  files_ = ReadEntries(machine_, masks_, attrMask_, false, true);
  dirs_ = ReadEntries(machine_, "*.*", dos::attr::kDirectory, true, false);
  drives_ = machine_.Drives();
  ShowNote("Sorting files...");
  SortEntries(files_, order_);
  SortEntries(dirs_, NameThenExtension);
  ShowNote(nullptr);
  // Highlight and top go back to 0, as the old positions could lie beyond the end of the new
  // lists.
  filesCol_ = {static_cast<int32_t>(files_.size()), 0, 0};
  // The Directories column counts folders and drives together, folders first.
  dirsCol_ = {static_cast<int32_t>(dirs_.size() + drives_.size()), 0, 0};
}

// Indexes past the folders are drives: with 2 folders, index 3 is drives_[1].
std::string FileDialog::DirLabel(int32_t index) const {
  if (index < static_cast<int32_t>(dirs_.size()))
    return dirs_[static_cast<size_t>(index)].entry.name;
  return std::string("[ -") + drives_[static_cast<size_t>(index) - dirs_.size()] + "- ]";
}

void FileDialog::DrawColumn(const Column& col, int x, bool focused, bool isFiles) {
  Screen& s = ctx_.screen;
  const uint8_t area = colours_.button;
  // Without the focus the highlighted name keeps a mark of its own colour;
  // on a monochrome screen, underlined (blue on black, as the mono adapter shows it).
  const uint8_t unfocused = ctx_.monochrome ? 0x01 : static_cast<uint8_t>(area ^ 0x01);
  const uint8_t bar = focused ? colours_.buttonFocus : unfocused;
  s.FillRect(x, kListY, x + kListWidth - 1, kListY + kListRows - 1, area, ' ');
  // The line takes the bar colour, so an empty Files list still shows whether it has the focus.
  if (isFiles && col.count == 0) {
    s.Write(x, kListY, bar, " No Files     ");
    return;
  }
  for (int row = 0; row < kListRows; ++row) {
    int32_t index = col.top + row;
    if (index >= col.count) break;
    std::string label =
        isFiles ? files_[static_cast<size_t>(index)].entry.name.str() : DirLabel(index);
    // One blank, the name padded or cut to 12, and one blank make 14 cells, plus the terminating
    // zero.
    char cell[kListWidth + 1];
    std::snprintf(cell, sizeof cell, " %-12.12s ", label.c_str());
    s.Write(x, kListY + row, index == col.highlight ? bar : area, cell);
  }
}

void FileDialog::DrawButton(int y, const char* label, bool focused) {
  ctx_.screen.WriteHighlighted(kButtonX, y, focused ? colours_.buttonFocus : colours_.button,
                               focused ? colours_.buttonFocusHot : colours_.buttonHot, label);
}

void FileDialog::Draw() {
  Screen& s = ctx_.screen;
  const uint8_t body = colours_.body;
  s.Write(kNameX - 6, kNameY, body, "Name:");
  s.Write(kFilesX, kLabelY, body, "Files:");
  s.Write(kDirsX, kLabelY, body, "Directories:");

  // The Name box, scrolled so that the cursor stays inside it.
  if (namePos_ < nameScroll_) nameScroll_ = namePos_;
  // With 36 cells and no scroll, a cursor at position 36 scrolls the text by 1 and lands in the
  // last cell.
  if (namePos_ >= nameScroll_ + kNameWidth) nameScroll_ = namePos_ - kNameWidth + 1;
  const uint8_t box = focus_ == kName ? colours_.buttonFocus : colours_.button;
  s.FillRect(kNameX, kNameY, kNameX + kNameWidth - 1, kNameY, box, ' ');
  s.Write(kNameX, kNameY, box, std::string_view(name_).substr(nameScroll_, kNameWidth));

  DrawColumn(filesCol_, kFilesX, focus_ == kFiles, true);
  DrawColumn(dirsCol_, kDirsX, focus_ == kDirs, false);
  DrawButton(kOkY, kOkLabel, focus_ == kOk);
  DrawButton(kCancelY, kCancelLabel, focus_ == kCancel);
  DrawButton(kHelpY, kHelpLabel, focus_ == kHelp);

  s.FillRect(kX1 + 1, kDetailY, kX2 - 1, kDetailY, body, ' ');
  if (filesCol_.count > 0) {
    // The detail line without its attribute letters, which the window has no room for.
    std::string detail = DetailLine(files_[static_cast<size_t>(filesCol_.highlight)].entry);
    detail.resize(detail.size() - 6);  // "  RHSA"
    // 63 - 18 - 1 = 44 characters fit between the frame lines.
    s.Write(kX1 + 1, kDetailY, body, std::string_view(detail).substr(0, kX2 - kX1 - 1));
  } else {
    s.Write(kX1 + 1, kDetailY, body, " No matching files found");
  }

  if (focus_ == kName) {
    s.SetCursor(kNameX + static_cast<int>(namePos_ - nameScroll_), kNameY);
    s.SetCursorShape(CursorShape::kUnderline);
  } else {
    s.SetCursorShape(CursorShape::kHidden);
  }
}

void FileDialog::FocusTo(int field) {
  // Adding the count before the second remainder wraps Shift-Tab: from 0, -1 becomes 5, the Help
  // button.
  focus_ = (field % kFieldCount + kFieldCount) % kFieldCount;
  if (focus_ == kName) {
    // The next typed character will replace the whole text of the box.
    eraseFirst_ = true;
    namePos_ = name_.size();
  }
}

void FileDialog::Choose() {
  if (filesCol_.count == 0) return;  // "No Files" is nothing to choose
  const std::string& name = files_[static_cast<size_t>(filesCol_.highlight)].entry.name;
  // The whole directory: a cut one would name some other file.
  chosen_ = JoinDir(machine_.CurrentDir(), name);
  result_ = 3;
}

// Splits the text into masks and strips the folder from each; the first folder found is the one
// made current. "C:\WORK\*.GL" changes to C:\WORK and leaves "*.GL" as the mask. On success the
// box shows the bare masks and the lists are read again.
bool FileDialog::ApplyMasks(const std::string& text) {
  std::vector<std::string> words = SplitMasks(text);
  std::string folder;
  for (std::string& w : words) {
    std::string_view f = MaskFolder(w);
    if (f.empty()) continue;
    if (folder.empty()) folder = f;
    w.erase(0, f.size());
  }
  if (!folder.empty()) {
    dos::Error err;
    // A bare drive such as "D:" selects the drive and keeps the directory that is current on it.
    if (folder.size() == 2 && folder[1] == ':') {
      err = machine_.SetCurrentDrive(folder[0]);
    } else {
      // "C:\OTHER\" is the folder C:\OTHER; a root keeps its backslash.
      if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
        folder.pop_back();
      err = machine_.ChDirAndDrive(folder);
    }
    // Leaves before masks_, name_ and the lists are touched, so a folder that can't be entered
    // keeps the old listing in place.
    if (err != dos::kOk) return false;
  }
  std::string masks;
  for (const std::string& w : words) {
    if (w.empty()) continue;
    if (!masks.empty()) masks += ' ';
    masks += w;
  }
  if (!masks.empty()) masks_ = masks;
  name_ = masks_;
  namePos_ = name_.size();
  eraseFirst_ = true;
  ReadFolder();
  return true;
}

// Decides by the text in the box. Empty text brings the masks back, a name without wildcards is
// the result as typed, unchanged masks mean the highlighted file, and new masks are applied. Only
// the second and third can end the dialog; a mask whose folder fails gives a short tone.
void FileDialog::PressOk() {
  if (name_.empty()) {
    name_ = masks_;
    namePos_ = name_.size();
  } else if (!HasWildcard(name_)) {
    // The typed text exactly, but never while the file list is empty.
    if (filesCol_.count == 0) return;
    chosen_ = name_;
    result_ = 3;
  } else if (name_ == masks_) {
    Choose();
  } else if (!ApplyMasks(name_)) {
    ctx_.speaker().Tone(500, 50);
    ctx_.speaker().Silence();
  }
}

// Folder names are relative to the current directory, which is still the one ReadFolder listed.
void FileDialog::EnterDir(int32_t index) {
  if (index < 0 || index >= dirsCol_.count) return;
  if (index < static_cast<int32_t>(dirs_.size())) {
    machine_.ChDir(dirs_[static_cast<size_t>(index)].entry.name);
  } else {
    machine_.SetCurrentDrive(drives_[static_cast<size_t>(index) - dirs_.size()]);
  }
  name_ = masks_;  // whatever was typed gives way to the new folder's listing
  namePos_ = name_.size();
  ReadFolder();
}

void FileDialog::Help() {
  // The id is that of the focused field, not of what was pressed: a mouse click on Help leaves the
  // focus alone and so reports the field the user was in.
  const uint16_t id = static_cast<uint16_t>(focus_ + 1);
  if (help_) {
    help_(id);
    return;
  }
  MessageBox box;
  box.title = " Help ";
  box.AddLine("");
  box.AddLine(" Name: a file name to choose, or masks such as *.GL ");
  box.AddLine(" Files: Enter chooses the highlighted file ");
  box.AddLine(" Directories: Enter changes into it ");
  box.AddLine(" Tab and Shift-Tab move between the fields ");
  box.AddLine("");
  box.button = {"  ~O~K  ", 'O', 3};
  box.Run(ctx_);
}

// Codes 32 to 255 except 127 are text; extended keys start at 256. The first character after
// eraseFirst_ was set replaces the old text, while any other key that gets here clears the flag,
// so Home or Backspace starts editing the text as it stands.
void FileDialog::EditName(int code) {
  if (code >= 32 && code < 256 && code != 127) {
    if (eraseFirst_) {
      name_.clear();
      namePos_ = 0;
    }
    eraseFirst_ = false;
    // At 80 characters further input is dropped, and the cursor stays put because the increment is
    // inside the condition.
    if (name_.size() < kNameMax) name_.insert(namePos_++, 1, static_cast<char>(code));
    return;
  }
  eraseFirst_ = false;
  if (code == key::kBackspace && namePos_ > 0) {
    name_.erase(--namePos_, 1);
  } else if (code == key::kDel && namePos_ < name_.size()) {
    name_.erase(namePos_, 1);
  } else if (code == key::kLeft && namePos_ > 0) {
    --namePos_;
  } else if (code == key::kRight && namePos_ < name_.size()) {
    ++namePos_;
  } else if (code == key::kHome) {
    namePos_ = 0;
  } else if (code == key::kEnd) {
    namePos_ = name_.size();
  }
}

// Esc, Tab and the Alt keys are tested before the focus matters, so they work in each field. Plain
// letters count as hot keys only on a button: lists return before that point, and the Name box
// takes them as text.
void FileDialog::HandleKey(int code) {
  if (code == key::kEsc || code == key::Alt('C')) {
    result_ = 4;
    return;
  }
  if (code == key::kTab || code == key::kShiftTab) {
    FocusTo(focus_ + (code == key::kTab ? 1 : -1));
    return;
  }
  if (code == key::Alt('O')) return PressOk();
  if (code == key::Alt('H')) return Help();

  Column* col = focus_ == kFiles ? &filesCol_ : focus_ == kDirs ? &dirsCol_ : nullptr;
  if (col) {
    if (code == key::kEnter) {
      if (focus_ == kDirs) return EnterDir(col->highlight);
      name_ = masks_;  // the highlighted file is the choice, not an old typed text
      return Choose();
    }
    if (code == key::kUp) col->MoveTo(col->highlight - 1);
    if (code == key::kDown) col->MoveTo(col->highlight + 1);
    if (code == key::kPgUp) col->MoveTo(col->highlight - kListRows);
    if (code == key::kPgDn) col->MoveTo(col->highlight + kListRows);
    if (code == key::kHome) col->MoveTo(0);
    // For an empty list this passes -1, which MoveTo ignores.
    if (code == key::kEnd) col->MoveTo(col->count - 1);
    return;
  }
  if (focus_ == kName) {
    if (code == key::kEnter) return PressOk();
    return EditName(code);
  }
  // A button has the focus: Enter or Space presses it, a plain hot letter presses its own.
  int pressed = -1;
  if (code == key::kEnter || code == key::kSpace) pressed = focus_;
  if (code < 256 && code > 0) {
    // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); Enter stays 13 and Space becomes 0, so
    // neither passes for a letter.
    char c = static_cast<char>(code & ~0x20);  // upper case
    if (c == HotLetter(kOkLabel)) pressed = kOk;
    if (c == HotLetter(kCancelLabel)) pressed = kCancel;
    if (c == HotLetter(kHelpLabel)) pressed = kHelp;
  }
  if (pressed == kOk) PressOk();
  if (pressed == kCancel) result_ = 4;
  if (pressed == kHelp) Help();
}

void FileDialog::HandleMouse(const Event& e, const Window& win) {
  if (e.type == Event::Type::kWheel) {
    // The list under the mouse, else the one that has the focus, else Files.
    int field = focus_ == kDirs ? kDirs : kFiles;
    if (e.y >= kListY && e.y < kListY + kListRows) {
      if (e.x >= kFilesX && e.x < kFilesX + kListWidth) field = kFiles;
      if (e.x >= kDirsX && e.x < kDirsX + kListWidth) field = kDirs;
    }
    Column& col = field == kFiles ? filesCol_ : dirsCol_;
    if (focus_ != field) FocusTo(field);
    // Three entries a notch, with MoveTo stopping at the ends.
    col.MoveTo(col.highlight + e.key * kWheelStep);
    return;
  }
  // Releases and resize events also arrive here and end at this line.
  if (!e.IsClick()) return;
  const bool dbl = e.type == Event::Type::kDoubleClick;
  if (win.HitsCloseMark(e.x, e.y)) {
    result_ = 4;
    return;
  }
  if (e.y == kNameY && e.x >= kNameX && e.x < kNameX + kNameWidth) {
    if (focus_ != kName) FocusTo(kName);
    // A click behind the text puts the cursor at its end. eraseFirst_ is left as it is, so after a
    // click from another field typing still replaces the whole text.
    namePos_ = std::min(name_.size(), nameScroll_ + static_cast<size_t>(e.x - kNameX));
    return;
  }
  if (e.y >= kListY && e.y < kListY + kListRows) {
    for (int field : {kFiles, kDirs}) {
      int x = field == kFiles ? kFilesX : kDirsX;
      if (e.x < x || e.x >= x + kListWidth) continue;
      Column& col = field == kFiles ? filesCol_ : dirsCol_;
      focus_ = field;
      int32_t index = col.top + (e.y - kListY);
      // A click below the last entry moves the focus but not the highlight.
      if (index >= col.count) return;
      col.MoveTo(index);
      if (!dbl) return;
      if (field == kDirs) return EnterDir(index);
      name_ = masks_;
      return Choose();
    }
  }
  // 8 cells, so the buttons answer in columns 52 to 59.
  const int buttonWidth = static_cast<int>(StripTildes(kOkLabel).size());
  if (e.x >= kButtonX && e.x < kButtonX + buttonWidth) {
    if (e.y == kOkY) PressOk();
    if (e.y == kCancelY) result_ = 4;
    if (e.y == kHelpY) Help();
  }
}

uint8_t FileDialog::Run() {
  // Taken before the first directory change, so that Restore can undo the start directory and
  // whatever the user enters later.
  SavedDirectories saved(machine_);
  if (!startDir_.empty()) machine_.ChDirAndDrive(startDir_);  // a failure is ignored
  chosen_.clear();
  result_ = 0;
  name_ = masks_;
  focus_ = kName;
  eraseFirst_ = true;
  namePos_ = name_.size();
  nameScroll_ = 0;
  colours_ = DialogColours(ctx_.monochrome);
  const CursorShape shape = ctx_.screen.Shape();

  Window win(ctx_, kX1, kY1, kX2, kY2, 1, title_, colours_);
  win.SetCloseMark(true);
  // Opened before the folder is read, because ReadFolder writes its notes on the window's frame.
  win.Open();
  // Masks that carry a folder go there, as typed ones do, so the chosen file
  // names the folder listed.
  if (masks_.find_first_of(":\\") == std::string::npos || !ApplyMasks(masks_)) ReadFolder();
  while (result_ == 0) {
    Draw();
    Event e = ctx_.WaitEvent();
    if (e.type == Event::Type::kKey) {
      HandleKey(e.key);
    } else {
      HandleMouse(e, win);
    }
  }
  win.Remove();
  ctx_.screen.SetCursorShape(shape);
  // chosen_ already holds its text, with the directory joined in Choose, so going back does not
  // alter it.
  saved.Restore();
  return result_;
}

}  // namespace kit
