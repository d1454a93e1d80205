#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dos/leftovers.h"
#include "dos/temp_drive.h"

namespace dos {
namespace {

using testing::TempDrive;

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "\\") + p;
  return out;
}

std::set<std::string> List(const Machine& m, const std::string& mask, uint8_t attrMask,
                           Error* first = nullptr) {
  std::set<std::string> names;
  Search s;
  DirEntry e;
  Error err = m.FindFirst(mask, attrMask, s, e);
  if (first) *first = err;
  while (err == kOk) {
    names.insert(e.name);
    err = m.FindNext(s, e);
  }
  return names;
}

std::set<std::string> HostNames(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    out.insert(e.path().filename().string());
  }
  return out;
}

// --- names ---

using Aliases = TempDrive;

TEST_F(Aliases, ShortNamesForHostNames) {
  struct Case {
    const char* host;
    const char* dos;
  } cases[] = {
      {"readme.md", "README.MD"},  // valid once upper-cased: no alias
      {"SPIN.GL", "SPIN.GL"},      // a clash: the first in byte order keeps the name
      {"Spin.gl", "SPIN~1.GL"},
      {"spin.gl", "SPIN~2.GL"},
      {"LONGNA~1.TXT", "LONGNA~1.TXT"},  // a real name is never taken by an alias
      {"Long Name.txt", "LONGNA~2.TXT"},
      {"long name.txt", "LONGNA~3.TXT"},
      {"LongName.txt", "LONGNAME.TXT"},
      {"longname.txt", "LONGNA~4.TXT"},
      {".hidden", "HIDDEN~1"},
      {"caf\xC3\xA9.gl", "CAF~1.GL"},  // non-ASCII bytes are dropped
      {"\xE6\x97\xA5.gl", "_~1.GL"},
      {"my file.txt", "MYFILE~1.TXT"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"a+b.c", "AB~1.C"},
      {"name.", "NAME~1"},
      {"x.html", "X~1.HTM"},
  };
  // Created in two orders in two folders: aliases must not depend on readdir.
  MakeDir("one");
  MakeDir("two");
  for (const Case& c : cases) MakeFile(std::string("one/") + c.host);
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
    MakeFile(std::string("two/") + it->host);
  }
  for (const char* folder : {"ONE", "TWO"}) {
    std::set<std::string> listed =
        List(machine_, std::string("C:\\") + folder + "\\*.*", attr::kAny);
    for (const Case& c : cases) {
      EXPECT_TRUE(listed.count(c.dos)) << folder << ": " << c.host << " -> " << c.dos;
      Resolved r;
      ASSERT_EQ(machine_.Resolve(std::string("C:\\") + folder + "\\" + c.dos, r), kOk);
      EXPECT_TRUE(r.exists) << c.dos;
      EXPECT_EQ(std::filesystem::path(r.host).filename().string(), c.host) << c.dos;
    }
    EXPECT_EQ(listed.size(), std::size(cases) + 2);  // with "." and ".."
  }
}

TEST_F(Aliases, NumbersBeyondNine) {
  MakeDir("many");
  for (int i = 1; i <= 12; ++i) MakeFile("many/animation_" + std::to_string(100 + i) + ".gl");
  std::set<std::string> listed = List(machine_, "C:\\MANY\\*.GL", 0);
  std::set<std::string> expected;
  for (int i = 1; i <= 9; ++i) expected.insert("ANIMAT~" + std::to_string(i) + ".GL");
  for (int i = 10; i <= 12; ++i) expected.insert("ANIMA~" + std::to_string(i) + ".GL");
  EXPECT_EQ(listed, expected);
}

// The host name each DOS name of a folder stands for.
std::map<std::string, std::string> DosToHost(const Machine& m, const std::string& dir) {
  std::map<std::string, std::string> out;
  Search s;
  DirEntry e;
  for (Error err = m.FindFirst(dir + "\\*.*", 0, s, e); err == kOk; err = m.FindNext(s, e)) {
    out[e.name] = e.hostName.str();
  }
  return out;
}

