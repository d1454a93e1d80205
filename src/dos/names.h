// Inner helpers of the DOS machine: 8.3 names in their FCB form, short
// aliases for host names, and the per-folder name table with its cache.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/alias_store.h"

namespace dos::detail {

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string Upper(std::string_view s);

// A character DOS allows in a file name (after upper-casing). Bytes of 0x80
// and above are refused: this machine gives non-ASCII host names an alias,
// so no DOS name can hold them.
bool IsNameChar(unsigned char c);

// The 11-character FCB form of a name or mask: 8 name characters, 3
// extension characters, padded with blanks. A '*' (masks only) fills the
// rest of its part with '?'; characters beyond 8 or 3 are dropped, as DOS
// drops them. "." and ".." stand as they are. False for a malformed text
// (empty, a second dot, a character DOS does not allow).
bool ToFcb(std::string_view text, bool wildcards, char out[11]);
// The plain name of an FCB form ("SPIN    GL " -> "SPIN.GL").
std::string FromFcb(const char fcb[11]);
bool FcbHasWildcards(const char fcb[11]);
bool FcbMatch(const char mask[11], const char name[11]);

// DOS date and time of many host times, as ToDosDateTime gives them, without
// asking the C library's time zone code (which takes a global lock) for
// each: the zone's offset is kept per quarter hour, the step in which every
// zone has changed its offset since 1980.
class LocalClock {
 public:
  void Pack(int64_t unixSeconds, uint16_t& date, uint16_t& time);

 private:
  struct Slot {
    int64_t quarter = INT64_MIN;
    long offset = 0;
    bool uniform = false;  // the offset holds for the whole quarter hour
  };
  Slot slots_[64];
};

// The short alias stem parts of a host name: up to six usable characters of
// the name and up to three of the extension (after the last dot).
void AliasParts(std::string_view host, std::string& base, std::string& ext);

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The DOS names of one host folder, in the host's directory order (DOS gives
// its entries in directory order too). The host names lie one after the
// other in one buffer, so a search over every entry walks memory in order.
struct NameTable {
  struct Entry {
    uint32_t hostOffset;
    uint16_t hostLength;
    unsigned char type;  // DT_* from readdir, DT_UNKNOWN when the host did not say
    uint8_t dosLength;
    char dos[12];  // the DOS name, not terminated
    char fcb[11];  // its FCB form, for mask matching
    std::string_view Dos() const { return {dos, dosLength}; }
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  std::string hostNames;  // every host name, each followed by a NUL
  std::vector<Entry> entries;
  // The index by DOS name: open addressing, at most half full. A slot holds
  // an entry number and 32 bits of its name's hash, so a probe past another
  // name rarely has to read that entry. Flat, so numbering a large folder
  // costs a few cache misses a name.
  struct Slot {
    uint32_t entry = kNone;
    uint32_t tag = 0;
  };
  std::vector<Slot> byDos;
  size_t named = 0;  // entries in byDos

  const char* HostC(const Entry& e) const { return hostNames.data() + e.hostOffset; }
  std::string_view Host(const Entry& e) const { return {HostC(e), e.hostLength}; }
  const Entry* Find(std::string_view dosName) const {
    if (byDos.empty()) return nullptr;
    uint32_t i = byDos[SlotOf(dosName)].entry;
    return i == kNone ? nullptr : &entries[i];
  }
  void Add(std::string_view host, unsigned char type);

