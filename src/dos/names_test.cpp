#include "dos/names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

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