class AliasStore : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    state_ = MakeTempFolder();
    store_ = state_ + "/flikdeck/aliases.db";
    for (const char* f : {"longname1.gl", "longname2.gl", "longname3.gl"}) MakeFile(f);
  }
  // A process of its own lists C:\ with the store and answers whether it
  // saw `expected`.
  bool OtherProcessSees(const std::map<std::string, std::string>& expected) {
    pid_t pid = ::fork();
    if (pid == 0) {
      Machine m;
      bool ok =
          m.Mount('C', root_) == kOk && m.UseAliasStore(store_) && DosToHost(m, "C:") == expected;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // A fresh store names the three long names; then longname1.gl goes and
  // longname4.gl comes. What that first listing showed.
  std::map<std::string, std::string> NameThreeThenSwapOne() {
    std::filesystem::remove_all(state_ + "/flikdeck");
    MakeFile("longname1.gl");
    std::filesystem::remove(Host("longname4.gl"));
    std::map<std::string, std::string> shown;
    {
      Machine first;
      if (first.Mount('C', root_) == kOk && first.UseAliasStore(store_))
        shown = DosToHost(first, "C:");
    }
    std::filesystem::remove(Host("longname1.gl"));
    MakeFile("longname4.gl");
    return shown;
  }
  // A writer that dies with its transaction open, once the journal holds the
  // first page (the schema changed) and has been synced (the cache spilled);
  // whether the journal was left.
  bool DieInTheMiddleOfAWrite() {
    pid_t pid = ::fork();
    if (pid == 0) {
      sqlite3* db = nullptr;
      bool ok = sqlite3_open(store_.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db,
                             "PRAGMA cache_size=2; BEGIN; CREATE TABLE t(x);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n"
                             " WHERE i < 200) INSERT INTO t SELECT randomblob(1000) FROM n;",
                             nullptr, nullptr, nullptr) == SQLITE_OK;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::filesystem::exists(store_ + "-journal");
  }
  std::string state_, store_;
};

const std::map<std::string, std::string> kFirst = {{"LONGNA~1.GL", "longname1.gl"},
                                                   {"LONGNA~2.GL", "longname2.gl"},
                                                   {"LONGNA~3.GL", "longname3.gl"}};
// After longname1.gl went and longname4.gl came: fresh numbering would give
// LONGNA~1.GL to longname2.gl.
const std::map<std::string, std::string> kKept = {{"LONGNA~1.GL", "longname4.gl"},
                                                  {"LONGNA~2.GL", "longname2.gl"},
                                                  {"LONGNA~3.GL", "longname3.gl"}};
const std::map<std::string, std::string> kFresh = {{"LONGNA~1.GL", "longname2.gl"},
                                                   {"LONGNA~2.GL", "longname3.gl"},
                                                   {"LONGNA~3.GL", "longname4.gl"}};

TEST_F(AliasStore, AnotherProcessSeesTheNamesGiven) {
  ASSERT_TRUE(machine_.UseAliasStore(store_));
  EXPECT_EQ(DosToHost(machine_, "C:"), kFirst);
  std::filesystem::remove(Host("longname1.gl"));
  MakeFile("longname4.gl");
  // The other process gives longname4.gl its name; a third one sees it too.
  EXPECT_TRUE(OtherProcessSees(kKept));
  EXPECT_TRUE(OtherProcessSees(kKept));
  EXPECT_EQ(DosToHost(machine_, "C:"), kKept);
}

// A store written with a write-ahead log (as stores were once kept) keeps
// its names and goes over to the rollback journal, which short-lived
// processes open without building a shared index.
TEST_F(AliasStore, AStoreWithALogKeepsItsNames) {
  ASSERT_TRUE(machine_.UseAliasStore(store_));
  EXPECT_EQ(DosToHost(machine_, "C:"), kFirst);
  auto header = [&] {
    std::ifstream in(store_, std::ios::binary);
    std::string h(20, '\0');
    in.read(h.data(), 20);
    return std::make_pair(int(h[18]), int(h[19]));
  };
  EXPECT_EQ(header(), std::make_pair(1, 1));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(header(), std::make_pair(2, 2));
  std::filesystem::remove(Host("longname1.gl"));
  MakeFile("longname4.gl");
  EXPECT_TRUE(OtherProcessSees(kKept));
  EXPECT_EQ(header(), std::make_pair(1, 1));
  EXPECT_TRUE(OtherProcessSees(kKept));
}

// The DOS path of a host folder (the current one, at each start) comes from
// the names stored for the folders on its way: a folder that gained a name
// since is neither listed nor written then, and the path is the one a
// listing gives.
TEST_F(AliasStore, APathThroughStoredNamesListsNoFolder) {
  MakeDir("A Long Folder Name/inner");
  MakeDir("A Long Folder Name/Another Long One");
  const std::string deep = root_ + "/A Long Folder Name/Another Long One";
  auto rows = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM names", -1, &s, nullptr);
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  };
  std::string first;
  {
    Machine m;
    ASSERT_EQ(m.Mount('C', root_), kOk);
    ASSERT_TRUE(m.UseAliasStore(store_));
    first = m.DosPathOf(deep);
    EXPECT_EQ(first, "C:\\ALONGF~1\\ANOTHE~1");
    EXPECT_EQ(m.DosPathOf(root_ + "/A Long Folder Name/inner"), "C:\\ALONGF~1\\INNER");
  }
  const int stored = rows();
  MakeFile("a newcomer with a long name.gl");
  MakeDir("A Long Folder Name/AAA newcomer folder");  // sorts first
  Machine m;
  ASSERT_EQ(m.Mount('C', root_), kOk);
  ASSERT_TRUE(m.UseAliasStore(store_));
  EXPECT_EQ(m.DosPathOf(deep), first);
  EXPECT_EQ(rows(), stored) << "no folder on the way was listed and written";
  // A listing agrees, and the newcomers get names of their own.
  EXPECT_EQ(m.DosPathOf(root_ + "/A Long Folder Name/AAA newcomer folder"),
            "C:\\ALONGF~1\\AAANEW~1");
  EXPECT_EQ(m.DosPathOf(deep), first);
  EXPECT_GT(rows(), stored);
  // A name the store never held is looked up by listing its folder.
  MakeDir("A Long Folder Name/inner/Unstored Long Name");
  EXPECT_EQ(m.DosPathOf(root_ + "/A Long Folder Name/inner/Unstored Long Name"),
            "C:\\ALONGF~1\\INNER\\UNSTOR~1");

  // The same from DOS names to the host's: the folders on the way are
  // neither listed nor written.
  MakeFile("another newcomer, long.gl");
  MakeDir("A Long Folder Name/AAA second newcomer");
  const int before = rows();
  Machine again;
  ASSERT_EQ(again.Mount('C', root_), kOk);
  ASSERT_TRUE(again.UseAliasStore(store_));
  Resolved r;
  ASSERT_EQ(again.Resolve("C:\\ALONGF~1\\ANOTHE~1\\NEW.TXT", r), kOk);
  EXPECT_EQ(r.host, deep + "/NEW.TXT");
  ASSERT_EQ(again.Resolve("C:\\ALONGF~1\\INNER\\NEW.TXT", r), kOk);
  EXPECT_EQ(r.host, root_ + "/A Long Folder Name/inner/NEW.TXT");
  EXPECT_EQ(rows(), before);
}

// A machine that lives on (the shell's) and found a folder through the
// store asks the store again once the folder it lies in has changed: the
// folder went, a newcomer took its DOS name, and it came back under the
// next one.
TEST_F(AliasStore, AStoredNameIsAskedForAgainOnceItsFolderChanged) {
  auto nameIn = [&](const std::string& host) {
    Machine other;
    EXPECT_EQ(other.Mount('C', root_), kOk);
    EXPECT_TRUE(other.UseAliasStore(store_));
    return other.DosPathOf(root_ + "/" + host);
  };
  MakeDir("A Long Folder Name");
  ASSERT_EQ(nameIn("A Long Folder Name"), "C:\\ALONGF~1");
  struct timespec aged = {0, 30 * 1000 * 1000};  // past the clock's tick: the answer is kept
  nanosleep(&aged, nullptr);
  Machine shell;
  ASSERT_EQ(shell.Mount('C', root_), kOk);
  ASSERT_TRUE(shell.UseAliasStore(store_));
  Resolved r;
  ASSERT_EQ(shell.Resolve("C:\\ALONGF~1\\NEW.TXT", r), kOk);
  EXPECT_EQ(r.host, root_ + "/A Long Folder Name/NEW.TXT");

  std::filesystem::remove_all(Host("A Long Folder Name"));
  MakeDir("A Long Folder Too");
  ASSERT_EQ(nameIn("A Long Folder Too"), "C:\\ALONGF~1");
  MakeDir("A Long Folder Name");
  ASSERT_EQ(nameIn("A Long Folder Name"), "C:\\ALONGF~2");
  ASSERT_EQ(shell.Resolve("C:\\ALONGF~1\\NEW.TXT", r), kOk);
  EXPECT_EQ(r.host, root_ + "/A Long Folder Too/NEW.TXT");
  ASSERT_EQ(shell.Resolve("C:\\ALONGF~2\\NEW.TXT", r), kOk);
  EXPECT_EQ(r.host, root_ + "/A Long Folder Name/NEW.TXT");
}

// The machine of a program (fdk, flikdeck) opens the per-user store only at
// its first listing, and names stay stable through it from one start to the
// next; where the store cannot be made, names hold for the process alone.
TEST_F(AliasStore, TheUsersStoreOpensAtTheFirstListing) {
  struct Env {
    const char* name;
    const char* old;
  } saved[] = {{"XDG_STATE_HOME", nullptr}, {"FDK_DRIVES", nullptr}};
  std::vector<std::string> keep;
  for (Env& e : saved) {
    const char* v = std::getenv(e.name);
    keep.push_back(v ? v : "");
    e.old = v ? keep.back().c_str() : nullptr;
  }
  ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  ::setenv("FDK_DRIVES", ("D=" + root_).c_str(), 1);
  for (bool usable : {true, false}) {
    SCOPED_TRACE(usable ? "usable" : "no folder for the store");
    std::filesystem::remove_all(state_ + "/flikdeck");
    if (!usable) std::ofstream(state_ + "/flikdeck") << "x";
    MakeFile("longname1.gl");
    std::filesystem::remove(Host("longname4.gl"));
    std::ostringstream err;
    {
      auto first = Machine::FromEnvironment(err, false);
      EXPECT_FALSE(std::filesystem::exists(store_));
      EXPECT_EQ(DosToHost(*first, "D:"), kFirst);
      EXPECT_EQ(std::filesystem::exists(store_), usable);
    }
    std::filesystem::remove(Host("longname1.gl"));
    MakeFile("longname4.gl");
    auto next = Machine::FromEnvironment(err, false);
    EXPECT_EQ(DosToHost(*next, "D:"), usable ? kKept : kFresh);
    EXPECT_EQ(err.str(), "");
    std::filesystem::remove_all(state_ + "/flikdeck");
  }
  for (Env& e : saved) {
    if (e.old) {
      ::setenv(e.name, e.old, 1);
    } else {
      ::unsetenv(e.name);
    }
  }
}

// Processes that list one folder at the same moment, and again after adding
// a file of their own, never give one name to two host names: every name
// any of them showed is the name the folder has afterwards.
TEST_F(AliasStore, ProcessesListingAtOnceAgree) {
  for (int i = 0; i < 300; ++i) MakeFile("animation " + std::to_string(i) + ".gl");
  constexpr int kProcesses = 6;
  std::vector<pid_t> pids;
  for (int k = 0; k < kProcesses; ++k) {
    pid_t pid = ::fork();
    if (pid == 0) {
      Machine m;
      bool ok = m.Mount('C', root_) == kOk && m.UseAliasStore(store_);
      DosToHost(m, "C:");
      MakeFile("animation new " + std::to_string(k) + ".gl");
      std::ofstream out(state_ + "/seen" + std::to_string(k));
      for (const auto& [dos, host] : DosToHost(m, "C:")) out << dos << '\t' << host << '\n';
      out.close();  // _exit flushes nothing
      ::_exit(ok && out.good() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Machine after;
  ASSERT_EQ(after.Mount('C', root_), kOk);
  ASSERT_TRUE(after.UseAliasStore(store_));
  std::map<std::string, std::string> final = DosToHost(after, "C:");
  EXPECT_EQ(final.size(), 303u + kProcesses);
  for (int k = 0; k < kProcesses; ++k) {
    std::ifstream in(state_ + "/seen" + std::to_string(k));
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
      size_t tab = line.find('\t');
      EXPECT_EQ(final[line.substr(0, tab)], line.substr(tab + 1)) << "process " << k;
    }
    EXPECT_GE(lines, 304) << "process " << k;  // at least its own newcomer
  }
}

TEST_F(AliasStore, ALostOrUnreadableStoreNumbersAfresh) {
  enum Loss { kRemoved, kGarbage, kNoFolder };
  for (Loss loss : {kRemoved, kGarbage, kNoFolder}) {
    SCOPED_TRACE(loss);
    EXPECT_EQ(NameThreeThenSwapOne(), kFirst);
    switch (loss) {
      case kRemoved:
        std::filesystem::remove_all(state_ + "/flikdeck");
        break;
      case kGarbage:
        for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(store_ + side);
        std::ofstream(store_) << std::string(4096, 'x');
        break;
      case kNoFolder:  // where the store's folder should be stands a file
        std::filesystem::remove_all(state_ + "/flikdeck");
        std::ofstream(state_ + "/flikdeck") << "x";
        break;
    }
    Machine next;
    ASSERT_EQ(next.Mount('C', root_), kOk);
    EXPECT_EQ(next.UseAliasStore(store_), loss != kNoFolder);
    EXPECT_EQ(DosToHost(next, "C:"), kFresh);
    if (loss == kGarbage) {
      EXPECT_TRUE(std::filesystem::exists(store_ + ".bad"));
    }
    std::filesystem::remove_all(state_ + "/flikdeck");
  }
}

// What a process killed while it placed a new store left beside it goes when
// the next store is placed; what a live one is writing stays.
TEST_F(AliasStore, ANewStoreTakesAwayWhatAKilledPlacingLeft) {
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string folder = state_ + "/flikdeck";
  std::filesystem::create_directories(folder);
  const std::string prefix = OwnedTempPrefix(".aliases.db~");
  const std::string host = prefix.substr(0, prefix.rfind('~', prefix.size() - 2) + 1);
  const std::string killed = folder + "/" + host + std::to_string(dead) + "~abcdef";
  const std::string writing = folder + "/" + prefix + "ghijkl";
  for (const std::string& f : {killed, writing}) {
    std::ofstream(f) << "part of a store";
    std::filesystem::last_write_time(
        f, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  }
  ASSERT_TRUE(machine_.UseAliasStore(store_));
  EXPECT_EQ(DosToHost(machine_, "C:"), kFirst);
  EXPECT_TRUE(std::filesystem::exists(store_));
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(writing));
  std::filesystem::remove_all(folder);
}

// A journal left by a writer that died, after its store was removed: the
// new store begun in its place takes nothing from it.
TEST_F(AliasStore, AJournalWithoutItsStoreGoesIntoNoNewStore) {
  ASSERT_EQ(NameThreeThenSwapOne(), kFirst);
  ASSERT_TRUE(DieInTheMiddleOfAWrite());
  std::filesystem::remove(store_);
  Machine next;
  ASSERT_EQ(next.Mount('C', root_), kOk);
  ASSERT_TRUE(next.UseAliasStore(store_));
  EXPECT_EQ(DosToHost(next, "C:"), kFresh);
  EXPECT_TRUE(OtherProcessSees(kFresh));
  std::filesystem::remove_all(state_ + "/flikdeck");
}

// A store whose first page was torn by a crash in the middle of a write,
// with its journal beside it, is put back from the journal, not taken for
// a file that is no store.
TEST_F(AliasStore, ATornStoreWithItsJournalIsPutBack) {
  ASSERT_EQ(NameThreeThenSwapOne(), kFirst);
  ASSERT_TRUE(DieInTheMiddleOfAWrite());
  {
    std::fstream torn(store_, std::ios::in | std::ios::out | std::ios::binary);
    torn.write("torn torn torn!!", 16);
  }
  Machine next;
  ASSERT_EQ(next.Mount('C', root_), kOk);
  ASSERT_TRUE(next.UseAliasStore(store_));
  EXPECT_EQ(DosToHost(next, "C:"), kKept);
  EXPECT_FALSE(std::filesystem::exists(store_ + ".bad"));
  std::filesystem::remove_all(state_ + "/flikdeck");
}

// --- paths ---

class Paths : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    MakeFile("anims/spin.gl");
    MakeFile("anims/Long Animation.gl");
    MakeFile("Docs/readme.txt");
    MakeFile("file.txt");
    MakeDir(".git");
  }
};

TEST_F(Paths, Resolve) {
  const std::string big(300, 'A');
  struct Case {
    std::string path;
    Error err;
    const char* components;
    bool exists;
    const char* hostRel;  // host path below the drive's folder, when given
  } cases[] = {
      {"C:\\ANIMS\\SPIN.GL", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"c:\\anims\\spin.gl", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"C:/anims/spin.gl", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"C:\\ANIMS\\LONGAN~1.GL", kOk, "ANIMS\\LONGAN~1.GL", true, "anims/Long Animation.gl"},
      {"C:\\GIT~1", kOk, "GIT~1", true, ".git"},
      {"C:\\..\\..\\ANIMS", kOk, "ANIMS", true, "anims"},
      {"C:\\ANIMS\\..\\..\\..\\DOCS\\README.TXT", kOk, "DOCS\\README.TXT", true, "Docs/readme.txt"},
      {"C:\\..\\..\\..", kOk, "", true, ""},
      {"C:\\ANIMS\\\\\\SPIN.GL", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"C:\\\\ANIMS\\.\\SPIN.GL", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"C:\\ANIMS\\", kOk, "ANIMS", true, "anims"},
      {"C:ANIMS", kOk, "ANIMS", true, "anims"},
      {"ANIMS\\SPIN.GL", kOk, "ANIMS\\SPIN.GL", true, "anims/spin.gl"},
      {"C:\\ANIMS\\new.gl", kOk, "ANIMS\\NEW.GL", false, "anims/NEW.GL"},
      {"C:\\ANIMS\\SPINNINGTOP.GLXX", kOk, "ANIMS\\SPINNING.GLX", false, nullptr},
      {"C:\\NOPE\\SPIN.GL", kPathNotFound, "", false, nullptr},
      {"C:\\FILE.TXT\\X", kPathNotFound, "", false, nullptr},
      {"C:\\AN|MS\\X", kPathNotFound, "", false, nullptr},
      {"C:\\ANIMS\\A*B", kFileNotFound, "", false, nullptr},
      {"C:\\ANIMS\\A B", kFileNotFound, "", false, nullptr},
      {"C:\\ANIMS\\\xC3\xA9.GL", kFileNotFound, "", false, nullptr},
      {"C:\\\xC3\xA9\\X", kPathNotFound, "", false, nullptr},
      {"C:\\" + big, kPathNotFound, "", false, nullptr},
      {std::string(256, '\\'), kPathNotFound, "", false, nullptr},
      {"Q:\\X", kPathNotFound, "", false, nullptr},
      {"1:\\X", kPathNotFound, "", false, nullptr},
      {"", kFileNotFound, "", false, nullptr},
  };
  for (const Case& c : cases) {
    Resolved r;
    Error err = machine_.Resolve(c.path, r);
    EXPECT_EQ(err, c.err) << c.path;
    if (err != kOk) continue;
    EXPECT_EQ(r.drive, 'C') << c.path;
    EXPECT_EQ(Join(r.components), c.components) << c.path;
    EXPECT_EQ(r.exists, c.exists) << c.path;
    EXPECT_TRUE(r.host == root_ || r.host.rfind(root_ + "/", 0) == 0) << c.path << " -> " << r.host;
    if (c.hostRel) {
      EXPECT_EQ(r.host, *c.hostRel ? Host(c.hostRel) : root_) << c.path;
    }
  }
}

TEST_F(Paths, ExistenceTest) {
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"", false},
      {"C:\\ANIMS\\", false},  // a trailing backslash names no entry
      {"C:\\", false},         // nor does a bare root
      {"C:", false},
      {"C:\\ANIMS", true},
      {"c:\\anims", true},
      {"C:\\ANIMS\\SPIN.GL", true},
      {"C:\\ANIMS\\*.GL", true},
      {"C:\\ANIMS\\*.EXE", false},
      {"C:\\ANIMS\\LONGAN~1.GL", true},
      {"C:\\ANIMS\\..", true},  // the ".." entry of a subdirectory
      {"C:\\..", false},        // a root has none
      {"C:\\GIT~1", true},      // hidden folders count
      {"C:\\ANIMS ", false},    // the text is used unchanged: no trimming
      {" C:\\ANIMS", false},
      {"C:\\NOPE", false},
      {"C:\\NOPE\\*.*", false},
      {"ANIMS", true},
  };
  for (const Case& c : cases) EXPECT_EQ(machine_.PathExists(c.path), c.exists) << c.path;
}

