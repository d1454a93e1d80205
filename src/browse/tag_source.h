// The tag list as the launch batch file reads it: a view of a kit::FileList
// after its run, entries numbered from 1 in list order.
#pragma once

#include "core/batch_file.h"
#include "kit/file_list.h"

namespace browse {

class FileListTags : public core::TagSource {
 public:
  explicit FileListTags(const kit::FileList& list) : list_(list) {}
  int32_t Count() const override { return list_.Count(); }
  bool Tagged(int32_t n) const override { return list_.Tagged(n); }
  std::string Name(int32_t n) const override { return list_.Name(n); }
  std::string HighlightedPath() const override { return list_.HighlightedPath(); }

 private:
  const kit::FileList& list_;  // outlives the view: both live for one pass
};

}  // namespace browse
