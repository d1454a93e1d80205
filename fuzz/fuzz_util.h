// Shared helpers of the fuzz harnesses: a scratch host folder, lexical path
// checks, and an abort that says which invariant broke.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// For a harness's own loops over thousands of cells or bytes: the coverage of
// the checks says nothing about the code under test, and tracing each of
// their comparisons would cost more than the run itself.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

// AddressSanitizer keeps freed memory aside for a while to catch late uses;
// with its usual 256 MB, code that allocates much (SQLite, the name tables)
// touches fresh pages at every input and spends a third of its time in page
// faults. A few megabytes still hold what one input freed. (One definition
// per harness: each is one source file.)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace fuzz {

// Stops the run with a message; libFuzzer saves the input that led here.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

// Checks an invariant. The message is built only when it broke: the checks
// run millions of times, and building their texts would cost more than the
// code under test.
#define CHECK(ok, what)                 \
  do {                                  \
    if (!(ok)) ::fuzz::Fail(what);      \
  } while (0)

namespace fuzz {

// A host path normalised by text alone: empty and "." parts dropped, ".."
// taking one back; symbolic links are not followed, on purpose.
inline std::string Lexical(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Whether `path` is `folder` or lies below it, both normalised by text.
inline bool Below(const std::string& path, const std::string& folder) {
  std::string p = Lexical(path), f = Lexical(folder);
  if (f == "/") return p[0] == '/';
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

// A fresh folder under $TMPDIR, else under /dev/shm where it can be
// written (a memory file system: the harnesses that change folders run
// several times faster there), else under /tmp; its real path.
inline std::string MakeScratch(const char* tag) {
  std::filesystem::path base = std::getenv("TMPDIR")        ? std::getenv("TMPDIR")
                               : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                 : "/tmp";
  std::string templ = (base / (std::string("fdk-fuzz-") + tag + "-XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) Fail("mkdtemp");
  char* real = ::realpath(templ.c_str(), nullptr);
  std::string out = real;
  std::free(real);
  return out;
}

inline void WriteHostFile(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fuzz