TEST_F(Paths, CurrentDirectories) {
  std::string other = MakeTempFolder();
  std::filesystem::create_directories(other + "/sub");
  ASSERT_EQ(machine_.Mount('D', other), kOk);

  EXPECT_EQ(machine_.CurrentDir(), "C:\\");
  EXPECT_EQ(HostCwd(), root_);
  struct Step {
    const char* op;  // "cd", "cdd" (with the drive), "drive"
    const char* arg;
    Error err;
    const char* current;  // CurrentDir() afterwards
    const char* hostRel;  // expected host cwd: "C|rel" or "D|rel"
  } steps[] = {
      {"cd", "C:\\anims", kOk, "C:\\ANIMS", "C|anims"},
      {"cd", "..\\DOCS", kOk, "C:\\DOCS", "C|Docs"},
      {"cd", "\\NOPE", kPathNotFound, "C:\\DOCS", "C|Docs"},
      {"cd", "C:\\FILE.TXT", kPathNotFound, "C:\\DOCS", "C|Docs"},
      {"cd", "", kPathNotFound, "C:\\DOCS", "C|Docs"},
      {"cd", "D:\\SUB", kOk, "C:\\DOCS", "C|Docs"},  // another drive's directory only
      {"drive", "D", kOk, "D:\\SUB", "D|sub"},
      {"drive", "Q", kInvalidDrive, "D:\\SUB", "D|sub"},
      {"cd", "..", kOk, "D:\\", "D|"},
      {"cdd", "C:\\ANIMS", kOk, "C:\\ANIMS", "C|anims"},
      {"cd", "\\..\\..", kOk, "C:\\", "C|"},
  };
  for (const Step& s : steps) {
    std::string op = s.op;
    Error err = op == "cd"    ? machine_.ChDir(s.arg)
                : op == "cdd" ? machine_.ChDirAndDrive(s.arg)
                              : machine_.SetCurrentDrive(s.arg[0]);
    EXPECT_EQ(err, s.err) << op << " " << s.arg;
    EXPECT_EQ(machine_.CurrentDir(), s.current) << op << " " << s.arg;
    std::string rel = s.hostRel + 2;
    std::string base = s.hostRel[0] == 'C' ? root_ : other;
    EXPECT_EQ(HostCwd(), rel.empty() ? base : base + "/" + rel) << op << " " << s.arg;
  }
  EXPECT_EQ(machine_.CurrentDir('D'), "D:\\");
  EXPECT_EQ(machine_.CurrentDir('Q'), "");

  EXPECT_EQ(machine_.SetCurrentFromHost(Host("anims/../Docs")), kOk);
  EXPECT_EQ(machine_.CurrentDir(), "C:\\DOCS");
  EXPECT_EQ(machine_.SetCurrentFromHost("/proc"), kPathNotFound);  // outside every drive
  EXPECT_EQ(machine_.DosPathOf(Host("anims/Long Animation.gl")), "C:\\ANIMS\\LONGAN~1.GL");
  EXPECT_EQ(machine_.DosPathOf(other + "/sub"), "D:\\SUB");
  EXPECT_EQ(machine_.DosPathOf(Host("anims/missing")), "");
  EXPECT_EQ(machine_.DosPathOf("/proc"), "");
}

