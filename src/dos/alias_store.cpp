#include "dos/alias_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/leftovers.h"

namespace dos::detail {

namespace {

// Schema 1. Host names and paths are bytes as the host gives them, so they
// are kept as blobs: a name need not be UTF-8. Laid out in one transaction:
// one commit instead of three, and no half-made store for another process
// to find.
#define FDK_SCHEMA_1                                                 \
  "CREATE TABLE IF NOT EXISTS folders("                              \
  " id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);"             \
  "CREATE TABLE IF NOT EXISTS names("                                \
  " folder INTEGER NOT NULL, host BLOB NOT NULL, dos TEXT NOT NULL," \
  " PRIMARY KEY(folder, host)) WITHOUT ROWID;"                       \
  "PRAGMA user_version = 1;"
constexpr const char* kSchema = "BEGIN IMMEDIATE;" FDK_SCHEMA_1 "COMMIT;";

// How long, in all, a process waits for another's lock before it goes on
// with names held in memory: long enough for another process's listing of a
// large folder, short enough that a lock someone keeps (an open sqlite3
// session) never freezes a screen. The waits of one stretch add up, however
// many statements wait; the stretch ends when a lock is had, so a lock held
// for good costs half a second once, not at every listing.
constexpr int kBusyMs = 500;
std::atomic<int> g_budgetMs{kBusyMs};
std::atomic<int> g_waitedMs{0};

// SQLite's busy handler: sleeps a little at a time while the stretch's
// budget lasts; 0 gives up.
int WaitABit(void*, int tries) {
  int budget = g_budgetMs.load(std::memory_order_relaxed);
  int waited = g_waitedMs.load(std::memory_order_relaxed);
  if (waited >= budget) return 0;
  int step = std::min({tries < 4 ? 1 : tries < 10 ? 5 : 20, budget - waited});
  ::usleep(static_cast<useconds_t>(step) * 1000);
  g_waitedMs.fetch_add(step, std::memory_order_relaxed);
  return 1;
}

// A lock had: the next stretch may wait its whole budget again.
void LockHad() { g_waitedMs.store(0, std::memory_order_relaxed); }

// The folders on the way to the store, made only when the store's own folder
// is missing: a store already there costs one stat, not a mkdir per level.
bool MakeFolders(const std::string& file) {
  struct stat st;
  size_t last = file.rfind('/');
  if (last != 0 && ::stat(file.substr(0, last).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    std::string dir = file.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void ConfigureOnce() {
  // A connection's lookaside slots and its first pages of cache (some
  // 200 kB, each slot and page written as they are laid out) speed up many
  // statements; ours runs a few, in a process that may live for a few
  // milliseconds. Nothing reads the library's memory figures, which cost a
  // lock and a count at every block. Set before the library's first use, or
  // not at all.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

sqlite3* OpenDb(const char* file, int flags) {
  ConfigureOnce();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file, &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_handler(db, WaitABit, nullptr);
  sqlite3_extended_result_codes(db, 0);
  return db;
}

// Sets a new database up; the result code of the first statement that
// failed. A store set up before is only looked at; a store that is only
// readable still gives the names it holds.
//
// The store keeps a rollback journal, not a write-ahead log: most of its
// users are processes that live a few milliseconds (fdk after a program)
// and read it once, and a log would cost each of them its shared-memory
// index, built at the first open and torn down at the last close, for
// writes that happen only when a folder gains or loses names. Readers hold
// a shared lock for the moment of a load; a writer waits for them (the busy
// timeout) and they for it.
int Setup(sqlite3* db, bool wasWal) {
  sqlite3_stmt* version = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
  int64_t v = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(version);
    if (rc == SQLITE_ROW) {
      v = sqlite3_column_int64(version, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(version);
  // A store written with a log before: taken back to the journal when no
  // other process has it open, else the next time.
  if (rc == SQLITE_OK && wasWal)
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK || v >= 1) return rc;
  rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

bool Exists(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0;
}

// The bytes of a new store at schema 1, laid out once a process in memory.
// A store begun from them costs no statement parsed and no transaction of
// its own; empty where SQLite cannot give them.
const std::string& FreshImage() {
  static const std::string image = [] {
    ConfigureOnce();
    std::string out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, "BEGIN;" FDK_SCHEMA_1 "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK) {
      sqlite3_int64 size = 0;
      if (unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0)) {
        out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        sqlite3_free(bytes);
      }
    }
    sqlite3_close(db);
    return out;
  }();
  return image;
}

// Puts a new store where there is none: its bytes written whole under a
// hidden name of their own (one that tells whose it is, so that a killed
// process's is removed at a later placing), then linked in, so another
// process finds either no store or a whole one. A store another process put there meanwhile is
// kept. False where the new store cannot be placed (a file system without
// hard links) or another's was there first; SQLite then lays the store out
// itself, or looks at the other's.
bool PlaceFresh(const std::string& file) {
  const std::string& image = FreshImage();
  if (image.empty()) return false;
  const size_t slash = file.rfind('/');
  const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  const std::string prefix = "." + file.substr(slash + 1) + "~";
  RemoveLeftovers(folder, prefix);
  std::string temp = folder + (slash == 0 ? "" : "/") + OwnedTempPrefix(prefix) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Whole on the disk before any process can open it.
  const bool written = WriteAll(fd, image) && ::fdatasync(fd) == 0;
  ::close(fd);
  bool placed = written && ::link(temp.c_str(), file.c_str()) == 0;
  ::unlink(temp.c_str());
  return placed;
}

// What the first bytes of the file say, before SQLite is asked.
struct Header {
  bool wal = false;  // it keeps a write-ahead log (read and write versions, bytes 18 and 19, are 2)
  bool foreign = false;  // bytes that no SQLite database starts with
  bool missing = false;  // no file at all
};

Header ReadHeader(const std::string& file) {
  Header h;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    h.missing = errno == ENOENT;
    return h;
  }
  static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                      'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  unsigned char head[20] = {};
  ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (n == static_cast<ssize_t>(sizeof head)) h.wal = head[18] == 2 || head[19] == 2;
  // Only what SQLite would refuse as no database, whatever it read after
  // these bytes; a short file that begins as a database does is left to it.
  size_t have = n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof kMagic) : 0;
  h.foreign = have > 0 && std::memcmp(head, kMagic, have) != 0;
  return h;
}

bool BindText(sqlite3_stmt* s, int i, std::string_view t, bool blob) {
  int rc = blob ? sqlite3_bind_blob(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT)
                : sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  return rc == SQLITE_OK;
}

std::string_view Column(sqlite3_stmt* s, int i) {
  const void* p = sqlite3_column_blob(s, i);
  int n = sqlite3_column_bytes(s, i);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

}  // namespace

void SetStoreWaitForTests(int ms) {
  g_budgetMs.store(ms < 0 ? kBusyMs : ms, std::memory_order_relaxed);
  g_waitedMs.store(0, std::memory_order_relaxed);
}

std::string AliasStore::DefaultFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // The XDG rule: a relative path there is to be ignored.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/flikdeck/aliases.db";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/flikdeck/aliases.db";
  }
  return "";
}

std::unique_ptr<AliasStore> AliasStore::Open(const std::string& file) {
  if (file.empty() || file[0] != '/' || !MakeFolders(file)) return nullptr;
  const Header head = ReadHeader(file);
  // A file that is no database at all is set aside without SQLite's open,
  // unless a journal or log beside it could still make it one (SQLite puts
  // a page back from a hot journal when it opens the file).
  const bool foreign = head.foreign && !Exists(file + "-journal") && !Exists(file + "-wal");
  sqlite3* db = nullptr;
  int rc = SQLITE_NOTADB;
  // A store placed here whole is at schema 1: nothing to look at.
  const bool placed = head.missing && PlaceFresh(file);
  if (!foreign) {
    db = OpenDb(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db == nullptr) return nullptr;
    rc = placed ? SQLITE_OK : Setup(db, head.wal);
  }
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    // Unreadable as a store: kept aside for a look, and a fresh one begun.
    sqlite3_close(db);
    std::string bad = file + ".bad";
    if (std::rename(file.c_str(), bad.c_str()) != 0) return nullptr;
    for (const char* side : {"-wal", "-shm", "-journal"}) std::remove((file + side).c_str());
    const bool placedNow = PlaceFresh(file);
    db = OpenDb(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db == nullptr) return nullptr;
    rc = placedNow ? SQLITE_OK : Setup(db, false);
  }
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<AliasStore> store(new AliasStore());
  store->db_ = db;
  return store;
}

std::unique_ptr<AliasStore> AliasStore::Deferred(const std::string& file) {
  std::unique_ptr<AliasStore> store(new AliasStore());
  store->deferred_ = file;
  return store;
}

std::unique_ptr<AliasStore> AliasStore::InMemory() {
  return std::unique_ptr<AliasStore>(new AliasStore());
}

AliasStore::~AliasStore() {
  for (sqlite3_stmt* s : {load_, findDos_, findHost_, findFolder_, addFolder_, put_, drop_,
                          version_, begin_, beginWrite_, commit_}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db_);
}

bool AliasStore::Ready() {
  if (!deferred_.empty()) {
    // Without its file the names hold for this process alone.
    if (auto opened = Open(deferred_)) std::swap(db_, opened->db_);
    deferred_.clear();
  }
  return db_ != nullptr;
}

sqlite3_stmt* AliasStore::Statement(sqlite3_stmt*& slot, const char* sql) {
  if (slot == nullptr &&
      sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
    sqlite3_finalize(slot);
    slot = nullptr;
  }
  return slot;
}

namespace {

// Runs a statement that gives no rows; false unless it ran to its end.
bool Run(sqlite3_stmt* s) {
  if (s == nullptr) return false;
  bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_reset(s);
  return ok;
}

}  // namespace

int64_t AliasStore::DataVersion() {
  sqlite3_stmt* s = Statement(version_, "PRAGMA data_version");
  if (s == nullptr) return -1;
  int64_t v = -1;
  if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
  sqlite3_reset(s);
  return v;
}

int64_t AliasStore::FolderId(std::string_view folder, bool create) {
  const bool known = folder == lastFolder_;
  if (known && lastId_ >= 0) return lastId_;
  int64_t id = -1;
  if (!known || !lastAbsent_) {
    sqlite3_stmt* find = Statement(findFolder_, "SELECT id FROM folders WHERE path = ?");
    if (find == nullptr) return -1;
    if (BindText(find, 1, folder, true) && sqlite3_step(find) == SQLITE_ROW) {
      id = sqlite3_column_int64(find, 0);
    }
    sqlite3_reset(find);
  }
  if (id < 0 && create) {
    sqlite3_stmt* add = Statement(addFolder_, "INSERT INTO folders(path) VALUES (?)");
    if (add != nullptr && BindText(add, 1, folder, true) && sqlite3_step(add) == SQLITE_DONE) {
      id = sqlite3_last_insert_rowid(db_);
    }
    if (add != nullptr) sqlite3_reset(add);
  }
  if (id >= 0) {
    lastFolder_ = std::string(folder);
    lastId_ = id;
    lastAbsent_ = false;
  }
  return id;
}

bool AliasStore::Load(std::string_view folder, Rows& rows) {
  rows.clear();
  if (!Ready()) {
    if (auto it = memory_.find(std::string(folder)); it != memory_.end()) {
      for (const auto& [host, dos] : it->second) rows.Add(host, dos);
    }
    return true;
  }
  // Outside a write, one read transaction (one lock taken and given back):
  // the version and the rows come from the same moment. The folder and its
  // rows come from one statement; a folder never listed before gives no
  // row.
  bool own = !inWrite_ && Run(Statement(begin_, "BEGIN"));
  seenVersion_ = DataVersion();
  // A folder id read before another process's rollback could name nothing.
  lastId_ = -1;
  lastAbsent_ = false;
  int rc = SQLITE_ERROR;
  sqlite3_stmt* load = Statement(load_,
                                 "SELECT f.id, n.host, n.dos FROM folders f"
                                 " LEFT JOIN names n ON n.folder = f.id WHERE f.path = ?");
  if (load != nullptr && BindText(load, 1, folder, true)) {
    while ((rc = sqlite3_step(load)) == SQLITE_ROW) {
      if (lastId_ < 0) {
        lastFolder_ = std::string(folder);
        lastId_ = sqlite3_column_int64(load, 0);
      }
      if (sqlite3_column_type(load, 1) != SQLITE_NULL) rows.Add(Column(load, 1), Column(load, 2));
    }
    sqlite3_reset(load);
  }
  if (own) Run(Statement(commit_, "COMMIT"));
  if (rc != SQLITE_DONE) {
    rows.clear();
    return false;
  }
  if (lastId_ < 0) {
    lastFolder_ = std::string(folder);
    lastAbsent_ = true;
  }
  return true;
}

namespace {

// The one column of the first row of `s`, its two texts bound first.
bool FindOne(sqlite3_stmt* s, std::string_view first, std::string_view second, bool secondIsBlob,
             std::string& out) {
  if (s == nullptr || !BindText(s, 1, first, true) || !BindText(s, 2, second, secondIsBlob)) {
    if (s != nullptr) sqlite3_reset(s);
    return false;
  }
  bool found = sqlite3_step(s) == SQLITE_ROW;
  if (found) out = std::string(Column(s, 0));
  sqlite3_reset(s);
  return found;
}

}  // namespace

bool AliasStore::FindDos(std::string_view folder, std::string_view host, std::string& dos) {
  if (!Ready()) {
    auto it = memory_.find(std::string(folder));
    if (it == memory_.end()) return false;
    auto row = it->second.find(std::string(host));
    if (row == it->second.end()) return false;
    dos = row->second;
    return true;
  }
  return FindOne(Statement(findDos_,
                           "SELECT n.dos FROM folders f JOIN names n ON n.folder = f.id"
                           " WHERE f.path = ? AND n.host = ?"),
                 folder, host, true, dos);
}

bool AliasStore::FindHost(std::string_view folder, std::string_view dos, std::string& host) {
  if (!Ready()) {
    auto it = memory_.find(std::string(folder));
    if (it == memory_.end()) return false;
    for (const auto& [h, d] : it->second) {
      if (d == dos) {
        host = h;
        return true;
      }
    }
    return false;
  }
  return FindOne(Statement(findHost_,
                           "SELECT n.host FROM folders f JOIN names n ON n.folder = f.id"
                           " WHERE f.path = ? AND n.dos = ?"),
                 folder, dos, false, host);
}

bool AliasStore::Begin() {
  if (!Ready()) {
    pending_.clear();
    inWrite_ = true;
    return true;
  }
  if (!synchronousSet_) {
    // Enough for a store of names: a crash of the machine may lose the
    // last listing's names, never the file.
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    synchronousSet_ = true;
  }
  if (!Run(Statement(beginWrite_, "BEGIN IMMEDIATE"))) return false;
  LockHad();
  inWrite_ = true;
  // What the last load found of its folder holds while nobody else wrote.
  if (DataVersion() != seenVersion_) {
    lastId_ = -1;
    lastAbsent_ = false;
  }
  return true;
}

bool AliasStore::ChangedByOthers() { return db_ != nullptr && DataVersion() != seenVersion_; }

bool AliasStore::Put(std::string_view folder, std::string_view host, std::string_view dos) {
  if (db_ == nullptr) {
    pending_.push_back(Change{std::string(folder), std::string(host), std::string(dos)});
    return true;
  }
  int64_t id = FolderId(folder, true);
  sqlite3_stmt* put =
      Statement(put_, "INSERT OR REPLACE INTO names(folder, host, dos) VALUES (?, ?, ?)");
  if (id < 0 || put == nullptr) return false;
  sqlite3_bind_int64(put, 1, id);
  bool ok = BindText(put, 2, host, true) && BindText(put, 3, dos, false) &&
            sqlite3_step(put) == SQLITE_DONE;
  sqlite3_reset(put);
  return ok;
}

bool AliasStore::Drop(std::string_view folder, std::string_view host) {
  if (db_ == nullptr) {
    pending_.push_back(Change{std::string(folder), std::string(host), ""});
    return true;
  }
  int64_t id = FolderId(folder, false);
  if (id < 0) return true;
  sqlite3_stmt* drop = Statement(drop_, "DELETE FROM names WHERE folder = ? AND host = ?");
  if (drop == nullptr) return false;
  sqlite3_bind_int64(drop, 1, id);
  bool ok = BindText(drop, 2, host, true) && sqlite3_step(drop) == SQLITE_DONE;
  sqlite3_reset(drop);
  return ok;
}

bool AliasStore::Commit() {
  if (db_ == nullptr) {
    for (Change& c : pending_) {
      auto& names = memory_[c.folder];
      if (c.dos.empty()) {
        names.erase(c.host);
      } else {
        names[c.host] = std::move(c.dos);
      }
    }
    pending_.clear();
    inWrite_ = false;
    return true;
  }
  if (Run(Statement(commit_, "COMMIT"))) {
    inWrite_ = false;
    return true;
  }
  Rollback();
  return false;
}

void AliasStore::Rollback() {
  pending_.clear();
  if (db_ != nullptr) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inWrite_ = false;
  lastId_ = -1;
  lastAbsent_ = false;
}

}  // namespace dos::detail
