// The alias store opened on raw database bytes, or on a store of our own
// with bytes of the input written over it, while another connection may
// hold it locked; a folder of long, clashing and look-alike names listed
// through the DOS machine. The store's wait for a lock is set to none.
//
// Invariants: every listing gives unique valid 8.3 names, each of which
// resolves to the file listed; a name, once shown, names the same host file
// at a later listing of the process, after the lock is gone; and, where the
// input asks for it, when the store was a sound database that nobody else
// held, a second machine on it (another process, as it were) shows the same
// names for the same files.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "dos/alias_store.h"
#include "dos/dos.h"
#include "fuzz_util.h"
#include "sqlite_pool.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;                   // tree/ (drive C:) and the store beside it
std::string g_store;                  // the store's file
std::string g_good;                   // the store as our machine writes it for the tree
std::string g_journal, g_wal, g_shm;  // beside the store

// DOS name -> host name, from one listing of C:\.
using Names = std::map<std::string, std::string>;

// The listing, each name looked up again by itself when `lookUp` says so.
Names List(dos::Machine& m, bool lookUp) {
  Names out;
  dos::Search s;
  dos::DirEntry e;
  const std::string folder = m.HostFolder('C') + "/";
  std::string path = "C:\\";
  dos::Resolved r;
  for (dos::Error err = m.FindFirst("C:\\*.*", 0x37, s, e); err == dos::kOk;
       err = m.FindNext(s, e)) {
    if (e.name == "." || e.name == "..") continue;
    CHECK(dos::IsValid83(e.name), "listed \"" + e.name + "\"");
    const std::string_view host = e.hostName.view();
    CHECK(out.emplace(e.name, host).second, "listed " + e.name + " twice");
    if (!lookUp) continue;
    path.resize(3);
    path += e.name;
    CHECK(m.Resolve(path, r) == dos::kOk && r.exists,
          "listed " + e.name + " that does not resolve");
    CHECK(r.host.size() == folder.size() + host.size() && r.host.starts_with(folder) &&
              r.host.ends_with(host),
          e.name + " was listed for " + std::string(host) + " but resolves to " + r.host);
  }
  return out;
}

// Every name of `before` still names its file in `now`.
void CheckKept(const Names& before, const Names& now, const char* when) {
  for (const auto& [dos, host] : before) {
    auto it = now.find(dos);
    CHECK(it != now.end() && it->second == host,
          dos + " named " + host + ", " + when + " " +
              (it == now.end() ? std::string("it is gone") : "it names " + it->second));
  }
}

// Whatever SQLite left beside the store, and the store's file unless the
// next input's bytes go into it; plain calls, as this runs at every input. A
// store set aside before is left: setting one aside again puts the new one
// in its place.
void RemoveStore(bool keepStore) {
  for (const std::string* file : {&g_journal, &g_wal, &g_shm}) ::unlink(file->c_str());
  if (!keepStore) ::unlink(g_store.c_str());
}

// Written over the file that is there (no SQLite connection outlives an
// input), which saves making one.
void WriteStore(const std::string& bytes) {
  int fd = ::open(g_store.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  CHECK(fd >= 0, "the store cannot be written");
  CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "the store cannot be written");
  ::close(fd);
}

// Whether `bytes` are a database SQLite finds whole; no bytes are no store,
// which a machine begins afresh. Read from memory, so that the check costs
// none of a file's opening and locks.
bool SoundDatabase(const std::string& bytes) {
  if (bytes.empty()) return true;
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    CHECK(copy != nullptr, "no memory for a copy of the store");
    std::memcpy(copy, bytes.data(), bytes.size());
    const int rc =
        sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                            static_cast<sqlite3_int64>(bytes.size()),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* said = sqlite3_column_text(st, 0);
      ok = said && std::string(reinterpret_cast<const char*>(said)) == "ok" &&
           sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ok;
}

