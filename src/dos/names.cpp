#include "dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "dos/dos.h"

namespace dos {
namespace detail {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool IsNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

namespace {

// Fills one part (name or extension) of an FCB form. Returns false on a
// character DOS refuses.
bool FillPart(std::string_view part, bool wildcards, char* out, size_t width) {
  size_t n = 0;
  for (char raw : part) {
    char c = Upper(raw);
    if (wildcards && c == '*') {
      while (n < width) out[n++] = '?';
      return true;  // DOS ignores what follows the '*' in this part
    }
    if (!(wildcards && c == '?') && !IsNameChar(static_cast<unsigned char>(c))) return false;
    if (n < width) out[n++] = c;
  }
  while (n < width) out[n++] = ' ';
  return true;
}

}  // namespace

bool ToFcb(std::string_view text, bool wildcards, char out[11]) {
  if (text.empty()) return false;
  if (text == "." || text == "..") {
    std::memset(out, ' ', 11);
    std::memcpy(out, text.data(), text.size());
    return true;
  }
  size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  if (name.empty()) return false;
  return FillPart(name, wildcards, out, 8) && FillPart(ext, wildcards, out + 8, 3);
}

std::string FromFcb(const char fcb[11]) {
  std::string out;
  for (int i = 0; i < 8 && fcb[i] != ' '; ++i) out += fcb[i];
  if (fcb[8] != ' ') {
    out += '.';
    for (int i = 8; i < 11 && fcb[i] != ' '; ++i) out += fcb[i];
  }
  return out;
}

bool FcbHasWildcards(const char fcb[11]) { return std::memchr(fcb, '?', 11) != nullptr; }

bool FcbMatch(const char mask[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (mask[i] != '?' && mask[i] != name[i]) return false;
  }
  return true;
}

void AliasParts(std::string_view host, std::string& base, std::string& ext) {
  base.clear();
  ext.clear();
  size_t start = host.find_first_not_of('.');
  if (start == std::string_view::npos) start = host.size();
  std::string_view body = host.substr(start);
  size_t dot = body.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? body : body.substr(0, dot);
  std::string_view tail = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
  for (char raw : stem) {
    char c = Upper(raw);
    if (IsNameChar(static_cast<unsigned char>(c)) && base.size() < 6) base += c;
  }
  for (char raw : tail) {
    char c = Upper(raw);
    if (IsNameChar(static_cast<unsigned char>(c)) && ext.size() < 3) ext += c;
  }
  if (base.empty()) base = "_";
}

void NameTable::ResetIndex() {
  size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  byDos.assign(size, Slot{});
  named = 0;
}

size_t NameTable::SlotOf(std::string_view dosName) {
  size_t mask = byDos.size() - 1;
  uint64_t hash = std::hash<std::string_view>{}(dosName);
  uint32_t tag = static_cast<uint32_t>(hash >> 32);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    Slot& s = byDos[slot];
    if (s.entry == kNone) {
      s.tag = tag;  // for the entry that may be put here
      return slot;
    }
    if (s.tag == tag && entries[s.entry].Dos() == dosName) return slot;
  }
}

void NameTable::Add(std::string_view host, unsigned char type) {
  Entry e{};
  e.hostOffset = static_cast<uint32_t>(hostNames.size());
  e.hostLength = static_cast<uint16_t>(host.size());
  e.type = type;
  hostNames.append(host);
  hostNames.push_back('\0');
  entries.push_back(e);
}

namespace {

void SetDos(NameTable::Entry& e, std::string_view name) {
  e.dosLength = static_cast<uint8_t>(name.size());
  std::memcpy(e.dos, name.data(), name.size());
  ToFcb(name, false, e.fcb);
}

void Put(NameTable& table, size_t slot, uint32_t i) {
  table.byDos[slot].entry = i;
  ++table.named;
}

void UpperInto(std::string_view s, std::string& out) {
  out.assign(s);
  for (char& c : out) c = Upper(c);
}

// Numbers the aliases of the host names in `needAlias`, in byte order of
// the host names. For a stem, the names with a d-digit number form one run
// ("ANIMAT~1".."ANIMAT~9", then "ANIMA~10".."ANIMA~99", ...); stems that cut
// down to the same run share it. Every run keeps the next number to try:
// the numbers below it are all given, since names are never freed while
// numbering. Each try either gives a name or passes one already given, so
// the whole folder costs O(n) tries after the sort.
void AssignAliases(NameTable& table, std::vector<uint32_t>& needAlias) {
  auto& entries = table.entries;
  std::sort(needAlias.begin(), needAlias.end(), [&](uint32_t a, uint32_t b) {
    return table.Host(entries[a]) < table.Host(entries[b]);
  });
  std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>> next;
  std::string base, ext, run, alias;
  char digits[12];
  for (uint32_t i : needAlias) {
    AliasParts(table.Host(entries[i]), base, ext);
    uint32_t low = 1;
    bool given = false;
    for (int width = 1; width <= 7 && !given; ++width, low *= 10) {
      uint32_t high = low * 10 - 1;
      // "~" and the number take width + 1 of the name's 8 characters.
      std::string_view prefix = std::string_view(base).substr(0, 7 - width);
      run.assign(prefix);
      run += '.';
      run += ext;
      run += static_cast<char>('0' + width);
      auto it = next.find(run);
      if (it == next.end()) it = next.emplace(run, low).first;
      uint32_t& n = it->second;
      while (n <= high) {
        char* end = digits + sizeof digits;
        char* p = end;
        for (uint32_t v = n++; v != 0 || p == end; v /= 10) *--p = static_cast<char>('0' + v % 10);
        alias.assign(prefix);
        alias += '~';
        alias.append(p, static_cast<size_t>(end - p));
        if (!ext.empty()) {
          alias += '.';
          alias += ext;
        }
        size_t slot = table.SlotOf(alias);
        if (table.Free(slot)) {
          SetDos(entries[i], alias);
          Put(table, slot, i);
          given = true;
          break;
        }
      }
    }
  }
}

enum class Kind : uint8_t { kHeld, kExact, kOwn, kAlias };

}  // namespace

void AssignDosNames(NameTable& table, const std::vector<AliasStore::Row>& held,
                    NameChanges* changes) {
  AliasStore::Rows rows;
  for (const AliasStore::Row& r : held) rows.Add(r.host, r.dos);
  AssignDosNames(table, rows, changes);
}

void AssignDosNames(NameTable& table, const AliasStore::Rows& held, NameChanges* changes) {
  auto& entries = table.entries;
  table.ResetIndex();
  for (NameTable::Entry& e : entries) e.dosLength = 0;
  // The held rows by host name: open addressing over row numbers, at most
  // half full, where a map's nodes would cost a large folder several times
  // its rows' count. A host name held twice keeps its first row.
  size_t capacity = 1;
  while (capacity < held.size() * 2) capacity <<= 1;
  std::vector<uint32_t> heldIndex(held.empty() ? 0 : capacity, NameTable::kNone);
  auto heldSlot = [&](std::string_view host) {
    size_t i = StringHash{}(host) & (capacity - 1);
    while (heldIndex[i] != NameTable::kNone && held[heldIndex[i]].host != host)
      i = (i + 1) & (capacity - 1);
    return i;
  };
  for (uint32_t r = 0; r < held.size(); ++r) {
    size_t slot = heldSlot(held[r].host);
    if (heldIndex[slot] == NameTable::kNone) heldIndex[slot] = r;
  }
  std::vector<uint8_t> heldSeen(held.size(), 0);

  // 1. Names given before.
  std::vector<Kind> kind(entries.size(), Kind::kAlias);
  std::vector<uint32_t> exact, own, needAlias;
  std::string upper;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    NameTable::Entry& e = entries[i];
    std::string_view host = table.Host(e);
    if (!heldIndex.empty()) {
      if (uint32_t r = heldIndex[heldSlot(host)]; r != NameTable::kNone) {
        heldSeen[r] = 1;
        std::string_view dos = held[r].dos;
        // A stored name that is no DOS name, or that a damaged store gives
        // twice, is not kept: the host name is a newcomer again.
        bool usable = dos.size() <= sizeof e.dos && IsValid83(dos);
        size_t slot = usable ? table.SlotOf(dos) : 0;
        if (usable && table.Free(slot)) {
          SetDos(e, dos);
          Put(table, slot, i);
          kind[i] = Kind::kHeld;
          continue;
        }
      }
    }
    UpperInto(host, upper);
    if (!IsValid83(upper)) {
      needAlias.push_back(i);
    } else if (upper == host) {
      kind[i] = Kind::kExact;
      exact.push_back(i);
    } else {
      kind[i] = Kind::kOwn;
      own.push_back(i);
    }
  }
  // 2. Newcomers that are 8.3 names: exact spellings first, then the others,
  // the first in byte order keeping a clash.
  for (uint32_t i : exact) {
    SetDos(entries[i], table.Host(entries[i]));
    size_t slot = table.SlotOf(entries[i].Dos());
    if (table.Free(slot)) {
      Put(table, slot, i);
    } else {
      entries[i].dosLength = 0;
      kind[i] = Kind::kAlias;
      needAlias.push_back(i);
    }
  }
  for (uint32_t i : own) {
    NameTable::Entry& e = entries[i];
    UpperInto(table.Host(e), upper);
    SetDos(e, upper);
    size_t slot = table.SlotOf(e.Dos());
    uint32_t holder = table.byDos[slot].entry;
    if (holder == NameTable::kNone) {
      Put(table, slot, i);
      continue;
    }
    if (kind[holder] == Kind::kOwn && table.Host(e) < table.Host(entries[holder])) {
      entries[holder].dosLength = 0;
      kind[holder] = Kind::kAlias;
      needAlias.push_back(holder);
      table.byDos[slot].entry = i;  // the same name: the slot changes hands
    } else {
      e.dosLength = 0;
      kind[i] = Kind::kAlias;
      needAlias.push_back(i);
    }
  }
  // 3. Aliases.
  if (!needAlias.empty()) AssignAliases(table, needAlias);

