// The directory search: find-first and find-next over one folder's names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>

#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

namespace detail {

bool AttrOf(const struct stat& st, std::string_view hostName, uint8_t& a) {
  if (S_ISDIR(st.st_mode)) {
    a = attr::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    // Read-only follows the owner's write bit, never access(): root may write anything.
    a = attr::kArchive | ((st.st_mode & S_IWUSR) ? 0 : attr::kReadOnly);
  } else {
    return false;
  }
  if (!hostName.empty() && hostName[0] == '.') a |= attr::kHidden;
  return true;
}

void FillFound(const struct stat& st, uint32_t index, uint8_t a, Search::Found& f,
               LocalClock* clock) {
  f.index = index;
  f.attr = a;
  f.size = (a & attr::kDirectory)                           ? 0
           : static_cast<uint64_t>(st.st_size) > UINT32_MAX ? UINT32_MAX
                                                            : static_cast<uint32_t>(st.st_size);
  f.dev = static_cast<uint64_t>(st.st_dev);
  f.ino = static_cast<uint64_t>(st.st_ino);
  if (clock) {
    clock->Pack(st.st_mtim.tv_sec, f.date, f.time);
  } else {
    ToDosDateTime(st.st_mtim.tv_sec, f.date, f.time);
  }
}

// Hidden, system and directory entries need their bit in the search mask;
// read-only and archive never keep an entry out.
bool Allowed(uint8_t entryAttr, uint8_t mask) {
  constexpr uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (entryAttr & kSpecial & ~mask) == 0;
}

}  // namespace detail

namespace {

// Fills the records of the matched names, in their order. Each costs one
// stat, which in a large folder is nearly all the work of a search; it is
// shared among a few threads there, each writing its own slots.
void StatEntries(int dfd, const NameTable& table, const std::vector<uint32_t>& matched,
                 uint8_t attrMask, std::vector<Search::Found>& out) {
  constexpr size_t kParallelFrom = 4096;
  constexpr unsigned kMaxThreads = 4;
  size_t base = out.size();
  out.resize(base + matched.size());
  std::vector<uint8_t> keep(matched.size(), 0);
  auto work = [&](size_t from, size_t to) {
    struct stat st;
    detail::LocalClock clock;
    for (size_t i = from; i < to; ++i) {
      const NameTable::Entry& e = table.entries[matched[i]];
      uint8_t a;
      if (::fstatat(dfd, table.HostC(e), &st, 0) != 0 || !AttrOf(st, table.Host(e), a) ||
          !Allowed(a, attrMask)) {
        continue;
      }
      FillFound(st, matched[i], a, out[base + i], &clock);
      keep[i] = 1;
    }
  };
  unsigned threads = 1;
  if (matched.size() >= kParallelFrom) {
    threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  }
  if (threads == 1) {
    work(0, matched.size());
  } else {
    std::vector<std::thread> pool;
    size_t chunk = (matched.size() + threads - 1) / threads;
    try {
      for (unsigned t = 1; t < threads; ++t) {
        size_t from = std::min(matched.size(), t * chunk);
        pool.emplace_back(work, from, std::min(matched.size(), from + chunk));
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the rest is done here.
      for (size_t t = pool.size() + 1; t < threads; ++t) {
        size_t from = std::min(matched.size(), t * chunk);
        work(from, std::min(matched.size(), from + chunk));
      }
    }
    work(0, std::min(matched.size(), chunk));
    for (std::thread& t : pool) t.join();
  }
  size_t n = base;
  for (size_t i = 0; i < matched.size(); ++i) {
    if (!keep[i]) continue;
    if (n != base + i) out[n] = out[base + i];
    ++n;
  }
  out.resize(n);
}

}  // namespace

Error Machine::FindFirst(std::string_view mask, uint8_t attrMask, Search& search,
                         DirEntry& out) const {
  search = Search{};
  Impl::Parsed p;
  if (mask.empty()) return kFileNotFound;
  if (Error e = impl_->Parse(mask, p); e != kOk) return e;
  Impl::Place place;
  if (Error e = impl_->Walk(p, place); e != kOk) return e;
  // The volume bit alone asks for the label; this machine's drives have none.
  if (attrMask == attr::kVolume) return kFileNotFound;
  char m[11];
  // A bare root or a trailing backslash names no entry: DOS finds nothing.
  if (p.last.empty() || !detail::ToFcb(p.last, true, m)) return kFileNotFound;

  std::string folder = impl_->HostOf(place);
  auto table = impl_->cache.Get(folder);
  if (!table) return kPathNotFound;
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return FromErrno(errno, kPathNotFound) == kAccessDenied ? kAccessDenied : kPathNotFound;
  struct stat st;
  if (!place.dos.empty() && (attrMask & attr::kDirectory)) {
    for (uint32_t special : {Search::kDot, Search::kDotDot}) {
      const char* name = special == Search::kDot ? "." : "..";
      char n[11];
      detail::ToFcb(name, false, n);
      if (detail::FcbMatch(m, n) && ::fstatat(dfd, name, &st, 0) == 0) {
        search.found.emplace_back();
        FillFound(st, special, attr::kDirectory, search.found.back());
      }
    }
  }
  std::vector<uint32_t> matched;
  if (!detail::FcbHasWildcards(m)) {
    if (m[0] != '.') {
      if (const NameTable::Entry* e = table->Find(detail::FromFcb(m))) {
        matched.push_back(static_cast<uint32_t>(e - table->entries.data()));
      }
    }
  } else {
    for (size_t i = 0; i < table->entries.size(); ++i) {
      const NameTable::Entry& e = table->entries[i];
      if (e.dosLength != 0 && detail::FcbMatch(m, e.fcb)) matched.push_back(static_cast<uint32_t>(i));
    }
  }
  StatEntries(dfd, *table, matched, attrMask, search.found);
  ::close(dfd);
  if (search.found.empty()) return kFileNotFound;
  search.listing = std::move(table);
  return FindNext(search, out);
}

Error Machine::FindNext(Search& search, DirEntry& out) const {
  if (search.next >= search.found.size()) return kNoMoreFiles;
  const Search::Found& f = search.found[search.next++];
  if (f.index == Search::kDot || f.index == Search::kDotDot) {
    const char* name = f.index == Search::kDot ? "." : "..";
    out.name = name;
    out.hostName = HostName::Literal(name);
  } else {
    const NameTable& table = *search.listing;
    const NameTable::Entry& e = table.entries[f.index];
    out.name.assign(e.Dos());
    // The entry keeps the listing's names alive, however long it lives.
    out.hostName = HostName(search.listing, table.HostC(e));
  }
  out.attr = f.attr;
  out.size = f.size;
  out.date = f.date;
  out.time = f.time;
  out.dev = f.dev;
  out.ino = f.ino;
  // The last one handed out, the records go.
  if (search.next == search.found.size()) search = Search{};
  return kOk;
}

bool Machine::PathExists(std::string_view path) const {
  Search s;
  DirEntry e;
  return FindFirst(path, attr::kAny, s, e) == kOk;
}

}  // namespace dos
