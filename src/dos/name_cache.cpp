// The name cache: tables of recently used folders, read again only when a
// folder changed, and handed from one start of fdk to the next.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "dos/names.h"

namespace dos::detail {

namespace {

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

int64_t NowNs() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Ns(now);
}

// When the folder last changed, by its own stamps.
int64_t ChangedNs(const struct stat& st) { return std::max(Ns(st.st_mtim), Ns(st.st_ctim)); }

constexpr int64_t kMs = 1000000;

// How far apart two changes may lie and still get the same stamp. The
// kernel stamps files from its coarse clock, one tick behind at most; a
// stamp without nanoseconds comes from a file system that keeps whole
// seconds, or two of them (FAT).
int64_t Granularity(const struct stat& st) {
  if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0) return 2000 * kMs;
  static const int64_t tick = [] {
    timespec res{};
    int64_t ns = ::clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? Ns(res) : 10 * kMs;
    return std::clamp<int64_t>(ns, kMs, 20 * kMs);
  }();
  return tick + kMs;
}

}  // namespace

bool ChangedWithinTick(const struct stat& st) { return ChangedNs(st) + Granularity(st) > NowNs(); }

namespace {

// Longest wait before a listing, for a folder that changed within the tick.
constexpr int64_t kMaxWait = 25 * kMs;

}  // namespace

