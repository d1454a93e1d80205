// The file dialog: a Name box, a Files list, a Directories list (with the
// drives as "[ -C- ]") and the buttons OK, Cancel and Help, in a window from
// (18, 3) to (63, 22).
//
// Inside the window: the Name box on row 5, the labels on row 7, the two
// lists on rows 8 to 19 (Files from column 20, Directories from column 36),
// the buttons in column 52 on rows 9, 12 and 15, and the details of the
// highlighted file on row 21. "Reading files..." and "Sorting files..." stand
// on the bottom frame line while a folder is read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "kit/context.h"
#include "kit/file_list.h"
#include "kit/window.h"

namespace kit {

class FileDialog {
 public:
  // Ids of the dialog's fields, handed to the help procedure.
  enum FieldId : uint16_t {
    kNameField = 1,
    kFilesField,
    kDirsField,
    kOkButton,
    kCancelButton,
    kHelpButton
  };
  using HelpProc = std::function<void(uint16_t fieldId)>;

  FileDialog(Context& ctx, dos::Machine& machine);

  void SetTitle(std::string title) { title_ = std::move(title); }
  void SetStartDir(std::string dir);  // kept whole, however long
  void SetMasks(std::string masks) { masks_ = std::move(masks); }
  void SetAttrMask(uint8_t mask) { attrMask_ = mask; }
  void SetOrder(FileList::Order order) { order_ = std::move(order); }
  void SetHelp(HelpProc help) { help_ = std::move(help); }

  // 3: a file was chosen; 4: Cancel or Esc. Makes the start directory current
  // for the run (a failure is ignored) and the former one current again after it.
  uint8_t Run();
  // After 3: the Name box's text when it holds no wildcard and is not empty;
  // else the directory current at the end (a backslash added unless it ends
  // in ':' or '\') and the highlighted file.
  const std::string& ChosenFile() const { return chosen_; }

  // Geometry, for tests and for the mouse.
  static constexpr int kX1 = 18, kY1 = 3, kX2 = 63, kY2 = 22;
  static constexpr int kNameY = 5, kNameX = 26, kNameWidth = 36, kNameMax = 80;
  static constexpr int kLabelY = 7, kListY = 8, kListRows = 12, kListWidth = 14;
  static constexpr int kFilesX = 20, kDirsX = 36;
  static constexpr int kButtonX = 52, kOkY = 9, kCancelY = 12, kHelpY = 15;
  static constexpr int kDetailY = 21;

 private:
  // One scrolling column of names.
  struct Column {
    int32_t count = 0, highlight = 0, top = 0;
    void MoveTo(int32_t index);
  };

  void ReadFolder();
  void ShowNote(const char* note);
  void Draw();
  void DrawColumn(const Column& col, int x, bool focused, bool isFiles);
  void DrawButton(int y, const char* label, bool focused);
  std::string DirLabel(int32_t index) const;
  void HandleKey(int code);
  void HandleMouse(const Event& e, const Window& win);
  void EditName(int code);
  void FocusTo(int field);  // 0..5, in the order of FieldId
  void PressOk();
  void Choose();  // the highlighted file, if any
  void EnterDir(int32_t index);
  bool ApplyMasks(const std::string& text);  // false when its folder cannot be made current
  void Help();

  Context& ctx_;
  dos::Machine& machine_;
  std::string title_ = " Choose a file ";
  std::string startDir_;
  std::string masks_ = "*.*";
  uint8_t attrMask_ = dos::attr::kAny;
  FileList::Order order_;
  HelpProc help_;
  std::string chosen_;

  // The state of one run.
  std::vector<ListEntry> files_;
  std::vector<ListEntry> dirs_;
  std::vector<char> drives_;
  Column filesCol_, dirsCol_;
  std::string name_;
  size_t namePos_ = 0, nameScroll_ = 0;
  bool eraseFirst_ = true;
  int focus_ = 0;
  uint8_t result_ = 0;
  WindowColours colours_{};
};

}  // namespace kit
