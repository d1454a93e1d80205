// SQLite's memory from free lists of our own, for harnesses that open a
// store at every input. Opening a database, reading its schema and
// preparing statements make hundreds of small allocations; through
// AddressSanitizer's allocator (its stack traces, its quarantine) they were
// half of a run's time. SQLite is not instrumented, so its own blocks gain
// nothing from that allocator; a freed block here is poisoned until it is
// handed out again, so a late read through a pointer SQLite gave us (a
// column's text after its statement is gone) is still reported.
//
// Only the harness's thread calls SQLite, so the lists take no lock.
// UsePooledSqliteMemory() must run before anything opens a database; it
// also sets SQLite up for one thread.
#pragma once

#include <sanitizer/asan_interface.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz_util.h"

namespace fuzz {
namespace sqlite_pool {

// Blocks of 2^kMinShift up to 2^kMaxShift bytes; larger ones go straight
// to malloc and back. The header keeps the block's class, its size asked
// for and, while it is free, the next free block of its class (outside the
// poisoned part, where the leak checker still sees it); and 16-byte
// alignment.
constexpr int kMinShift = 4, kMaxShift = 20, kLarge = 255;
constexpr size_t kHeader = 16;

struct Header {
  unsigned char cls;
  int asked;
  Header* next;
};
static_assert(sizeof(Header) == kHeader);
inline Header* g_free[kMaxShift + 1];

// The allocator is no code under test: its branches are left out of the
// coverage, which SQLite's thousands of calls would otherwise fill.
FUZZ_UNTRACED inline int ClassOf(int n) {
  if (n <= (1 << kMinShift)) return kMinShift;
  const int shift = 32 - __builtin_clz(static_cast<unsigned>(n - 1));
  return shift <= kMaxShift ? shift : kLarge;
}

FUZZ_UNTRACED inline Header* Head(void* p) {
  return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - kHeader);
}

FUZZ_UNTRACED inline void* Malloc(int n) {
  if (n <= 0) n = 1;
  const int cls = ClassOf(n);
  Header* head;
  if (cls != kLarge && g_free[cls]) {
    head = g_free[cls];
    g_free[cls] = head->next;
    ASAN_UNPOISON_MEMORY_REGION(head + 1, size_t{1} << cls);
  } else {
    const size_t size = cls == kLarge ? static_cast<size_t>(n) : size_t{1} << cls;
    head = static_cast<Header*>(std::malloc(kHeader + size));
    if (!head) return nullptr;
  }
  head->cls = static_cast<unsigned char>(cls);
  head->asked = n;
  head->next = nullptr;
  return head + 1;
}

FUZZ_UNTRACED inline int Size(void* p) {
  if (!p) return 0;
  const Header* head = Head(p);
  return head->cls == kLarge ? head->asked : 1 << head->cls;
}

FUZZ_UNTRACED inline void Free(void* p) {
  if (!p) return;
  Header* head = Head(p);
  const int cls = head->cls;
  if (cls == kLarge) {
    std::free(head);
    return;
  }
  head->next = g_free[cls];
  g_free[cls] = head;
  ASAN_POISON_MEMORY_REGION(head + 1, size_t{1} << cls);
}

FUZZ_UNTRACED inline void* Realloc(void* p, int n) {
  if (!p) return Malloc(n);
  if (n <= Size(p) && Head(p)->cls != kLarge) return p;
  void* q = Malloc(n);
  if (!q) return nullptr;
  const int old = Size(p);
  __builtin_memcpy(q, p, static_cast<size_t>(old < n ? old : n));
  Free(p);
  return q;
}

FUZZ_UNTRACED inline int Roundup(int n) {
  const int cls = ClassOf(n);
  return cls == kLarge ? n : 1 << cls;
}

inline int Init(void*) { return SQLITE_OK; }
inline void Shutdown(void*) {}

}  // namespace sqlite_pool

inline void UsePooledSqliteMemory() {
  // One thread calls SQLite: its mutexes would be a twentieth of a run. (The
  // store itself turns SQLite's memory figures off.)
  CHECK(sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK,
        "SQLite cannot be set up: it was used before");
  static const sqlite3_mem_methods kMethods = {
      sqlite_pool::Malloc,  sqlite_pool::Free, sqlite_pool::Realloc,  sqlite_pool::Size,
      sqlite_pool::Roundup, sqlite_pool::Init, sqlite_pool::Shutdown, nullptr};
  CHECK(sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK,
        "SQLite's memory cannot be set: it was used before");
}

}  // namespace fuzz