  if (changes == nullptr) return;
  changes->given.clear();
  changes->dropped.clear();
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const NameTable::Entry& e = entries[i];
    // A name spelt as its host name needs no row: no newcomer can take it.
    if (kind[i] != Kind::kHeld && e.dosLength != 0 && e.Dos() != table.Host(e)) {
      changes->given.push_back(i);
    }
  }
  for (uint32_t r = 0; r < held.size(); ++r) {
    if (!heldSeen[r]) changes->dropped.push_back(r);
  }
}

}  // namespace detail

// --- the pure helpers ---

char DriveLetter(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = detail::Upper(path[0]);
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

std::string DirectoryOf(std::string_view path) {
  if (DriveLetter(path) != 0) path.remove_prefix(2);
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string_view::npos) return "";
  std::string_view dir = path.substr(0, sep);
  if (dir.empty()) return "\\";
  return std::string(dir);
}

bool MatchMask(std::string_view mask, std::string_view name) {
  char m[11], n[11];
  if (!detail::ToFcb(mask, true, m) || !detail::ToFcb(name, false, n)) return false;
  return detail::FcbMatch(m, n);
}

bool IsValid83(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty())
    return false;  // "NAME." is not how DOS lists it
  for (std::string_view part : {stem, ext}) {
    for (char c : part) {
      if (!detail::IsNameChar(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

namespace detail {
namespace {

// Year 1900-based, month 0-based, as in struct tm.
void PackFields(long year, int mon, int day, int hour, int min, int sec, uint16_t& date,
                uint16_t& time) {
  if (year < 80) {
    date = (1 << 5) | 1;  // 1980-01-01, the first day DOS can tell
    time = 0;
    return;
  }
  if (year > 80 + 127) {
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<uint16_t>(((year - 80) << 9) | ((mon + 1) << 5) | day);
  if (sec > 59) sec = 59;  // a leap second still fits the two-second step
  time = static_cast<uint16_t>((hour << 11) | (min << 5) | (sec / 2));
}

bool Offset(int64_t t, long& offset) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (::localtime_r(&tt, &tm) == nullptr) return false;
  offset = tm.tm_gmtoff;
  return true;
}

}  // namespace

void LocalClock::Pack(int64_t t, uint16_t& date, uint16_t& time) {
  int64_t quarter = t >= 0 ? t / 900 : (t - 899) / 900;
  Slot& s = slots_[static_cast<uint64_t>(quarter) % 64];
  if (s.quarter != quarter) {
    long first = 0, last = 0;
    s.quarter = quarter;
    s.uniform = Offset(quarter * 900, first) && Offset(quarter * 900 + 899, last) && first == last;
    s.offset = first;
  }
  if (!s.uniform) {
    ToDosDateTime(t, date, time);
    return;
  }
  int64_t local = t + s.offset;
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (mon <= 2 ? 1 : 0);
  PackFields(static_cast<long>(year - 1900), mon - 1, day, static_cast<int>(secs / 3600),
             static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60), date, time);
}

}  // namespace detail

void ToDosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) {
    detail::PackFields(0, 0, 1, 0, 0, 0, date, time);
    return;
  }
  detail::PackFields(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, date,
                     time);
}

}  // namespace dos