// A folder that may be passed but not listed (mode --x) must not lose the
// way to what lies below it. Root lists every folder, so this runs only for
// other users.
TEST_F(Paths, FolderThatCannotBeListed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can list every folder";
  MakeFile("locked/anims/spin.gl");
  MakeFile("locked/FDK.BAT");
  ASSERT_EQ(::chmod(Host("locked").c_str(), 0111), 0);
  Resolved r;
  EXPECT_EQ(machine_.Resolve("C:\\LOCKED\\ANIMS\\SPIN.GL", r), kOk);
  EXPECT_TRUE(r.exists);
  EXPECT_TRUE(machine_.PathExists("C:\\LOCKED\\ANIMS\\SPIN.GL"));
  EXPECT_EQ(machine_.Resolve("C:\\LOCKED\\FDK.BAT", r), kOk);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(machine_.SetCurrentFromHost(Host("locked/anims")), kOk);
  EXPECT_EQ(machine_.CurrentDir(), "C:\\LOCKED\\ANIMS");
  EXPECT_EQ(HostCwd(), Host("locked/anims"));
  ::chmod(Host("locked").c_str(), 0755);
}

TEST_F(Paths, DrivesFromTheEnvironment) {
  std::string other = MakeTempFolder();
  std::filesystem::create_directories(other + "/anims");
  std::string setting =
      "D=" + other + ",E=/no/such/folder,Fx, ,G=,d=" + root_ + ",H=" + root_ + ",c=" + other;
  setenv("FDK_DRIVES", setting.c_str(), 1);
  ASSERT_EQ(::chdir((other + "/anims").c_str()), 0);
  std::ostringstream err;
  auto m = Machine::FromEnvironment(err);
  unsetenv("FDK_DRIVES");

  EXPECT_EQ(m->Drives(), (std::vector<char>{'C', 'D', 'H'}));
  EXPECT_EQ(m->HostFolder('C'), "/");
  EXPECT_EQ(m->HostFolder('D'), other);
  // The longest drive folder holding the working directory gives the current drive.
  EXPECT_EQ(m->CurrentDrive(), 'D');
  EXPECT_EQ(m->CurrentDir(), "D:\\ANIMS");
  std::string lines = err.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5) << lines;
  for (const char* bad : {"E=/no/such/folder", "\"Fx\"", "\"G=\"", "\"d=", "\"c="}) {
    EXPECT_NE(lines.find(bad), std::string::npos) << bad << " in " << lines;
  }
}

