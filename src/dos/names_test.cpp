#include "dos/names.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/alias_store.h"
#include "dos/dos.h"

namespace dos {
namespace {

TEST(MatchMask, FcbRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "SPIN.GL", true},
      {"*.*", "README", true},  // no extension: "???" matches the blanks
      {"*", "README", true},
      {"*", "SPIN.GL", false},  // no dot in the mask: the extension must be empty
      {"*.GL", "SPIN.GL", true},
      {"*.GL", "SPIN.GLX", false},
      {"*.GL", "GL", false},
      {"*.G*", "SPIN.GL", true},
      {"s*.gl", "SPIN.GL", true},   // the mask is upper-cased as DOS does
      {"S*N.GL", "SPIN.GL", true},  // what follows '*' in a part is ignored
      {"S*N.GL", "SOAP.GL", true},
      {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AC.TXT", false},
      {"AB?.*", "AB.TXT", true},  // '?' matches the end of the name
      {"*.?", "X.A", true},
      {"*.?", "X.AB", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // DOS drops what is beyond 8.3
      {"SPIN.GL", "SPIN.GL", true},
      {"SPIN.GL", "SPIN.G", false},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"?", ".", true},
      {"?", "..", false},
      {"..", "..", true},
      {".", "..", false},
      {"", "X", false},
      {"A.B.C", "A.B", false},
      {"A|B", "A", false},
      {"A B", "A", false},
      {"\xC3\xA9*.*", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
  }
}

TEST(IsValid83, Names) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"SPIN.GL", true},     {"README", true},     {"ABCDEFGH.IJK", true}, {"NAME~1.TXT", true},
      {"$A#B(1)!.{}", true}, {"ABCDEFGHI", false}, {"A.ABCD", false},      {"spin.gl", false},
      {"A B", false},        {".GL", false},       {"A.", false},          {"A.B.C", false},
      {"", false},           {"\x80", false},      {"A+B", false},         {".", false},
      {"..", false},         {"A\\B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValid83(c.name), c.valid) << c.name;
}

// --- DOS names of a folder ---

using Names = std::map<std::string, std::string>;  // host name -> DOS name

detail::NameTable TableOf(const std::vector<std::string>& hosts) {
  detail::NameTable t;
  for (const std::string& h : hosts) t.Add(h, DT_REG);
  return t;
}

Names NamesOf(const detail::NameTable& t) {
  Names out;
  for (const auto& e : t.entries) out[std::string(t.Host(e))] = std::string(e.Dos());
  return out;
}

TEST(AssignDosNames, KeepsWhatWasGivenAndNamesNewcomers) {
  struct Case {
    const char* name;
    Names held;
    std::vector<std::string> hosts;
    Names expected;
    std::set<std::string> given;    // host names the store is to learn
    std::set<std::string> dropped;  // held host names it is to forget
  } cases[] = {
      {"FirstListing",
       {},
       {"longname3.gl", "longname1.gl", "longname2.gl", "SPIN.GL"},
       {{"longname1.gl", "LONGNA~1.GL"},
        {"longname2.gl", "LONGNA~2.GL"},
        {"longname3.gl", "LONGNA~3.GL"},
        {"SPIN.GL", "SPIN.GL"}},
       {"longname1.gl", "longname2.gl", "longname3.gl"},
       {}},
      {"AfterADelete",
       {{"longname1.gl", "LONGNA~1.GL"},
        {"longname2.gl", "LONGNA~2.GL"},
        {"longname3.gl", "LONGNA~3.GL"}},
       {"longname2.gl", "longname3.gl"},
       {{"longname2.gl", "LONGNA~2.GL"}, {"longname3.gl", "LONGNA~3.GL"}},
       {},
       {"longname1.gl"}},
      {"NewcomersTakeTheSmallestFreeNumbers",
       {{"longname2.gl", "LONGNA~2.GL"}},
       {"longname9.gl", "longname0.gl", "longname2.gl"},
       {{"longname0.gl", "LONGNA~1.GL"},
        {"longname2.gl", "LONGNA~2.GL"},
        {"longname9.gl", "LONGNA~3.GL"}},
       {"longname0.gl", "longname9.gl"},
       {}},
      {"AnUpperCaseTwinOfAHeldName",
       {{"foo.gl", "FOO.GL"}},
       {"FOO.GL", "foo.gl"},
       {{"foo.gl", "FOO.GL"}, {"FOO.GL", "FOO~1.GL"}},
       {"FOO.GL"},
       {}},
      // A name spelt as its DOS name needs no row to keep it.
      {"AnExactNameKeepsItsOwnUnheld",
       {{"foo.gl", "FOO~1.GL"}},
       {"FOO.GL", "foo.gl"},
       {{"FOO.GL", "FOO.GL"}, {"foo.gl", "FOO~1.GL"}},
       {},
       {}},
      {"ANewLiteralAliasNameDoesNotTakeAHeldAlias",
       {{"longname1.gl", "LONGNA~1.GL"}},
       {"LONGNA~1.GL", "longname1.gl"},
       {{"longname1.gl", "LONGNA~1.GL"}, {"LONGNA~1.GL", "LONGNA~2.GL"}},
       {"LONGNA~1.GL"},
       {}},
      {"CaseClashesOnAFirstListing",
       {},
       {"a.gl", "A.gl", "A.GL"},
       {{"A.GL", "A.GL"}, {"A.gl", "A~1.GL"}, {"a.gl", "A~2.GL"}},
       {"A.gl", "a.gl"},
       {}},
      // A damaged store: a name given twice, a name that is no DOS name.
      {"ADamagedStoreIsNotBelieved",
       {{"a.gl", "X.GL"}, {"b.gl", "X.GL"}, {"c.gl", "not a name"}},
       {"a.gl", "b.gl", "c.gl"},
       {{"a.gl", "X.GL"}, {"b.gl", "B.GL"}, {"c.gl", "C.GL"}},
       {"b.gl", "c.gl"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<detail::AliasStore::Row> held;
    for (const auto& [h, d] : c.held) held.push_back({h, d});
    detail::NameTable t = TableOf(c.hosts);
    detail::NameChanges changes;
    detail::AssignDosNames(t, held, &changes);
    EXPECT_EQ(NamesOf(t), c.expected);
    std::set<std::string> given, dropped;
    for (uint32_t i : changes.given) given.insert(std::string(t.Host(t.entries[i])));
    for (uint32_t r : changes.dropped) dropped.insert(held[r].host);
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(dropped, c.dropped);
    for (const auto& e : t.entries) EXPECT_EQ(t.Find(e.Dos()), &e) << e.Dos();
  }
}

// The plain rule the fast numbering must agree with: in byte order of the
// host names, each takes its stem's first number whose name is free (a
// number the stem passed is never free again).
Names ReferenceNames(std::vector<std::string> hosts) {
  std::sort(hosts.begin(), hosts.end());
  std::set<std::string> taken;
  Names out;
  std::vector<std::string> rest;
  std::map<std::string, unsigned> next;
  for (const auto& h : hosts) {
    std::string u = detail::Upper(h);
    if (IsValid83(u) && taken.insert(u).second) {
      out[h] = u;
    } else {
      rest.push_back(h);
    }
  }
  for (const auto& h : rest) {
    std::string base, ext;
    detail::AliasParts(h, base, ext);
    for (unsigned& n = next[base + "." + ext];;) {
      ++n;
      std::string number = "~" + std::to_string(n);
      std::string alias =
          base.substr(0, 8 - number.size()) + number + (ext.empty() ? "" : "." + ext);
      if (taken.insert(alias).second) {
        out[h] = alias;
        break;
      }
    }
  }
  return out;
}

TEST(AssignDosNames, NumbersEveryStemFromItsFirstFreeNumber) {
  auto make = [](int n, auto name) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(name(i));
    return v;
  };
  auto fmt = [](const char* f, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, args...);
    return std::string(buf);
  };
  struct Case {
    const char* name;
    std::vector<std::string> hosts;
  } cases[] = {
      {"OneLongStemPastAThousand", make(1200, [&](int i) { return fmt("animation %04d.gl", i); })},
      // Stems of 15 names each that share their first two, then five characters.
      {"StemsSharingTwoCharacters",
       make(600,
            [&](int i) { return fmt("ab%c%c long %d.gl", 'a' + i / 15 % 26, 'a' + i / 390, i); })},
      {"StemsSharingFiveCharacters",
       make(600, [&](int i) { return fmt("anima%c long %d.gl", 'a' + i / 15 % 26, i); })},
      {"StemsOfAHundredSharingFour",
       make(900, [&](int i) { return fmt("anim%c%c %d.gl", 'a' + i / 100, 'a' + i / 100, i); })},
      {"CaseClashes",
       make(600, [&](int i) { return fmt(i % 2 ? "f%05d.gl" : "F%05d.gl", i / 2); })},
      // Real names that look like aliases, in the way of the numbering.
      {"RealNamesInTheWay", make(300,
                                 [&](int i) {
                                   return i < 100 ? fmt("ANIMA~%d.GL", i + 10)
                                                  : fmt("animation %d.gl", i);
                                 })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::NameTable t = TableOf(c.hosts);
    detail::AssignDosNames(t);
    EXPECT_EQ(NamesOf(t), ReferenceNames(c.hosts));
  }
}

// --- the cache of folder tables ---

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "fdk-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  std::string dir_;
  detail::NameCache cache_;
};

TEST_F(Cache, AFolderIsListedOncePerChange) {
  Touch("a.gl");  // changed just now: within the stamp's tick
  for (int i = 0; i < 3; ++i) ASSERT_NE(cache_.Get(dir_), nullptr);
  EXPECT_EQ(cache_.Listings(), 1u);
  for (int change = 1; change <= 20; ++change) {
    Touch("b" + std::to_string(change) + ".gl");
    for (int i = 0; i < 3; ++i) {
      auto table = cache_.Get(dir_);
      ASSERT_NE(table, nullptr);
      ASSERT_NE(table->Find("B" + std::to_string(change) + ".GL"), nullptr);
    }
    EXPECT_EQ(cache_.Listings(), 1u + change);
  }
}

// A store this process cannot write (another holds its write lock, or it may
// only be read) still leaves every name it showed in place for the rest of
// the process, and takes them up once it can be written.
TEST_F(Cache, NamesTheStoreDidNotTakeHoldForTheProcess) {
  const std::string file = dir_ + "/aliases.db";
  auto store = detail::AliasStore::Open(file);
  ASSERT_NE(store, nullptr);
  cache_.SetStore(store.get());
  std::filesystem::create_directory(dir_ + "/anims");
  const std::string anims = dir_ + "/anims";
  auto touch = [&](const char* n) { std::ofstream(anims + "/" + n) << "x"; };
  auto dosOf = [&](detail::NameCache& cache, const std::string& host) {
    auto t = cache.Get(anims);
    for (const auto& e : t->entries)
      if (t->Host(e) == host) return std::string(e.Dos());
    return std::string("?");
  };
  touch("Long Name Two.gl");
  touch("Long Name Zed.gl");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(dosOf(cache_, "Long Name Two.gl"), "LONGNA~1.GL");
  EXPECT_EQ(dosOf(cache_, "Long Name Zed.gl"), "LONGNA~2.GL");
  touch("Long Name Aaa.gl");  // sorts first: fresh numbering would give it ~1
  EXPECT_EQ(dosOf(cache_, "Long Name Two.gl"), "LONGNA~1.GL");
  EXPECT_EQ(dosOf(cache_, "Long Name Zed.gl"), "LONGNA~2.GL");
  EXPECT_EQ(dosOf(cache_, "Long Name Aaa.gl"), "LONGNA~3.GL");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  touch("spin.gl");  // a change, so the folder is listed and the names written
  EXPECT_EQ(dosOf(cache_, "Long Name Aaa.gl"), "LONGNA~3.GL");
  detail::NameCache later;  // another process, on the same store
  later.SetStore(store.get());
  EXPECT_EQ(dosOf(later, "Long Name Two.gl"), "LONGNA~1.GL");
  EXPECT_EQ(dosOf(later, "Long Name Aaa.gl"), "LONGNA~3.GL");
}

// The tables one start of fdk hands the next: good while the folder stays
// as it was, and worth nothing once damaged.
TEST_F(Cache, SavedTablesServeTheNextStartUntilTheFolderChanges) {
  for (const char* n : {"Long Name One.gl", "Long Name Two.gl", "spin.gl", "SPIN.GL"}) Touch(n);
  auto first = cache_.Get(dir_);
  ASSERT_NE(first, nullptr);
  auto names = [](const detail::NameTable& t) {
    std::map<std::string, std::string> m;
    for (const auto& e : t.entries) m[std::string(t.Host(e))] = std::string(e.Dos());
    return m;
  };
  const std::string saved = cache_.Save(1 << 20);
  const size_t entryBytes = sizeof(detail::NameTable::Entry);
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t listings;  // by the next start's first lookup
  };
  std::string badMagic = saved;
  badMagic[0] ^= 1;
  std::string badName = saved;
  badName[saved.size() - entryBytes + 7] = 13;  // the last entry's DOS name length
  const Case cases[] = {
      {"whole", saved, 0},
      {"cut short", saved.substr(0, saved.size() - 1), 1},
      {"cut in its header", saved.substr(0, 20), 1},
      {"another format", badMagic, 1},
      {"a DOS name too long", badName, 1},
      {"over the budget", cache_.Save(64), 1},
      {"nothing", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    detail::NameCache next;
    next.Restore(c.bytes);
    auto table = next.Get(dir_);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(names(*table), names(*first));
    ASSERT_NE(table->Find("LONGNA~2.GL"), nullptr);
    ASSERT_NE(table->Find("SPIN~1.GL"), nullptr);
    EXPECT_EQ(next.Listings(), c.listings);
  }
  detail::NameCache next;
  next.Restore(saved);
  Touch("new.gl");
  auto table = next.Get(dir_);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->Find("NEW.GL"), nullptr);
  EXPECT_EQ(next.Listings(), 1u);
}

