#include "dos/dos.h"

namespace dos {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr size_t kMaxLine = 255;
}  // namespace

std::string TextReader::ReadLine() {
  std::string line;
  while (pos_ < data_.size()) {
    char c = data_[pos_];
    if (c == kCtrlZ) {
      pos_ = data_.size();  // nothing behind a Ctrl-Z is part of the file
      break;
    }
    ++pos_;
    if (c == '\r') {
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      break;
    }
    if (c == '\n') break;
    if (line.size() < kMaxLine) line += c;
  }
  return line;
}

bool TextReader::AtEnd() const { return pos_ >= data_.size() || data_[pos_] == kCtrlZ; }

}  // namespace dos