  // Empties the index, with room for every entry.
  void ResetIndex();
  // The slot that holds `dosName`, or the empty slot where it would go
  // (its tag already set).
  size_t SlotOf(std::string_view dosName);
  size_t SlotOf(std::string_view dosName) const {
    return const_cast<NameTable*>(this)->SlotOf(dosName);
  }
  bool Free(size_t slot) const { return byDos[slot].entry == kNone; }
};

// What a listing changes in the alias store.
struct NameChanges {
  std::vector<uint32_t> given;    // table entries whose DOS name is to be kept
  std::vector<uint32_t> dropped;  // held rows whose host name the folder no longer holds
  bool Empty() const { return given.empty() && dropped.empty(); }
};

// Gives every host name of a table its DOS name. The rules, in order:
// 1. A host name keeps the DOS name it was given before (`held`, from the
//    alias store), for as long as it exists: first come keeps the name.
// 2. A newcomer that is a valid 8.3 name once upper-cased keeps that name
//    unless it is already given. Among newcomers that clash, the first in
//    byte order of the host names keeps it; a host name spelt exactly as its
//    DOS name ("FOO.GL") sorts before every other spelling, so nearly all
//    DOS-era names keep their own.
// 3. Every other newcomer gets an alias NAME~N.EXT (the first usable
//    characters of the name and of the extension after the last dot), in
//    byte order of the host names, with the smallest number not given in
//    the folder. So a folder listed for the first time gets the same aliases
//    whatever order readdir returns, and a new file literally named
//    "LONGNA~1.GL" does not take over a held alias.
// Numbering costs O(n log n) for any names: each run of candidate names
// ("ANIMA~10" .. "ANIMA~99") keeps the next number to try, shared by all
// stems that cut down to it. A name for which no number fits in 8.3 stays
// without a DOS name and is never listed. `changes`, when given, receives
// what the store is to learn.
void AssignDosNames(NameTable& table, const AliasStore::Rows& held = AliasStore::Rows{},
                    NameChanges* changes = nullptr);
void AssignDosNames(NameTable& table, const std::vector<AliasStore::Row>& held,
                    NameChanges* changes = nullptr);

// What shows that a file or folder changed: its identity, size and stamps.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  static Stamp Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// Whether a file or folder changed so lately, by its stamps, that another
// change within the same clock tick would leave them as they are.
bool ChangedWithinTick(const struct stat& st);

// Tables of recently used folders, and the store their names are kept in.
//
// A table is reused while the folder's inode, mtime, ctime and size are as
// they were when it was listed, and the listing was not "racy": a change in
// the same timestamp tick as the listing, after it, would leave the stamp
// unchanged (the rule of git's index). Before listing a folder whose stamp
// lies within the current tick, the cache waits the tick out (a few
// milliseconds), so a busy folder is listed once per change, and a folder
// that does not change is never listed again. On a file system with coarse
// stamps (whole seconds: FAT, some network mounts) or a stamp from the
// future, a table is read afresh at every use until the stamp has aged.
class NameCache {
 public:
  void SetStore(AliasStore* store) { store_ = store; }  // not owned; may be null
  std::shared_ptr<const NameTable> Get(const std::string& hostFolder);
  void Invalidate(const std::string& hostFolder);
  // The DOS name the store holds for `host` in `hostFolder`, without listing
  // the folder: a stored name stays its host name's for as long as the host
  // name is there, whatever else the folder gains or loses. False when this
  // process holds the folder's names itself (listed, or names the store did
  // not take), or the store has no such row: the folder is then listed.
  bool StoredName(const std::string& hostFolder, std::string_view host, std::string& dos);
  // The same the other way: the host name the store holds for DOS name `dos`.
  bool StoredHost(const std::string& hostFolder, std::string_view dos, std::string& host);
  // Both keep what the store answered for as long as the folder's stamp
  // stays as it was: a stored name changes hands only after its host name
  // went, which changes the folder. A walk to the same folder again (a
  // start names the current folder several times) then costs a stat of each
  // folder on the way, not a read of the store.
  // How many times a folder was read from the host, for tests and benchmarks.
  uint64_t Listings() const { return listings_; }
  // Between Hold and Release a folder looked at once is taken as it was:
  // for the lookups of one command, in which nothing of ours writes to a
  // folder without Invalidate. A Hold begins afresh.
  void Hold() {
    ++epoch_;
    holding_ = true;
  }
  void Release() { holding_ = false; }

  // The tables as bytes, for the same program started again (fdk after each
  // program of a batch file): the most recently used first, at most
  // `budget` bytes of them, racy ones left out. Restore takes them up, each
  // good for as long as its folder's stamp stays as it was, as if this
  // process had listed them; bytes it cannot read are ignored whole.
  std::string Save(size_t budget) const;
  void Restore(std::string_view bytes);

 private:
  struct Slot {
    Stamp stamp;  // the folder's when it was listed
    bool racy = false;
    uint64_t used = 0;
    uint64_t looked = 0;  // the Hold in which the folder was last looked at
    std::shared_ptr<const NameTable> table;
  };
  void Name(NameTable& table, int dirFd, const std::string& hostFolder);
  // Whether the store is the one to ask for the folder's names: it is not
  // listed here, and holds every name given to it here.
  bool MayAskStore(const std::string& hostFolder) const;
  // What the store said of names in a folder not listed here, while the
  // folder stood as `stamp` says; keys are 'D' and a host name (its DOS
  // name asked) or 'H' and a DOS name (its host name asked).
  struct Answers {
    Stamp stamp;
    std::unordered_map<std::string, std::string> byName;
  };
  using Ask = bool (AliasStore::*)(std::string_view, std::string_view, std::string&);
  bool AskStore(const std::string& hostFolder, char way, std::string_view name, Ask ask,
                std::string& answer);

  static constexpr size_t kMaxFolders = 64;
  std::unordered_map<std::string, Slot> slots_;
  uint64_t clock_ = 0;
  uint64_t listings_ = 0;
  uint64_t epoch_ = 0;
  bool holding_ = false;
  AliasStore* store_ = nullptr;
  // Names this process gave that the store did not take (a store it may
  // only read, a write lock not had in time, a failed write), per folder:
  // they hold for the rest of the process, so a folder listed again after
  // a change keeps the names it showed.
  std::unordered_map<std::string, std::vector<AliasStore::Row>> unsaved_;
  std::unordered_map<std::string, Answers> answers_;
};

}  // namespace dos::detail
