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
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "dos/dos.h"
#include "fuzz_util.h"

namespace fs = std::filesystem;
using fuzz::Below;
using fuzz::Check;

namespace {

std::string g_root;   // holds c/ and d/ and nothing else
bool g_dirty = true;  // an earlier input may have changed the tree

void LayOut() {
  fs::remove_all(g_root + "/c");
  fs::remove_all(g_root + "/d");
  const std::string c = g_root + "/c", d = g_root + "/d";
  for (const char* f : {"ANIMS/SUB/DEEP", "FDK", "empty dir", "D/MOVIES"})
    fs::create_directories(c + "/" + f);
  fs::create_directories(d + "/CLIPS");
  struct {
    const char* path;
    const char* bytes;
  } files[] = {
      {"ANIMS/SPIN.GL", "GL"},
      {"ANIMS/Long File Name.gl", "long"},
      {"ANIMS/lower.txt",
       "a\r\nb\nc\rd\x1a"
       "after"},
      {"ANIMS/.hidden", "h"},
      {"ANIMS/a.b.c", "dots"},
      {"ANIMS/\xc3\x84\xc3\x96.GL", "utf8"},
      {"ANIMS/CLASH.txt", "1"},
      {"ANIMS/clash.TXT", "2"},
      {"ANIMS/SUB/DEEP/X.EXE", "MZ"},
      {"FDK/FLIKDECK.CNF", "C:\\ANIMS\r\n*.GL\r\n"},
      {"FDK/FDK.BAT", "@ECHO OFF\r\nFLIKDECK START\r\n"},
      {"FDK/FLIKDECK.EXE", "MZ"},
      {"PROG.EXE", "MZ"},
      {"READONLY.TXT", "ro"},
      {"D/MOVIES/M.EXE", "MZ"},
  };
  for (const auto& f : files) fuzz::WriteHostFile(c + "/" + f.path, f.bytes);
  fuzz::WriteHostFile(d + "/CLIPS/ONE.GL", "one");
  ::chmod((c + "/READONLY.TXT").c_str(), 0444);
  fs::create_directory_symlink(".", c + "/LOOP");       // endless depth
  fs::create_directory_symlink(".", c + "/L");          // deeper than 64 within 255 characters
  fs::create_directory_symlink("..", c + "/ANIMS/UP");  // back to the root
  fs::create_directory_symlink(d, c + "/TO_D");         // into the other drive
  fs::create_symlink("READONLY.TXT", c + "/RO_LINK.TXT");
  fs::create_symlink("nowhere", c + "/DANGLING");
}

struct CheckingRunner : dos::Runner {
  const dos::Machine* machine = nullptr;
  int runs = 0;
  dos::Error Run(const dos::ExecRequest& r) override {
    ++runs;
    // A DOS program sees its tail with COMMAND.COM's blank in front: 126 in all.
    size_t seen = r.tail.size() + (r.tail.empty() || r.tail[0] == ' ' ? 0 : 1);
    Check(r.kind != dos::ProgramKind::kDos || seen <= 126, "DOS tail longer than 126");
    auto insideDrives = [&](const std::string& host) {
      bool inside = false;
      for (const auto& [letter, folder] : r.mounts) inside = inside || Below(host, folder);
      return inside;
    };
    Check(insideDrives(r.hostProgram), "EXEC of a program outside every drive: " + r.hostProgram);
    Check(dos::DriveLetter(r.dosProgram) != 0, "EXEC of a DOS path without a drive");
    Check(machine->HasDrive(r.drive) || (r.runDrive != 0 && r.drive == r.runDrive),
          "EXEC with an unmounted current drive");
    Check(r.runDrive == 0 || !machine->HasDrive(r.runDrive), "a run drive on a machine drive");
    Check(insideDrives(r.hostCurrentDir),
          "EXEC current folder outside its drives: " + r.hostCurrentDir);
    for (const dos::RunLink& l : r.runLinks) {
      Check(insideDrives(l.host), "a run drive link outside every drive: " + l.host);
      Check(l.name.find('\\') == l.name.rfind('\\'), "a run drive link deeper than one folder");
    }
    return dos::kOk;
  }
};

void CheckDosName(const std::string& name, const std::string& where) {
  Check(name == "." || name == ".." || dos::IsValid83(name),
        where + " gave the name \"" + name + "\"");
}

void CheckCurrent(const dos::Machine& m) {
  char drive = m.CurrentDrive();
  Check(m.HasDrive(drive), "the current drive is not mounted");
  std::string dir = m.CurrentDir();
  Check(dir.size() >= 3 && dir[0] == drive && dir.compare(1, 2, ":\\") == 0,
        "current directory \"" + dir + "\" does not start at its drive");
  if (dir.size() > 3) {
    Check(dir.back() != '\\', "a trailing backslash below the root: " + dir);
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
  Check(m.Resolve(dir, r) == dos::kOk, "the current directory does not resolve: " + dir);
  Check(Below(r.host, m.HostFolder(drive)), "current directory outside its drive: " + r.host);
  char cwd[PATH_MAX], real[PATH_MAX];
  Check(::getcwd(cwd, sizeof cwd) != nullptr, "getcwd");
  Check(::realpath(r.host.c_str(), real) != nullptr && std::string(real) == cwd,
        std::string("host working folder ") + cwd + " is not " + r.host);
}

void CheckRootHoldsOnlyDrives() {
  DIR* dir = ::opendir(g_root.c_str());
  Check(dir != nullptr, "opendir root");
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    Check(n == "." || n == ".." || n == "c" || n == "d", "written beside the drives: " + n);
  }
  ::closedir(dir);
}

// A rewrite goes through a hidden temporary file beside the target; none may
// be left, whatever failed. Only the tree's own ".hidden" starts with a dot.
void CheckNoTemporaryLeft() {
  for (const auto& e : fs::recursive_directory_iterator(g_root)) {
    std::string name = e.path().filename().string();
    Check(name[0] != '.' || name == ".hidden", "a temporary file was left: " + e.path().string());
  }
}

// The read-only file refuses every change while its attribute is set.
void CheckReadOnlyKept() {
  const std::string ro = g_root + "/c/READONLY.TXT";
  struct stat st;
  Check(
      ::stat(ro.c_str(), &st) == 0 && (st.st_mode & 0777) == 0444 && fuzz::ReadHostFile(ro) == "ro",
      "the read-only file was changed");
}

std::string Text(FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(300); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzz::MakeScratch("machine");
  std::atexit([] { fs::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dirty) LayOut();
  g_dirty = false;
  dos::Machine m;
  CheckingRunner runner;
  runner.machine = &m;
  m.SetRunner(&runner);
  m.SetConsoleSink([](const std::string&) {});
  Check(m.Mount('C', g_root + "/c") == dos::kOk, "mount C");
  Check(m.Mount('D', g_root + "/d") == dos::kOk, "mount D");
  Check(m.SetCurrentDrive('C') == dos::kOk && m.ChDir("\\") == dos::kOk, "start at C:\\");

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
        Check(m.HasDrive(r.drive), "resolved onto an unmounted drive");
        Check(Below(r.host, m.HostFolder(r.drive)),
              "\"" + path + "\" resolved outside its drive: " + r.host);
        for (const std::string& c : r.components) CheckDosName(c, "Resolve");
        if (r.exists) {
          struct stat st;
          Check(::lstat(r.host.c_str(), &st) == 0,
                "an existing entry that is not there: " + r.host);
          // The host path names the same DOS path back.
          std::string dosPath{r.drive, ':', '\\'};
          for (size_t i = 0; i < r.components.size(); ++i)
            dosPath += (i ? "\\" : "") + r.components[i];
          Check(m.DosPathOf(r.host) == dosPath,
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
          Check((e.attr & (dos::attr::kHidden | dos::attr::kSystem | dos::attr::kDirectory) &
                 ~attrMask) == 0,
                "FindFirst gave an entry its attribute mask leaves out");
          // What a search lists can be looked up by its folder and name.
          if (e.name != "." && e.name != "..") {
            size_t sep = path.find_last_of("\\/");
            if (sep == std::string::npos && dos::DriveLetter(path) != 0) sep = 1;
            std::string again = (sep == std::string::npos ? "" : path.substr(0, sep + 1)) + e.name;
            dos::Resolved r;
            Check(m.Resolve(again, r) == dos::kOk && r.exists,
                  "FindFirst(\"" + path + "\") listed " + e.name + " that " + again + " misses");
          }
          Check(++n < 10000, "a search that does not end");
        }
        break;
      }
      case 2:
        m.PathExists(path);
        break;
      case 3:
        g_dirty = true;
        m.DeleteFile(path);
        break;
      case 4: {
        dos::TextReader reader;
        if (m.OpenText(path, reader) != dos::kOk) break;
        for (int n = 0; !reader.AtEnd(); ++n) {
          std::string line = reader.ReadLine();
          Check(line.size() <= 255, "a text line longer than 255");
          Check(line.find_first_of("\r\n") == std::string::npos, "a line end inside a line");
          Check(n < 100000, "a text file that does not end");
        }
        Check(reader.ReadLine().empty(), "text read past the end");
        break;
      }
      case 5: {
        g_dirty = true;
        std::vector<std::string> lines;
        size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t i = 0; i < count; ++i) lines.push_back(in.ConsumeRandomLengthString(40));
        if (m.WriteTextFile(path, lines) != dos::kOk) break;
        std::string expect, got;
        for (const std::string& l : lines) expect += l + "\r\n";
        Check(m.ReadFile(path, got) == dos::kOk, "a written file cannot be read: " + path);
        Check(got == expect, "a written file reads back otherwise: " + path);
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
        if (attrMask & 0x80) g_dirty = attributesSet = true;
        if (attrMask & 0x80)
          m.SetAttributes(path, attrMask & 0x3F);
        else
          m.GetAttributes(path, a);
        break;
      }
      case 12: {  // a write that fails half way leaves the old file as it was
        g_dirty = true;
        std::string before, after;
        dos::Error had = m.ReadFile(path, before);
        m.InjectWriteFailures(1);
        dos::Error e = m.WriteTextFile(path, {"new"});
        m.InjectWriteFailures(0);
        Check(e != dos::kOk, "a failed write reported success: " + path);
        dos::Error has = m.ReadFile(path, after);
        Check(had == has && before == after, "a failed write changed " + path);
        break;
      }
      case 11: {
        std::string host = (attrMask & 1) ? g_root + "/" + path : path;
        std::string dosPath = m.DosPathOf(host);
        if (!dosPath.empty()) {
          char d = dos::DriveLetter(dosPath);
          Check(m.HasDrive(d), "DosPathOf onto an unmounted drive: " + dosPath);
        }
        break;
      }
    }
    CheckCurrent(m);
    CheckRootHoldsOnlyDrives();
    if (!attributesSet) CheckReadOnlyKept();
  }
  CheckNoTemporaryLeft();
  return 0;
}