// --- directory search ---

class DirSearch : public TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    MakeDir("d/sub");
    MakeDir("d/.cache");
    MakeFile("d/a.gl", "12345");
    MakeFile("d/b.gl", "", 0444);
    MakeFile("d/.c.gl");
    ASSERT_EQ(::mkfifo(Host("d/pipe").c_str(), 0644), 0);
    MakeFile("top.gl");
    MakeDir("topdir");
  }
};

TEST_F(DirSearch, AttributeMasks) {
  using S = std::set<std::string>;
  struct Case {
    const char* mask;
    uint8_t attrMask;
    S names;
  } cases[] = {
      {"C:\\D\\*.*", 0x00, S{"A.GL", "B.GL"}},
      {"C:\\D\\*.*", attr::kReadOnly, S{"A.GL", "B.GL"}},
      {"C:\\D\\*.*", attr::kArchive, S{"A.GL", "B.GL"}},
      {"C:\\D\\*.*", attr::kHidden, S{"A.GL", "B.GL", "C~1.GL"}},
      {"C:\\D\\*.*", attr::kDirectory, S{".", "..", "SUB", "A.GL", "B.GL"}},
      {"C:\\D\\*.*", 0x27, S{"A.GL", "B.GL", "C~1.GL"}},
      {"C:\\D\\*.*", 0x16, S{".", "..", "SUB", "CACHE~1", "A.GL", "B.GL", "C~1.GL"}},
      {"C:\\D\\*.*", attr::kAny, S{".", "..", "SUB", "CACHE~1", "A.GL", "B.GL", "C~1.GL"}},
      {"C:\\D\\*.*", attr::kVolume, S{}},  // the label search; no drive has one
      {"C:\\D\\*", attr::kAny, S{".", "..", "SUB", "CACHE~1"}},
      {"C:\\D\\..", attr::kAny, S{".."}},
      {"C:\\D\\A.GL", 0, S{"A.GL"}},
      {"C:\\D\\c~1.gl", 0, S{}},
      {"C:\\D\\c~1.gl", attr::kHidden, S{"C~1.GL"}},
      {"C:\\D\\SUB", 0, S{}},
      {"C:\\D\\PIPE", attr::kAny, S{}},  // no DOS name for what is neither file nor folder
      {"C:\\*.*", attr::kDirectory, S{"D", "TOP.GL", "TOPDIR"}},  // a root has no "." or ".."
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(machine_, c.mask, c.attrMask), c.names) << c.mask << " " << int(c.attrMask);
  }
}

