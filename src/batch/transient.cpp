#include "batch/transient.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace batch {
namespace {

struct Mapping {
  unsigned long start = 0, end = 0;
  bool candidate = false;  // read-only, private, backed by a file
  bool clean = true;       // no copied-on-write or dirty pages
};

}  // namespace

size_t ReleaseTransientPages() {
  malloc_trim(0);
  // Read everything first: madvise must not run while smaps is being parsed.
  std::vector<Mapping> maps;
  if (FILE* f = std::fopen("/proc/self/smaps", "re")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long start, end;
      char perms[8] = {};
      unsigned long long offset;
      char dev[16];
      unsigned long inode;
      int pathAt = 0;
      if (std::sscanf(line, "%lx-%lx %7s %llx %15s %lu %n", &start, &end, perms, &offset, dev,
                      &inode, &pathAt) >= 6 &&
          std::strchr(line, '-') < std::strchr(line, ' ')) {
        Mapping m;
        m.start = start;
        m.end = end;
        // A writable mapping holds data; a shared one may be someone else's.
        m.candidate = inode != 0 && perms[1] == '-' && perms[3] == 'p';
        maps.push_back(m);
        continue;
      }
      if (maps.empty()) continue;
      unsigned long kb = 0;
      // Pages the loader relocated (RELRO) are private copies: dropping
      // them would bring back the unrelocated bytes of the file.
      if ((std::sscanf(line, "Anonymous: %lu kB", &kb) == 1 ||
           std::sscanf(line, "Private_Dirty: %lu kB", &kb) == 1 ||
           std::sscanf(line, "Swap: %lu kB", &kb) == 1) &&
          kb != 0)
        maps.back().clean = false;
    }
    std::fclose(f);
  }
  size_t released = 0;
  for (const Mapping& m : maps) {
    if (!m.candidate || !m.clean) continue;
    if (madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED) == 0)
      released += m.end - m.start;
  }
  return released;
}

}  // namespace batch
