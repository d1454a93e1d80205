// The pure name helpers on arbitrary texts: DriveLetter, DirectoryOf,
// MatchMask, IsValid83, the FCB forms, and the DOS names a folder of
// arbitrary host names is given.
#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>

#include "dos/dos.h"
#include "dos/names.h"
#include "fuzz_util.h"


namespace {

// Zero from DriveLetter passes as no drive; anything else must be upper case, so "c:" may not give
// 'c'.
void CheckPathHelpers(const std::string& path) {
  char d = dos::DriveLetter(path);
  CHECK(d == 0 || (d >= 'A' && d <= 'Z'), "DriveLetter gave a byte that is no letter");
  if (d != 0) CHECK(path.size() >= 2 && path[1] == ':', "DriveLetter without a colon");

  std::string dir = dos::DirectoryOf(path);
  CHECK(dir.size() <= path.size(), "DirectoryOf grew the text");
  // The root is allowed by itself, since a lone backslash may come back for a path that holds
  // none.
  CHECK(dir == "\\" || dir.empty() || path.find(dir) != std::string::npos,
        "DirectoryOf gave text the path does not hold");
}

// The checks on a valid name hold whatever the mask is; the later ones take both texts as they
// come.
void CheckMaskAndName(const std::string& mask, const std::string& name) {
  bool valid = dos::IsValid83(name);
  if (valid) {
    CHECK(dos::MatchMask("*.*", name), "a valid name does not match *.*");
    CHECK(dos::MatchMask(name, name), "a valid name does not match itself");
    char fcb[11];
    CHECK(dos::detail::ToFcb(name, false, fcb), "a valid name has no FCB form");
    // The round trip must give the same bytes, so a valid name has just one spelling.
    CHECK(dos::detail::FromFcb(fcb) == name, "FCB form does not give the name back");
    for (char c : name) CHECK(!(c >= 'a' && c <= 'z'), "IsValid83 took lower case");
  }
  bool m = dos::MatchMask(mask, name);
  // This goes one way only: two texts with FCB forms need not match.
  if (m) {
    char mf[11], nf[11];
    CHECK(dos::detail::ToFcb(mask, true, mf) && dos::detail::ToFcb(name, false, nf),
          "a match without FCB forms");
  }
  char fcb[11];
  if (dos::detail::ToFcb(mask, true, fcb)) {
    std::string plain = dos::detail::FromFcb(fcb);
    // Eight characters, a dot and three more make 12.
    CHECK(plain.size() <= 12, "FromFcb longer than 8.3");
  }
}

// Host names as a folder could hold them: no '/', no NUL, not "." or "..".
void CheckNameTable(FuzzedDataProvider& in) {
  dos::detail::NameTable table;
  std::set<std::string> hosts;
  // Each pass uses up input even when its name is skipped, so the loop ends.
  while (in.remaining_bytes() > 0 && hosts.size() < 64) {
    std::string h = in.ConsumeRandomLengthString(40);
    // Replacing comes before the duplicate test, so "a/b" and "a_b" count as one host name.
    for (char& c : h)
      if (c == '/' || c == '\0') c = '_';
    if (h.empty() || h == "." || h == ".." || !hosts.insert(h).second) continue;
    table.Add(h, 0);
  }
  dos::detail::AssignDosNames(table);
  std::set<std::string> dosNames;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const auto& e = table.entries[i];
    std::string dosName(e.Dos());
    std::string host(table.Host(e));
    CHECK(!dosName.empty(), "host name \"" + host + "\" got no DOS name");
    CHECK(dos::IsValid83(dosName), "DOS name \"" + dosName + "\" is not 8.3");
    CHECK(dosNames.insert(dosName).second, "two host names share \"" + dosName + "\"");
    // Addresses are compared, so e must stay a reference into entries; a copy would fail here.
    CHECK(table.Find(dosName) == &e, "lookup of \"" + dosName + "\" finds another entry");
    char fcb[11];
    // ToFcb must run first, as it fills the bytes that are then compared.
    CHECK(dos::detail::ToFcb(dosName, false, fcb) && std::equal(fcb, fcb + 11, e.fcb),
          "stored FCB form differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Empty input gives 0, so the helpers then run on two empty texts.
  switch (in.ConsumeIntegralInRange<int>(0, 1)) {
    case 0: {
      std::string a = in.ConsumeRandomLengthString(300);
      std::string b = in.ConsumeRandomLengthString(300);
      CheckPathHelpers(a);
      CheckPathHelpers(b);
      // Both orders are tried, so each text serves as mask and as name.
      CheckMaskAndName(a, b);
      CheckMaskAndName(b, a);
      break;
    }
    case 1:
      CheckNameTable(in);
      break;
  }
  return 0;
}