TEST_F(DirSearch, EntriesAndErrors) {
  setenv("TZ", "UTC0", 1);
  tzset();
  timespec times[2] = {{0, UTIME_OMIT}, {1798696155, 0}};  // 2026-12-31 05:49:15
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("d/a.gl").c_str(), times, 0), 0);
  struct Want {
    const char* name;
    uint8_t attr;
    uint32_t size;
  } wants[] = {
      {"A.GL", 0x20, 5},    {"B.GL", 0x21, 0}, {"C~1.GL", 0x22, 1}, {"SUB", 0x10, 0},
      {"CACHE~1", 0x12, 0}, {".", 0x10, 0},    {"..", 0x10, 0},
  };
  Search s;
  DirEntry e;
  std::map<std::string, DirEntry> got;
  for (Error err = machine_.FindFirst("C:\\D\\*.*", attr::kAny, s, e); err == kOk;
       err = machine_.FindNext(s, e)) {
    got[e.name] = e;
  }
  for (const Want& w : wants) {
    ASSERT_TRUE(got.count(w.name)) << w.name;
    EXPECT_EQ(got[w.name].attr, w.attr) << w.name;
    EXPECT_EQ(got[w.name].size, w.size) << w.name;
  }
  EXPECT_EQ(got["A.GL"].date, (46 << 9) | (12 << 5) | 31);
  EXPECT_EQ(got["A.GL"].time, (5 << 11) | (49 << 5) | 7);
  EXPECT_EQ(machine_.FindNext(s, e), kNoMoreFiles);
  EXPECT_EQ(machine_.FindNext(s, e), kNoMoreFiles);

  struct ErrCase {
    const char* mask;
    Error err;
  } errs[] = {
      {"C:\\NOPE\\*.*", kPathNotFound}, {"C:\\TOP.GL\\*.*", kPathNotFound},
      {"C:\\D\\*.XYZ", kFileNotFound},  {"C:\\D\\", kFileNotFound},
      {"C:\\", kFileNotFound},          {"", kFileNotFound},
      {"Z:\\*.*", kPathNotFound},       {"C:\\D\\A|B", kFileNotFound},
  };
  for (const ErrCase& c : errs) {
    EXPECT_EQ(machine_.FindFirst(c.mask, attr::kAny, s, e), c.err) << c.mask;
  }
}

