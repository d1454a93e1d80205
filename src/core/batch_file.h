// FDK.BAT, the launch batch file in the current directory, in its resting
// form and its two show forms. Every form starts with the same 35 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace core {

constexpr int kResumeOffset = 35;

// What WriteTagBatch reads from the tag list: entries numbered from 1 in
// list order.
class TagSource {
 public:
  virtual ~TagSource() = default;
  virtual int32_t Count() const = 0;
  virtual bool Tagged(int32_t n) const = 0;
  virtual std::string Name(int32_t n) const = 0;  // bare DOS name
  virtual std::string HighlightedPath() const = 0;
  // Without AnimDir: what goes before a bare name so that it names the listed
  // file ("" when the list showed the current directory).
  virtual std::string Folder() const { return {}; }
};

// Each writes the whole file anew. A failure is reported in a box (see
// core/file_failures.h); the two show forms then answer false, and the
// caller must not leave for the batch: it would replay its old lines.
void WriteStartBatch();
bool WriteShowBatch();
bool WriteTagBatch(const TagSource& list);
// The "Batchfile Not Found" dialog, which then writes the resting form.
void ShowBatchfileNotFound();

}  // namespace core
