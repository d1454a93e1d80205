#include "dos/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

std::string AliasName(const std::string& base, const std::string& ext, unsigned n) {
  std::string number = "~" + std::to_string(n);
  std::string name = base.substr(0, number.size() >= 8 ? 0 : 8 - number.size()) + number;
  if (!ext.empty()) name += "." + ext;
  return name;
}

namespace {
void AssignAliases(NameTable& table, std::vector<uint32_t>& needAlias);
}  // namespace

void AssignDosNames(NameTable& table) {
  auto& entries = table.entries;
  table.byDos.clear();
  table.byDos.reserve(entries.size());
  std::vector<uint32_t> needAlias;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    NameTable::Entry& e = entries[i];
    std::string upper = Upper(e.host);
    if (!IsValid83(upper)) {
      needAlias.push_back(i);
      continue;
    }
    auto [it, inserted] = table.byDos.emplace(upper, i);
    if (inserted) {
      e.dos = std::move(upper);
    } else if (e.host < entries[it->second].host) {
      needAlias.push_back(it->second);  // the earlier holder loses the name to this one
      entries[it->second].dos.clear();
      it->second = i;
      e.dos = std::move(upper);
    } else {
      needAlias.push_back(i);
    }
  }
  if (!needAlias.empty()) AssignAliases(table, needAlias);
  for (NameTable::Entry& e : entries) ToFcb(e.dos, false, e.fcb);
}

namespace {

void AssignAliases(NameTable& table, std::vector<uint32_t>& needAlias) {
  auto& entries = table.entries;
  std::sort(needAlias.begin(), needAlias.end(),
            [&](uint32_t a, uint32_t b) { return entries[a].host < entries[b].host; });
  // Next number to try for each stem, so a folder of thousands of names with
  // one stem stays linear.
  std::unordered_map<std::string, unsigned> next;
  std::string base, ext;
  for (uint32_t i : needAlias) {
    AliasParts(entries[i].host, base, ext);
    unsigned& n = next[base + "." + ext];
    for (;;) {
      ++n;
      std::string alias = AliasName(base, ext, n);
      if (table.byDos.emplace(alias, i).second) {
        entries[i].dos = std::move(alias);
        break;
      }
    }
  }
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::shared_ptr<const NameTable> NameCache::Get(const std::string& hostFolder) {
  struct stat st;
  if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    slots_.erase(hostFolder);
    return nullptr;
  }
  auto found = slots_.find(hostFolder);
  if (found != slots_.end()) {
    Slot& s = found->second;
    if (!s.racy && s.dev == st.st_dev && s.ino == st.st_ino && SameTime(s.mtime, st.st_mtim) &&
        SameTime(s.ctime, st.st_ctim) && s.size == st.st_size) {
      s.used = ++clock_;
      return s.table;
    }
  }

  DIR* dir = ::opendir(hostFolder.c_str());
  if (dir == nullptr) return nullptr;
  struct stat before;
  if (::fstat(::dirfd(dir), &before) != 0) before = st;
  auto table = std::make_shared<NameTable>();
  while (dirent* d = ::readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    table->entries.push_back({n, std::string(), d->d_type, {}});
  }
  ::closedir(dir);
  AssignDosNames(*table);

  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto newest = std::max(before.st_mtim.tv_sec, before.st_ctim.tv_sec);
  bool racy = now.tv_sec - newest <= 1;

  if (found == slots_.end() && slots_.size() >= kMaxFolders) {
    auto oldest = std::min_element(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    slots_.erase(oldest);
  }
  Slot& s = slots_[hostFolder];
  s.dev = before.st_dev;
  s.ino = before.st_ino;
  s.mtime = before.st_mtim;
  s.ctime = before.st_ctim;
  s.size = before.st_size;
  s.racy = racy;
  s.used = ++clock_;
  s.table = std::move(table);
  return s.table;
}

void NameCache::Invalidate(const std::string& hostFolder) { slots_.erase(hostFolder); }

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
  if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME." is not how DOS lists it
  for (std::string_view part : {stem, ext}) {
    for (char c : part) {
      if (!detail::IsNameChar(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

void ToDosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
    date = (1 << 5) | 1;  // 1980-01-01, the first day DOS can tell
    time = 0;
    return;
  }
  if (tm.tm_year > 80 + 127) {
    date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second still fits the two-second step
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
}

}  // namespace dos