// Large folders are searched by several threads; every entry must still
// come back once, with its own attributes, and the skipped ones leave no gap.
TEST_F(DirSearch, LargeFolder) {
  constexpr int kFiles = 6000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 11 == 0 ? "big/.h%04d" : "big/f%04d", i);
    MakeFile(name, std::string(static_cast<size_t>(i % 5), 'x'), i % 7 == 0 ? 0444 : 0644);
  }
  for (uint8_t mask : {uint8_t{0}, attr::kHidden}) {
    Search s;
    DirEntry e;
    std::set<int> seen;
    for (Error err = machine_.FindFirst("C:\\BIG\\*.*", mask, s, e); err == kOk;
         err = machine_.FindNext(s, e)) {
      int i = std::stoi(e.name.substr(1, 4));
      EXPECT_TRUE(seen.insert(i).second) << e.name;
      uint8_t want =
          attr::kArchive | (i % 7 == 0 ? attr::kReadOnly : 0) | (i % 11 == 0 ? attr::kHidden : 0);
      EXPECT_EQ(e.attr, want) << e.name;
      EXPECT_EQ(e.size, static_cast<uint32_t>(i % 5)) << e.name;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(mask ? kFiles : kFiles - (kFiles + 10) / 11));
  }
}

TEST_F(DirSearch, SeesChangesAtOnce) {
  // The name table is cached; changes made right after a listing, within the
  // same timestamp tick, must still show.
  for (int round = 0; round < 3; ++round) {
    std::string name = "new" + std::to_string(round) + ".gl";
    EXPECT_FALSE(machine_.PathExists("C:\\D\\" + name));
    MakeFile("d/" + name);
    EXPECT_TRUE(machine_.PathExists("C:\\D\\" + name));
    std::filesystem::remove(Host("d/" + name));
    EXPECT_FALSE(machine_.PathExists("C:\\D\\" + name));
  }
}

// --- files ---

using Files = TempDrive;

