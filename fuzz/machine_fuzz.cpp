// The DOS machine on arbitrary path and mask texts: a folder tree with long,
// clashing, hidden, non-ASCII and read-only names and symbolic links is laid
// out afresh for every input, mounted as C: and D:, and a short script of
// machine calls is read from the input.
//
// Invariants: a resolved host path never leaves its drive's folder (by text);
// the host working directory stays inside the current drive; every name a
// search gives is 8.3 upper case; nothing is written beside the drives; a
// text written reads back as written; EXEC is asked to run only what lies in
// a drive, with a tail of at most 126 characters.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <filesystem>

#include "dos/dos.h"
#include "fuzz_util.h"

namespace fs = std::filesystem;
using fuzz::Below;

namespace {

// An entry of the tree as laid out: a folder, a file with its bytes, or a
// link with its target.
struct Entry {
  enum Kind { kDir, kFile, kLink } kind;
  std::string path;  // below a tree's root
  std::string bytes;  // a file's content, a link's target
  mode_t mode = 0;    // a file's or folder's rights
};

std::vector<Entry> Layout() {
  std::vector<Entry> t;
  auto dir = [&](const char* p) { t.push_back({Entry::kDir, p, "", 0755}); };
  auto file = [&](const char* p, std::string b, mode_t mode = 0644) {
    t.push_back({Entry::kFile, p, std::move(b), mode});
  };
  auto link = [&](const char* p, std::string to) { t.push_back({Entry::kLink, p, std::move(to)}); };
  for (const char* d : {"c", "c/ANIMS", "c/ANIMS/SUB", "c/ANIMS/SUB/DEEP", "c/FDK", "c/empty dir",
                        "c/D", "c/D/MOVIES", "d", "d/CLIPS"})
    dir(d);
  file("c/ANIMS/SPIN.GL", "GL");
  file("c/ANIMS/Long File Name.gl", "long");
  file("c/ANIMS/lower.txt", std::string("a\r\nb\nc\rd\x1a") + "after");
  file("c/ANIMS/.hidden", "h");
  file("c/ANIMS/a.b.c", "dots");
  file("c/ANIMS/\xc3\x84\xc3\x96.GL", "utf8");
  file("c/ANIMS/CLASH.txt", "1");
  file("c/ANIMS/clash.TXT", "2");
  file("c/ANIMS/SUB/DEEP/X.EXE", "MZ");
  file("c/FDK/FLIKDECK.CNF", "C:\\ANIMS\r\n*.GL\r\n");
  file("c/FDK/FDK.BAT", "@ECHO OFF\r\nFLIKDECK START\r\n");
  file("c/FDK/FLIKDECK.EXE", "MZ");
  file("c/PROG.EXE", "MZ");
  file("c/READONLY.TXT", "ro", 0444);
  file("c/D/MOVIES/M.EXE", "MZ");
  file("d/CLIPS/ONE.GL", "one");
  link("c/LOOP", ".");          // endless depth
  link("c/L", ".");             // deeper than 64 within 255 characters
  link("c/ANIMS/UP", "..");     // back to the root
  link("c/TO_D", "../d");       // into the other drive
  link("c/RO_LINK.TXT", "READONLY.TXT");
  link("c/DANGLING", "nowhere");
  return t;
}

// Several copies of the tree, used in turn. An input that changed its copy
// leaves it to be put right while the others are used: the machine waits
// for a folder changed within the clock's tick before it lists it, and a
// copy put right just before its use would cost that wait on every input.
constexpr int kTrees = 16;
std::vector<Entry> g_layout;
std::string g_roots[kTrees];  // each holds c/ and d/ and nothing else
bool g_dirty[kTrees];         // an input may have changed the copy
int g_tree = 0;
std::string g_root;  // the copy in use

bool Matches(const std::string& host, const Entry& e) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return false;
  switch (e.kind) {
    case Entry::kDir:
      return S_ISDIR(st.st_mode) && (st.st_mode & 07777) == e.mode;
    case Entry::kFile:
      return S_ISREG(st.st_mode) && (st.st_mode & 07777) == e.mode &&
             static_cast<size_t>(st.st_size) == e.bytes.size() &&
             fuzz::ReadHostFile(host) == e.bytes;
    case Entry::kLink: {
      std::error_code ec;
      return S_ISLNK(st.st_mode) && fs::read_symlink(host, ec).string() == e.bytes;
    }
  }
  return false;
}

