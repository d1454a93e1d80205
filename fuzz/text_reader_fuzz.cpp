// The DOS text reader on arbitrary file bytes. Every line it gives must be a
// piece of the file before any Ctrl-Z, without its line end, at most 255
// characters; the lines together account for the file; reading ends.
#include <filesystem>

#include "dos/dos.h"
#include "fuzz_util.h"


namespace {
std::string g_root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzz::MakeScratch("text");
  std::atexit([] { std::filesystem::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteHostFile(g_root + "/T.TXT", bytes);
  dos::Machine m;
  CHECK(m.Mount('C', g_root) == dos::kOk, "mount");
  dos::TextReader reader;
  CHECK(m.OpenText("C:\\T.TXT", reader) == dos::kOk, "open");

  // The expected lines, by the rule as written: CR (with an LF behind it
  // skipped) or a lone LF ends a line, Ctrl-Z ends the file.
  std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> expect;
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    expect.push_back(text.substr(i, std::min<size_t>(end - i, 255)));
    i = end;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n' && (i == end || text[end] == '\r')) ++i;
  }
  size_t n = 0;
  while (!reader.AtEnd()) {
    CHECK(n < expect.size(), "more lines than the file holds");
    std::string line = reader.ReadLine();
    CHECK(line == expect[n], "line " + std::to_string(n + 1) + " differs");
    ++n;
  }
  CHECK(n == expect.size(), "fewer lines than the file holds");
  CHECK(reader.ReadLine().empty() && reader.AtEnd(), "reading at the end gave text");
  return 0;
}