TEST_F(Files, Delete) {
  MakeFile("anims/spin.gl");
  MakeFile("anims/Long Animation.gl");
  MakeFile("anims/ro.gl", "x", 0444);
  MakeDir("anims/sub");
  struct Case {
    const char* path;
    Error err;
    const char* hostRel;  // gone afterwards when deleted, still there otherwise
  } cases[] = {
      {"C:\\ANIMS\\SPIN.GL", kOk, "anims/spin.gl"},
      {"C:\\ANIMS\\SPIN.GL", kFileNotFound, nullptr},
      {"C:\\ANIMS\\LONGAN~1.GL", kOk, "anims/Long Animation.gl"},
      {"C:\\NOPE\\X.GL", kPathNotFound, nullptr},
      {"C:\\ANIMS\\RO.GL", kAccessDenied, "anims/ro.gl"},
      {"C:\\ANIMS\\SUB", kAccessDenied, "anims/sub"},
      {"C:\\ANIMS", kAccessDenied, "anims"},
      {"C:\\ANIMS\\*.GL", kFileNotFound, "anims/ro.gl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine_.DeleteFile(c.path), c.err) << c.path;
    if (c.hostRel) {
      EXPECT_EQ(std::filesystem::exists(Host(c.hostRel)), c.err != kOk) << c.path;
    }
  }
  EXPECT_EQ(List(machine_, "C:\\ANIMS\\*.*", 0), (std::set<std::string>{"RO.GL"}));
}

// Listed entries share their listing's names: they must stay good after the
// search is gone and the folder has been listed afresh.
TEST_F(Files, ListedEntriesOutliveTheirSearchAndListing) {
  MakeFile("anims/First Long Name.gl");
  MakeFile("anims/Second Long Name.gl");
  std::vector<DirEntry> kept;
  {
    Search s;
    DirEntry e;
    for (Error err = machine_.FindFirst("C:\\ANIMS\\*.GL", attr::kAny, s, e); err == kOk;
         err = machine_.FindNext(s, e)) {
      kept.push_back(e);
    }
  }
  ASSERT_EQ(kept.size(), 2u);
  // The folder changes and is listed again: a new listing replaces the old.
  MakeFile("anims/Third Long Name.gl");
  EXPECT_EQ(List(machine_, "C:\\ANIMS\\*.GL", 0).size(), 3u);
  std::set<std::string> hosts;
  for (const DirEntry& e : kept) hosts.insert(e.hostName.str());
  EXPECT_EQ(hosts, (std::set<std::string>{"First Long Name.gl", "Second Long Name.gl"}));
  for (const DirEntry& e : kept) {
    EXPECT_EQ(machine_.DeleteListed("C:\\ANIMS\\" + e.name, e), kOk) << e.name;
  }
  EXPECT_EQ(HostNames(Host("anims")), (std::set<std::string>{"Third Long Name.gl"}));
}

TEST_F(Files, AttributesMapOntoTheWriteBit) {
  MakeFile("cnf", "old");
  uint8_t a = 0;
  ASSERT_EQ(machine_.GetAttributes("C:\\CNF", a), kOk);
  EXPECT_EQ(a, attr::kArchive);

  ASSERT_EQ(machine_.SetAttributes("C:\\CNF", attr::kReadOnly | attr::kHidden), kOk);
  ASSERT_EQ(machine_.GetAttributes("C:\\CNF", a), kOk);
  EXPECT_EQ(a, attr::kArchive | attr::kReadOnly);  // hidden has no place on the host
  struct stat st;
  ASSERT_EQ(::stat(Host("cnf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // A read-only file refuses a rewrite and stays as it was, also for root.
  EXPECT_EQ(machine_.WriteTextFile("C:\\CNF", {"new"}), kAccessDenied);
  EXPECT_EQ(machine_.DeleteFile("C:\\CNF"), kAccessDenied);
  EXPECT_EQ(Read("cnf"), "old");

  ASSERT_EQ(machine_.SetAttributes("C:\\CNF", attr::kArchive), kOk);
  ASSERT_EQ(machine_.GetAttributes("C:\\CNF", a), kOk);
  EXPECT_EQ(a, attr::kArchive);
  EXPECT_EQ(machine_.WriteTextFile("C:\\CNF", {"new"}), kOk);
  EXPECT_EQ(Read("cnf"), "new\r\n");

  MakeDir(".git");
  for (const char* dir : {"C:\\GIT~1", "C:\\GIT~1\\", "C:\\GIT~1\\."}) {
    ASSERT_EQ(machine_.GetAttributes(dir, a), kOk) << dir;
    EXPECT_EQ(a, attr::kDirectory | attr::kHidden) << dir;
  }
  ASSERT_EQ(machine_.GetAttributes("C:\\", a), kOk);
  EXPECT_EQ(a, attr::kDirectory);
  EXPECT_EQ(machine_.GetAttributes("C:\\MISSING", a), kFileNotFound);

  EXPECT_EQ(machine_.SetAttributes("C:\\MISSING", attr::kArchive), kFileNotFound);
  EXPECT_EQ(machine_.SetAttributes("C:\\NOPE\\X", attr::kArchive), kPathNotFound);
  EXPECT_EQ(machine_.SetAttributes("C:\\CNF", attr::kDirectory), kAccessDenied);
}

TEST_F(Files, ReadText) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\n\r\n B \r\n", {"A", "", " B "}},
      {"A\nB", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {std::string(300, 'x') + "\r\nNEXT\r\n", {std::string(255, 'x'), "NEXT"}},
      {"A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"A\x1A", {"A"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    MakeFile("t.txt", c.bytes);
    TextReader r;
    ASSERT_EQ(machine_.OpenText("C:\\T.TXT", r), kOk);
    std::vector<std::string> got;
    while (!r.AtEnd()) got.push_back(r.ReadLine());
    EXPECT_EQ(got, c.lines) << c.bytes.substr(0, 20);
    EXPECT_EQ(r.ReadLine(), "");  // at the end: an empty text, no error
  }
  TextReader r;
  EXPECT_EQ(machine_.OpenText("C:\\MISSING.TXT", r), kFileNotFound);
  EXPECT_EQ(machine_.OpenText("C:\\NOPE\\X.TXT", r), kPathNotFound);
  MakeDir("folder");
  EXPECT_EQ(machine_.OpenText("C:\\FOLDER", r), kAccessDenied);
  std::string bytes;
  MakeFile("bin", std::string("a\0b\x1A", 4));
  ASSERT_EQ(machine_.ReadFile("C:\\BIN", bytes), kOk);
  EXPECT_EQ(bytes, std::string("a\0b\x1A", 4));
}

TEST_F(Files, Rewrite) {
  MakeFile("fdk.bat", "old", 0640);
  MakeFile("real/target.cnf", "old");
  std::filesystem::create_symlink("real/target.cnf", Host("link.cnf"));
  const std::string longName = "real/" + std::string(250, 't');  // no room for a longer temp name
  MakeFile(longName, "old");
  std::filesystem::create_symlink(longName, Host("long.cnf"));
  MakeDir("folder");
  struct Case {
    const char* path;
    Error err;
    const char* hostRel;  // where the bytes land
  } cases[] = {
      {"C:\\NEW.CNF", kOk, "NEW.CNF"},
      {"C:\\sub.cnf", kOk, "SUB.CNF"},  // a new file gets the name as DOS stores it
      {"C:\\FDK.BAT", kOk, "fdk.bat"},  // an existing one keeps its host name
      {"C:\\LINK.CNF", kOk, "real/target.cnf"},
      {"C:\\LONG.CNF", kOk, longName.c_str()},
      {"C:\\FOLDER", kAccessDenied, nullptr},
      {"C:\\", kAccessDenied, nullptr},
      {"C:\\NOPE\\X.CNF", kPathNotFound, nullptr},
      {"C:\\A*.CNF", kFileNotFound, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine_.WriteTextFile(c.path, {"L1", "", "L3 "}), c.err) << c.path;
    if (c.hostRel) {
      EXPECT_EQ(Read(c.hostRel), "L1\r\n\r\nL3 \r\n") << c.path;
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(Host("link.cnf")));
  struct stat st;
  ASSERT_EQ(::stat(Host("fdk.bat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The same bytes again leave the file itself in place; other bytes of the
  // same length do not.
  struct stat again;
  EXPECT_EQ(machine_.WriteTextFile("C:\\FDK.BAT", {"L1", "", "L3 "}), kOk);
  ASSERT_EQ(::stat(Host("fdk.bat").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, st.st_ino);
  EXPECT_EQ(machine_.WriteTextFile("C:\\FDK.BAT", {"L2", "", "L3 "}), kOk);
  EXPECT_EQ(Read("fdk.bat"), "L2\r\n\r\nL3 \r\n");
  EXPECT_EQ(machine_.WriteTextFile("C:\\FDK.BAT", {"L1", "", "L3 "}), kOk);
  ASSERT_EQ(::stat(Host("fdk.bat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(HostNames(root_), (std::set<std::string>{"fdk.bat", "real", "link.cnf", "long.cnf",
                                                     "folder", "NEW.CNF", "SUB.CNF"}));
  EXPECT_EQ(HostNames(Host("real")).size(), 2u);  // no temporary file left beside the targets
  // Written names are found again at once, through the cache.
  EXPECT_TRUE(machine_.PathExists("C:\\SUB.CNF"));
}

TEST_F(Files, FailedRewriteLeavesTheOldFile) {
  const std::string old = "Do NOT mess\r\nwith this\r\n";
  MakeFile("flikdeck.cnf", old);
  machine_.InjectWriteFailures(1);
  EXPECT_NE(machine_.WriteTextFile("C:\\FLIKDECK.CNF", {"new"}), kOk);
  EXPECT_EQ(Read("flikdeck.cnf"), old);
  EXPECT_EQ(HostNames(root_), std::set<std::string>{"flikdeck.cnf"});  // no temporary file left
  EXPECT_EQ(machine_.WriteFile("C:\\FLIKDECK.CNF", "new"), kOk);  // only one failure was asked for
  EXPECT_EQ(Read("flikdeck.cnf"), "new");
}

}  // namespace
}  // namespace dos