void Make(const std::string& host, const Entry& e) {
  std::error_code ec;
  switch (e.kind) {
    case Entry::kDir:
      fs::create_directory(host, ec);
      break;
    case Entry::kFile:
      fuzz::WriteHostFile(host, e.bytes);
      break;
    case Entry::kLink:
      fs::create_symlink(e.bytes, host, ec);
      return;
  }
  ::chmod(host.c_str(), e.mode);
}

// Puts a copy of the tree right: what an input added goes, what it changed
// or removed is made again; the rest is left as it lies.
void Restore(const std::string& root) {
  std::map<std::string, const Entry*> want;
  for (const Entry& e : g_layout) want[root + "/" + e.path] = &e;
  // Folders first, top-down: entries that do not belong there go.
  for (const Entry& e : g_layout) {
    const std::string host = root + "/" + e.path;
    if (e.kind != Entry::kDir) continue;
    if (!Matches(host, e)) {
      std::error_code ec;
      ::chmod(host.c_str(), 0755);
      if (!fs::is_directory(fs::symlink_status(host, ec))) fs::remove_all(host, ec);
      Make(host, e);
    }
    DIR* dir = ::opendir(host.c_str());
    CHECK(dir != nullptr, "cannot list " + host);
    std::vector<std::string> extra;
    while (dirent* d = ::readdir(dir)) {
      std::string n = d->d_name;
      if (n != "." && n != ".." && !want.count(host + "/" + n)) extra.push_back(host + "/" + n);
    }
    ::closedir(dir);
    for (const std::string& x : extra) {
      std::error_code ec;
      fs::remove_all(x, ec);
      CHECK(!ec, "cannot remove " + x);
    }
  }
  for (const Entry& e : g_layout) {
    const std::string host = root + "/" + e.path;
    if (e.kind == Entry::kDir || Matches(host, e)) continue;
    std::error_code ec;
    fs::remove_all(host, ec);
    Make(host, e);
    CHECK(Matches(host, e), "cannot lay out " + host);
  }
  // Beside the drives too.
  DIR* dir = ::opendir(root.c_str());
  std::vector<std::string> extra;
  while (dirent* d = ::readdir(dir)) {
    std::string n = d->d_name;
    if (n != "." && n != ".." && n != "c" && n != "d") extra.push_back(root + "/" + n);
  }
  ::closedir(dir);
  for (const std::string& x : extra) fs::remove_all(x);
}

}  // namespace

// The machine waits for a folder that changed within the clock's tick before
// it lists it, so that the listing can be kept. Here the wait is skipped: the
// listing is then taken as one that may be stale and read again at its next
// use, which the machine does anyway when a wait falls short. Inputs that
// write and then list the same folder would otherwise spend most of the run
// asleep.
extern "C" int nanosleep(const struct timespec*, struct timespec*) { return 0; }

namespace {

struct CheckingRunner : dos::Runner {
  const dos::Machine* machine = nullptr;
  int runs = 0;
  dos::Error Run(const dos::ExecRequest& r) override {
    ++runs;
    // A DOS program sees its tail with COMMAND.COM's blank in front: 126 in all.
    size_t seen = r.tail.size() + (r.tail.empty() || r.tail[0] == ' ' ? 0 : 1);
    CHECK(r.kind != dos::ProgramKind::kDos || seen <= 126, "DOS tail longer than 126");
    auto insideDrives = [&](const std::string& host) {
      bool inside = false;
      for (const auto& [letter, folder] : r.mounts) inside = inside || Below(host, folder);
      return inside;
    };
    CHECK(insideDrives(r.hostProgram), "EXEC of a program outside every drive: " + r.hostProgram);
    CHECK(dos::DriveLetter(r.dosProgram) != 0, "EXEC of a DOS path without a drive");
    CHECK(machine->HasDrive(r.drive) || (r.runDrive != 0 && r.drive == r.runDrive),
          "EXEC with an unmounted current drive");
    CHECK(r.runDrive == 0 || !machine->HasDrive(r.runDrive), "a run drive on a machine drive");
    CHECK(insideDrives(r.hostCurrentDir),
          "EXEC current folder outside its drives: " + r.hostCurrentDir);
    for (const dos::RunLink& l : r.runLinks) {
      CHECK(insideDrives(l.host), "a run drive link outside every drive: " + l.host);
      CHECK(l.name.find('\\') == l.name.rfind('\\'), "a run drive link deeper than one folder");
    }
    return dos::kOk;
  }
};

void CheckDosName(const std::string& name, const std::string& where) {
  CHECK(name == "." || name == ".." || dos::IsValid83(name),
        where + " gave the name \"" + name + "\"");
}

void CheckCurrent(const dos::Machine& m) {
  char drive = m.CurrentDrive();
  CHECK(m.HasDrive(drive), "the current drive is not mounted");
  std::string dir = m.CurrentDir();
  CHECK(dir.size() >= 3 && dir[0] == drive && dir.compare(1, 2, ":\\") == 0,
        "current directory \"" + dir + "\" does not start at its drive");
  if (dir.size() > 3) {
    CHECK(dir.back() != '\\', "a trailing backslash below the root: " + dir);
    size_t start = 3;
    while (start <= dir.size()) {
      size_t end = dir.find('\\', start);
      if (end == std::string::npos) end = dir.size();
      CheckDosName(dir.substr(start, end - start), "CurrentDir");
      start = end + 1;
    }
  }
  // The host working folder is the current directory's folder; getcwd names
  // it with links followed, so the comparison is on real paths.
  dos::Resolved r;
  CHECK(m.Resolve(dir, r) == dos::kOk, "the current directory does not resolve: " + dir);
  CHECK(Below(r.host, m.HostFolder(drive)), "current directory outside its drive: " + r.host);
  char cwd[PATH_MAX], real[PATH_MAX];
  CHECK(::getcwd(cwd, sizeof cwd) != nullptr, "getcwd");
  CHECK(::realpath(r.host.c_str(), real) != nullptr && std::string(real) == cwd,
        std::string("host working folder ") + cwd + " is not " + r.host);
}

void CheckRootHoldsOnlyDrives() {
  DIR* dir = ::opendir(g_root.c_str());
  CHECK(dir != nullptr, "opendir root");
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    CHECK(n == "." || n == ".." || n == "c" || n == "d", "written beside the drives: " + n);
  }
  ::closedir(dir);
}