void NameCache::Name(NameTable& table, int dirFd, const std::string& hostFolder) {
  if (store_ == nullptr) {
    AssignDosNames(table);
    return;
  }
  AliasStore::Rows held;
  bool readable = store_->Load(hostFolder, held);
  // The names given here before that the store never took come after the
  // store's own; one that clashes with a stored name gives way.
  auto unsaved = unsaved_.find(hostFolder);
  auto mergeUnsaved = [&] {
    if (unsaved == unsaved_.end()) return;
    std::vector<const AliasStore::Row*> add;
    {
      std::unordered_map<std::string_view, bool, StringHash> taken;  // points into `held`
      for (size_t i = 0; i < held.size(); ++i) {
        taken[held[i].host] = true;
        taken[held[i].dos] = true;
      }
      for (const AliasStore::Row& r : unsaved->second) {
        if (!taken.count(r.host) && !taken.count(r.dos)) add.push_back(&r);
      }
    }
    for (const AliasStore::Row* r : add) held.Add(r->host, r->dos);
  };
  mergeUnsaved();
  NameChanges changes;
  AssignDosNames(table, held, &changes);
  // What this listing named, kept in memory when the store does not take it.
  auto keepInMemory = [&] {
    std::vector<AliasStore::Row> rows;
    for (const NameTable::Entry& e : table.entries) {
      if (table.Host(e) != e.Dos())
        rows.push_back({std::string(table.Host(e)), std::string(e.Dos())});
    }
    if (rows.empty()) {
      unsaved_.erase(hostFolder);
    } else {
      unsaved_[hostFolder] = std::move(rows);
    }
  };
  // A name readdir did not show may still be there (a rename racing the
  // listing): its row stays.
  auto confirmGone = [&] {
    struct stat st;
    std::erase_if(changes.dropped, [&](uint32_t r) {
      return ::fstatat(dirFd, held[r].HostC(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    });
  };
  confirmGone();
  // An unreadable store is not written over; without the write lock the
  // names hold in memory for the rest of the process.
  const bool fromMemory = unsaved != unsaved_.end();
  if (changes.Empty() && !fromMemory) return;
  if (!readable || !store_->Begin()) return keepInMemory();
  if (store_->ChangedByOthers()) {
    // Another process gave names meanwhile: they come first.
    if (!store_->Load(hostFolder, held)) {
      store_->Rollback();
      return keepInMemory();
    }
    unsaved = unsaved_.find(hostFolder);
    mergeUnsaved();
    AssignDosNames(table, held, &changes);
    confirmGone();
  }
  // Names held in memory only are written now that the store takes them.
  if (fromMemory) {
    changes.given.clear();
    for (uint32_t i = 0; i < table.entries.size(); ++i) {
      if (table.Host(table.entries[i]) != table.entries[i].Dos()) changes.given.push_back(i);
    }
  }
  // In key order, so the store's tree grows at its end instead of at random.
  std::sort(changes.given.begin(), changes.given.end(), [&](uint32_t a, uint32_t b) {
    return table.Host(table.entries[a]) < table.Host(table.entries[b]);
  });
  bool ok = true;
  for (uint32_t i : changes.given) {
    ok = ok && store_->Put(hostFolder, table.Host(table.entries[i]), table.entries[i].Dos());
  }
  for (uint32_t r : changes.dropped) ok = ok && store_->Drop(hostFolder, held[r].host);
  if (ok && store_->Commit()) {
    unsaved_.erase(hostFolder);
  } else {
    store_->Rollback();
    keepInMemory();
  }
}

std::shared_ptr<const NameTable> NameCache::Get(const std::string& hostFolder) {
  auto found = slots_.find(hostFolder);
  if (holding_ && found != slots_.end() && found->second.looked == epoch_) {
    found->second.used = ++clock_;
    return found->second.table;
  }
  struct stat st;
  if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    slots_.erase(hostFolder);
    return nullptr;
  }
  if (found != slots_.end()) {
    Slot& s = found->second;
    if (!s.racy && s.stamp == Stamp::Of(st)) {
      s.used = ++clock_;
      s.looked = holding_ ? epoch_ : 0;
      return s.table;
    }
  }

  // A folder changed within the current tick could change again unseen
  // after the listing: wait the tick out first, so the listing stays good.
  int64_t grain = Granularity(st);
  int64_t now = NowNs();
  int64_t changed = ChangedNs(st);
  if (grain <= kMaxWait && changed + grain > now && changed <= now + grain) {
    int64_t wait = std::min(changed + grain - now, kMaxWait);
    timespec ts{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    ::nanosleep(&ts, nullptr);
  }
  int64_t listedAt = NowNs();

  DIR* dir = ::opendir(hostFolder.c_str());
  if (dir == nullptr) return nullptr;
  struct stat before;
  if (::fstat(::dirfd(dir), &before) != 0) before = st;
  auto table = std::make_shared<NameTable>();
  while (dirent* d = ::readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    table->Add(n, d->d_type);
  }
  ++listings_;
  Name(*table, ::dirfd(dir), hostFolder);
  ::closedir(dir);
  bool racy = ChangedNs(before) + Granularity(before) > listedAt;

  if (found == slots_.end() && slots_.size() >= kMaxFolders) {
    auto oldest = std::min_element(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    slots_.erase(oldest);
  }
  Slot& s = slots_[hostFolder];
  s.stamp = Stamp::Of(before);
  s.racy = racy;
  s.used = ++clock_;
  s.looked = holding_ ? epoch_ : 0;
  s.table = std::move(table);
  return s.table;
}

void NameCache::Invalidate(const std::string& hostFolder) {
  slots_.erase(hostFolder);
  answers_.erase(hostFolder);
}

bool NameCache::MayAskStore(const std::string& hostFolder) const {
  return store_ != nullptr && slots_.count(hostFolder) == 0 && unsaved_.count(hostFolder) == 0;
}

bool NameCache::AskStore(const std::string& hostFolder, char way, std::string_view name, Ask ask,
                         std::string& answer) {
  if (!MayAskStore(hostFolder)) return false;
  struct stat st;
  if (::stat(hostFolder.c_str(), &st) != 0) return (store_->*ask)(hostFolder, name, answer);
  const Stamp now = Stamp::Of(st);
  std::string key(1, way);
  key.append(name);
  auto it = answers_.find(hostFolder);
  if (it != answers_.end() && it->second.stamp == now) {
    auto hit = it->second.byName.find(key);
    if (hit != it->second.byName.end()) {
      answer = hit->second;
      return true;
    }
  }
  // Only what the store holds is kept: a name it lacks may be given
  // elsewhere at any moment, without the folder changing.
  if (!(store_->*ask)(hostFolder, name, answer)) return false;
  if (ChangedWithinTick(st)) return true;  // a change in the same tick would not show
  if (it == answers_.end() && answers_.size() >= kMaxFolders) answers_.clear();
  Answers& a = answers_[hostFolder];
  if (!(a.stamp == now)) {
    a.stamp = now;
    a.byName.clear();
  }
  a.byName[std::move(key)] = answer;
  return true;
}

bool NameCache::StoredName(const std::string& hostFolder, std::string_view host, std::string& dos) {
  return AskStore(hostFolder, 'D', host, &AliasStore::FindDos, dos);
}

bool NameCache::StoredHost(const std::string& hostFolder, std::string_view dos, std::string& host) {
  return AskStore(hostFolder, 'H', dos, &AliasStore::FindHost, host);
}

}  // namespace dos::detail

namespace dos::detail {
namespace {

// Tells the format, and the layout of the entries copied as they lie.
constexpr uint32_t kSavedMagic = 0x4E4B4446 ^ (sizeof(NameTable::Entry) << 24);
static_assert(std::is_trivially_copyable_v<NameTable::Entry>);

struct SavedSlot {
  uint64_t dev, ino;
  int64_t mtimeSec, mtimeNsec, ctimeSec, ctimeNsec, size;
  uint32_t pathLength, entries, hostBytes, unused;
};
static_assert(std::is_trivially_copyable_v<SavedSlot> && sizeof(SavedSlot) == 72);

template <typename T>
void Append(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool Take(std::string_view& in, T& v) {
  if (in.size() < sizeof v) return false;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}

}  // namespace

std::string NameCache::Save(size_t budget) const {
  std::vector<const std::pair<const std::string, Slot>*> order;
  for (const auto& s : slots_)
    if (!s.second.racy && s.second.table) order.push_back(&s);
  std::sort(order.begin(), order.end(),
            [](auto* a, auto* b) { return a->second.used > b->second.used; });
  std::string out;
  Append(out, kSavedMagic);
  for (const auto* s : order) {
    const std::string& path = s->first;
    const Slot& slot = s->second;
    const NameTable& t = *slot.table;
    size_t bytes = sizeof(SavedSlot) + path.size() + t.hostNames.size() +
                   t.entries.size() * sizeof(NameTable::Entry);
    if (out.size() + bytes > budget) continue;
    const Stamp& stamp = slot.stamp;
    SavedSlot h{static_cast<uint64_t>(stamp.dev),
                static_cast<uint64_t>(stamp.ino),
                stamp.mtime.tv_sec,
                stamp.mtime.tv_nsec,
                stamp.ctime.tv_sec,
                stamp.ctime.tv_nsec,
                static_cast<int64_t>(stamp.size),
                static_cast<uint32_t>(path.size()),
                static_cast<uint32_t>(t.entries.size()),
                static_cast<uint32_t>(t.hostNames.size()),
                0};
    Append(out, h);
    out += path;
    out += t.hostNames;
    out.append(reinterpret_cast<const char*>(t.entries.data()),
               t.entries.size() * sizeof(NameTable::Entry));
  }
  return out;
}

void NameCache::Restore(std::string_view in) {
  uint32_t magic = 0;
  if (!Take(in, magic) || magic != kSavedMagic) return;
  std::vector<std::pair<std::string, Slot>> read;
  while (!in.empty()) {
    SavedSlot h;
    if (!Take(in, h)) return;
    uint64_t entryBytes = uint64_t{h.entries} * sizeof(NameTable::Entry);
    if (uint64_t{h.pathLength} + h.hostBytes + entryBytes > in.size()) return;
    Slot slot;
    slot.stamp.dev = static_cast<dev_t>(h.dev);
    slot.stamp.ino = static_cast<ino_t>(h.ino);
    slot.stamp.mtime = {static_cast<time_t>(h.mtimeSec), static_cast<long>(h.mtimeNsec)};
    slot.stamp.ctime = {static_cast<time_t>(h.ctimeSec), static_cast<long>(h.ctimeNsec)};
    slot.stamp.size = static_cast<off_t>(h.size);
    std::string path(in.substr(0, h.pathLength));
    in.remove_prefix(h.pathLength);
    auto table = std::make_shared<NameTable>();
    table->hostNames.assign(in.substr(0, h.hostBytes));
    in.remove_prefix(h.hostBytes);
    table->entries.resize(h.entries);
    std::memcpy(table->entries.data(), in.data(), entryBytes);
    in.remove_prefix(entryBytes);
    // Every entry must name a host name of the buffer and a DOS name that
    // fits; the index is built anew, so a DOS name given twice is refused.
    table->ResetIndex();
    for (uint32_t i = 0; i < h.entries; ++i) {
      const NameTable::Entry& e = table->entries[i];
      if (uint64_t{e.hostOffset} + e.hostLength >= table->hostNames.size() ||
          table->hostNames[e.hostOffset + e.hostLength] != '\0' || e.dosLength > sizeof e.dos)
        return;
      if (e.dosLength == 0) continue;
      size_t at = table->SlotOf(e.Dos());
      if (!table->Free(at)) return;
      table->byDos[at].entry = i;
      ++table->named;
    }
    slot.table = std::move(table);
    read.emplace_back(std::move(path), std::move(slot));
  }
  // The most recently used came first: they are the last to be evicted.
  for (auto it = read.rbegin(); it != read.rend(); ++it) {
    if (slots_.size() >= kMaxFolders) break;
    it->second.used = ++clock_;
    slots_[it->first] = std::move(it->second);
  }
}

}  // namespace dos::detail