TEST(PathHelpers, DriveLetterAndDirectory) {
  struct Case {
    const char* path;
    char drive;
    const char* dir;
  } cases[] = {
      {"C:\\ANIMS\\SPIN.GL", 'C', "\\ANIMS"},
      {"c:\\anims\\spin.gl", 'C', "\\anims"},
      {"C:\\SPIN.GL", 'C', "\\"},
      {"C:\\ANIMS\\", 'C', "\\ANIMS"},
      {"C:\\", 'C', "\\"},
      {"C:SPIN.GL", 'C', ""},
      {"SPIN.GL", 0, ""},
      {"ANIMS\\SPIN.GL", 0, "ANIMS"},
      {"\\A\\B\\C.GL", 0, "\\A\\B"},
      {"1:\\X", 0, "1:"},
      {"AB:\\X", 0, "AB:"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveLetter(c.path), c.drive) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
  }
}

TEST(ToDosDateTime, PacksLocalTime) {
  std::string oldTz = getenv("TZ") ? getenv("TZ") : "";
  bool hadTz = getenv("TZ") != nullptr;
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Case {
    int64_t t;
    uint16_t date, time;
  } cases[] = {
      {315532800, (0 << 9) | (1 << 5) | 1, 0},      // 1980-01-01 00:00:00
      {315532800 - 1, (0 << 9) | (1 << 5) | 1, 0},  // before 1980: DOS's first day
      {0, (0 << 9) | (1 << 5) | 1, 0},
      // 2026-12-31 05:49:15: seconds count in steps of two
      {1798696155, (46 << 9) | (12 << 5) | 31, (5 << 11) | (49 << 5) | 7},
      // 2000-02-29 23:59:59
      {951868799, (20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29},
      // 2200: beyond 2107, the last moment DOS can tell
      {7258118400, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    uint16_t d = 0, t = 0;
    ToDosDateTime(c.t, d, t);
    EXPECT_EQ(d, c.date) << c.t;
    EXPECT_EQ(t, c.time) << c.t;
  }
  setenv("TZ", "CET-1", 1);  // local time, not UTC
  tzset();
  uint16_t d = 0, t = 0;
  ToDosDateTime(315532800, d, t);
  EXPECT_EQ(t, 1 << 11);
  if (hadTz) {
    setenv("TZ", oldTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The cached clock of large searches must give what ToDosDateTime gives,
// across offset changes and in zones of half and quarter hours.
TEST(LocalClock, AgreesWithToDosDateTime) {
  std::string oldTz = getenv("TZ") ? getenv("TZ") : "";
  bool hadTz = getenv("TZ") != nullptr;
  const char* zones[] = {"UTC0",     "CET-1CEST,M3.5.0,M10.5.0/3", "ACST-9:30ACDT,M10.1.0,M4.1.0/3",
                         "NPT-5:45", "EST5EDT,M3.2.0,M11.1.0",     "Europe/Amsterdam"};
  struct Range {
    int64_t from, to, step;
  } ranges[] = {
      {1774656000, 1774828800, 433},    // 2026-03-28 .. 03-30: spring forward in Europe
      {1792800000, 1793059200, 433},    // 2026-10-24 .. 10-27: fall back
      {1772841600, 1773014400, 433},    // 2026-03-07 .. 03-09: spring forward in New York
      {1775260800, 1775433600, 433},    // 2026-04-04 .. 04-06: Adelaide falls back
      {315500000, 315600000, 997},      // across 1980-01-01
      {-100000, 100000, 9973},          // before 1980 and negative times
      {4354000000, 4355000000, 99991},  // across the end of 2107
  };
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    detail::LocalClock clock;
    for (const Range& r : ranges) {
      for (int64_t t = r.from; t < r.to; t += r.step) {
        uint16_t d1, t1, d2, t2;
        ToDosDateTime(t, d1, t1);
        clock.Pack(t, d2, t2);
        ASSERT_EQ(d1, d2) << zone << " " << t;
        ASSERT_EQ(t1, t2) << zone << " " << t;
      }
    }
  }
  if (hadTz) {
    setenv("TZ", oldTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace dos