// A rewrite goes through a hidden temporary file beside the target; none may
// be left, whatever failed. Only the tree's own ".hidden" starts with a dot.
void CheckNoTemporaryLeft() {
  for (const auto& e : fs::recursive_directory_iterator(g_root)) {
    std::string name = e.path().filename().string();
    CHECK(name[0] != '.' || name == ".hidden", "a temporary file was left: " + e.path().string());
  }
}

// The read-only file refuses every change while its attribute is set.
void CheckReadOnlyKept() {
  const std::string ro = g_root + "/c/READONLY.TXT";
  struct stat st;
  CHECK(
      ::stat(ro.c_str(), &st) == 0 && (st.st_mode & 0777) == 0444 && fuzz::ReadHostFile(ro) == "ro",
      "the read-only file was changed");
}

std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(300); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_layout = Layout();
  for (std::string& root : g_roots) {
    root = fuzz::MakeScratch("machine");
    Restore(root);
  }
  std::atexit([] {
    for (const std::string& root : g_roots) fs::remove_all(root);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy the last input used is put right now, well before its next
  // turn; this input takes the next one, put right as long ago.
  if (g_dirty[g_tree]) {
    Restore(g_roots[g_tree]);
    g_dirty[g_tree] = false;
  }
  g_tree = (g_tree + 1) % kTrees;
  g_root = g_roots[g_tree];
  bool& dirty = g_dirty[g_tree];
  dos::Machine m;
  CheckingRunner runner;
  runner.machine = &m;
  m.SetRunner(&runner);
  m.SetConsoleSink([](const std::string&) {});
  CHECK(m.Mount('C', g_root + "/c") == dos::kOk, "mount C");
  CHECK(m.Mount('D', g_root + "/d") == dos::kOk, "mount D");
  CHECK(m.SetCurrentDrive('C') == dos::kOk && m.ChDir("\\") == dos::kOk, "start at C:\\");

  FuzzedDataProvider in(data, size);
  bool attributesSet = false;
  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    int op = in.ConsumeIntegralInRange<int>(0, 12);
    uint8_t attrMask = in.ConsumeIntegral<uint8_t>();
    std::string path = Text(in);
    if (std::getenv("FUZZ_TRACE"))
      std::fprintf(stderr, "op %d attr %02x path \"%s\"\n", op, attrMask, path.c_str());
    switch (op) {
      case 0: {
        dos::Resolved r;
        if (m.Resolve(path, r) != dos::kOk) break;
        CHECK(m.HasDrive(r.drive), "resolved onto an unmounted drive");
        CHECK(Below(r.host, m.HostFolder(r.drive)),
              "\"" + path + "\" resolved outside its drive: " + r.host);
        for (const std::string& c : r.components) CheckDosName(c, "Resolve");
        if (r.exists) {
          struct stat st;
          CHECK(::lstat(r.host.c_str(), &st) == 0,
                "an existing entry that is not there: " + r.host);
          // The host path names the same DOS path back.
          std::string dosPath{r.drive, ':', '\\'};
          for (size_t i = 0; i < r.components.size(); ++i)
            dosPath += (i ? "\\" : "") + r.components[i];
          CHECK(m.DosPathOf(r.host) == dosPath,
                "\"" + path + "\" is " + dosPath + " but its host path is " + m.DosPathOf(r.host));
        }
        break;
      }
      case 1: {
        dos::Search s;
        dos::DirEntry e;
        int n = 0;
        for (dos::Error err = m.FindFirst(path, attrMask, s, e); err == dos::kOk;
             err = m.FindNext(s, e)) {
          CheckDosName(e.name, "FindFirst(\"" + path + "\")");
          CHECK((e.attr & (dos::attr::kHidden | dos::attr::kSystem | dos::attr::kDirectory) &
                 ~attrMask) == 0,
                "FindFirst gave an entry its attribute mask leaves out");
          // What a search lists can be looked up by its folder and name.
          if (e.name != "." && e.name != "..") {
            size_t sep = path.find_last_of("\\/");
            if (sep == std::string::npos && dos::DriveLetter(path) != 0) sep = 1;
            std::string again = (sep == std::string::npos ? "" : path.substr(0, sep + 1)) + e.name;
            dos::Resolved r;
            CHECK(m.Resolve(again, r) == dos::kOk && r.exists,
                  "FindFirst(\"" + path + "\") listed " + e.name + " that " + again + " misses");
          }
          CHECK(++n < 10000, "a search that does not end");
        }
        break;
      }
      case 2:
        m.PathExists(path);
        break;
      case 3:
        dirty = true;
        m.DeleteFile(path);
        break;
      case 4: {
        dos::TextReader reader;
        if (m.OpenText(path, reader) != dos::kOk) break;
        for (int n = 0; !reader.AtEnd(); ++n) {
          std::string line = reader.ReadLine();
          CHECK(line.size() <= 255, "a text line longer than 255");
          CHECK(line.find_first_of("\r\n") == std::string::npos, "a line end inside a line");
          CHECK(n < 100000, "a text file that does not end");
        }
        CHECK(reader.ReadLine().empty(), "text read past the end");
        break;
      }
      case 5: {
        dirty = true;
        std::vector<std::string> lines;
        size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t i = 0; i < count; ++i) lines.push_back(in.ConsumeRandomLengthString(40));
        if (m.WriteTextFile(path, lines) != dos::kOk) break;
        std::string expect, got;
        for (const std::string& l : lines) expect += l + "\r\n";
        CHECK(m.ReadFile(path, got) == dos::kOk, "a written file cannot be read: " + path);
        CHECK(got == expect, "a written file reads back otherwise: " + path);
        break;
      }
      case 6: {
        std::string tail = in.ConsumeRandomLengthString(200);
        m.Exec(path, tail);
        break;
      }
      case 7:
        m.ChDir(path);
        break;
      case 8:
        m.ChDirAndDrive(path);
        break;
      case 9:
        m.SetCurrentDrive(static_cast<char>(attrMask));
        break;
      case 10: {
        uint8_t a = 0;
        if (attrMask & 0x80) dirty = attributesSet = true;
        if (attrMask & 0x80)
          m.SetAttributes(path, attrMask & 0x3F);
        else
          m.GetAttributes(path, a);
        break;
      }
      case 12: {  // a write that fails half way leaves the old file as it was
        dirty = true;
        std::string before, after;
        dos::Error had = m.ReadFile(path, before);
        m.InjectWriteFailures(1);
        dos::Error e = m.WriteTextFile(path, {"new"});
        m.InjectWriteFailures(0);
        CHECK(e != dos::kOk, "a failed write reported success: " + path);
        dos::Error has = m.ReadFile(path, after);
        CHECK(had == has && before == after, "a failed write changed " + path);
        break;
      }
      case 11: {
        std::string host = (attrMask & 1) ? g_root + "/" + path : path;
        std::string dosPath = m.DosPathOf(host);
        if (!dosPath.empty()) {
          char d = dos::DriveLetter(dosPath);
          CHECK(m.HasDrive(d), "DosPathOf onto an unmounted drive: " + dosPath);
        }
        break;
      }
    }
    CheckCurrent(m);
  }
  // What these look for stays once done, so the end of the input sees it.
  CheckRootHoldsOnlyDrives();
  if (!attributesSet) CheckReadOnlyKept();
  if (dirty) CheckNoTemporaryLeft();
  return 0;
}
