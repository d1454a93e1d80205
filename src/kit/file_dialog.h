// The file dialog: a Name box, a Files list, a Directories list (with the
// drives as "[ -C- ]") and the buttons OK, Cancel and Help, in a window from
// (18, 3) to (63, 22).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dos/dos.h"
#include "kit/context.h"
#include "kit/file_list.h"

namespace kit {

class FileDialog {
 public:
  // Ids of the dialog's fields, handed to the help procedure.
  enum FieldId : uint16_t { kNameField = 1, kFilesField, kDirsField, kOkButton, kCancelButton, kHelpButton };
  using HelpProc = std::function<void(uint16_t fieldId)>;

  FileDialog(Context& ctx, dos::Machine& machine);

  void SetTitle(std::string title) { title_ = std::move(title); }
  void SetStartDir(std::string dir);  // kept to at most 80 characters
  void SetMasks(std::string masks) { masks_ = std::move(masks); }
  void SetAttrMask(uint8_t mask) { attrMask_ = mask; }
  void SetOrder(FileList::Order order) { order_ = std::move(order); }
  void SetHelp(HelpProc help) { help_ = std::move(help); }

  // 3: a file was chosen; 4: Cancel or Esc. Makes the start directory current
  // for the run (a failure is ignored) and the former one current again after it.
  uint8_t Run();
  // After 3: the Name box's text when it holds no wildcard and is not empty;
  // else the directory current at the end (at most 80 characters, a
  // backslash added unless it ends in ':' or '\') and the highlighted file.
  const std::string& ChosenFile() const { return chosen_; }

 private:
  Context& ctx_;
  dos::Machine& machine_;
  std::string title_ = " Choose a file ";
  std::string startDir_;
  std::string masks_ = "*.*";
  uint8_t attrMask_ = dos::attr::kAny;
  FileList::Order order_;
  HelpProc help_;
  std::string chosen_;
};

}  // namespace kit
