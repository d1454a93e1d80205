// The tag list as the launch batch file reads it: a view of a kit::FileList
// after its run, entries numbered from 1 in list order.
#pragma once

#include <string>

#include "core/batch_file.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/file_list.h"

namespace browse {

// The folder to put before a bare name of the list (filled without AnimDir)
// so that the name means the file that was listed: none while the list shows
// the current directory, where a bare name resolves; the list directory once
// Enter on a folder moved the list elsewhere (the kit has gone back to the
// current directory by the time the names are used).
std::string MovedListDir(const kit::FileList& list, const dos::Machine& machine);

class FileListTags : public core::TagSource {
 public:
  explicit FileListTags(const kit::FileList& list)
      : list_(list), folder_(MovedListDir(list, *core::Sys.dos)) {}
  int32_t Count() const override { return list_.Count(); }
  bool Tagged(int32_t n) const override { return list_.Tagged(n); }
  std::string Name(int32_t n) const override { return list_.Name(n); }
  std::string HighlightedPath() const override { return list_.HighlightedPath(); }
  std::string Folder() const override { return folder_; }

 private:
  const kit::FileList& list_;  // outlives the view: both live for one pass
  std::string folder_;
};

}  // namespace browse