// Another process's hold on the store: none, a read in progress, the write
// lock, or the whole file.
struct Holder {
  sqlite3* db = nullptr;
  void Take(int how) {
    static const char* const kHow[] = {"", "BEGIN; PRAGMA user_version;", "BEGIN IMMEDIATE;",
                                       "BEGIN EXCLUSIVE;"};
    if (how == 0) return;
    if (sqlite3_open_v2(g_store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      Release();
      return;
    }
    sqlite3_exec(db, kHow[how], nullptr, nullptr, nullptr);
  }
  void Release() {
    if (db) sqlite3_close_v2(db);  // an open transaction is rolled back
    db = nullptr;
  }
  ~Holder() { Release(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UsePooledSqliteMemory();
  dos::detail::SetStoreWaitForTests(0);
  g_root = fuzz::MakeScratch("alias");
  g_store = g_root + "/aliases.db";
  g_journal = g_store + "-journal";
  g_wal = g_store + "-wal";
  g_shm = g_store + "-shm";
  std::atexit([] { fs::remove_all(g_root); });
  const std::string tree = g_root + "/tree";
  // Few names, since each costs a row written at every fresh store and a
  // lookup at every listing (some 4% of a run each): one of each kind the
  // store keeps. Two names that clash once cut to 8.3; a host name that
  // looks like the alias the first of them would get, beside one that
  // differs from it by case only; and a folder whose name is not ASCII. How
  // names are cut is the names harness's work.
  for (const char* name : {"Long Name One.gl", "long name two.gl", "LONGNA~1.GL", "longna~1.gl"})
    fuzz::WriteHostFile(tree + "/" + name, "x");
  fs::create_directory(tree + "/\xc3\x84rger Ordner");
  // The store as a machine leaves it for the tree: the base the input may
  // write over.
  {
    dos::Machine m;
    CHECK(m.UseAliasStore(g_store), "a new store cannot be used");
    CHECK(m.Mount('C', tree) == dos::kOk, "mount");
    List(m, true);
  }
  g_good = fuzz::ReadHostFile(g_store);
  CHECK(!g_good.empty(), "the store was not written");
  RemoveStore(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  const int lock = how & 3;
  std::string bytes;
  if (how & 4) {
    // Bytes of the input written over our own store, here and there.
    bytes = g_good;
    if (how & 8) bytes.resize(in.ConsumeIntegralInRange<size_t>(0, bytes.size()));
    while (in.remaining_bytes() > 2 && !bytes.empty()) {
      size_t at = in.ConsumeIntegral<uint16_t>() % bytes.size();
      std::string patch = in.ConsumeRandomLengthString(16);
      bytes.replace(at, std::min(patch.size(), bytes.size() - at), patch);
    }
  } else {
    bytes = in.ConsumeRemainingBytesAsString();
  }
  RemoveStore(!bytes.empty());
  if (!bytes.empty()) WriteStore(bytes);
  // The second machine costs a sound-database check and a store opened
  // again, as much as the rest of a run: the input asks for it with two
  // bits, so that it comes with one input in four of those without a lock.
  const bool sound = lock == 0 && (how & 0x30) == 0x30 && SoundDatabase(bytes);

  Holder other;
  other.Take(lock);
  Names first;
  {
    dos::Machine m;
    const bool opened = m.UseAliasStore(g_store);
    CHECK(m.Mount('C', g_root + "/tree") == dos::kOk, "mount");
    first = List(m, true);
    if (lock != 0) {
      other.Release();
      CheckKept(first, List(m, false), "once the lock was gone");
    }
    // The names are written once the store takes them: another machine
    // on a store that was sound and free shows the same.
    if (sound && opened) {
      dos::Machine next;
      CHECK(next.UseAliasStore(g_store), "a store that opened once does not open again");
      CHECK(next.Mount('C', g_root + "/tree") == dos::kOk, "mount");
      CheckKept(first, List(next, false), "in another machine on the same store");
    }
  }
  return 0;
}
