// While a program runs, COMMAND.COM keeps only its small resident part in
// memory; the transient part is overwritten and loaded again afterwards. fdk
// does the same with its own pages: before a child runs, the clean,
// read-only pages it maps from files (its code, libstdc++'s, libc's) are
// dropped from its resident set, and the heap is trimmed. They come back
// from the page cache on first touch when the child has ended.
#pragma once

#include <cstddef>

namespace batch {

// Drops the resident pages of every read-only file mapping of this process
// that holds no private (copied-on-write) pages. Returns the bytes of
// mappings released.
size_t ReleaseTransientPages();

}  // namespace batch
