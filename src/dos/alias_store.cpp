#include "dos/alias_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dos::detail {

namespace {

// Schema 1. Host names and paths are bytes as the host gives them, so they
// are kept as blobs: a name need not be UTF-8.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS folders("
    " id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS names("
    " folder INTEGER NOT NULL, host BLOB NOT NULL, dos TEXT NOT NULL,"
    " PRIMARY KEY(folder, host)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

// Long enough for another process's listing of a large folder, short enough
// that a stuck one never hangs the shell: without the lock, names are given
// for this process alone.
constexpr int kBusyMs = 3000;

bool MakeFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    std::string dir = file.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

sqlite3* OpenDb(const char* file, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file, &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  sqlite3_extended_result_codes(db, 0);
  return db;
}

// Sets the database up; the result code of the first statement that failed.
int Setup(sqlite3* db, bool file) {
  if (file) {
    // WAL lets readers go on while one process writes; where the folder
    // cannot hold its shared memory (some network mounts) the default journal
    // still gives atomic commits.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  // The schema is written once; a store that is only readable still gives
  // the names it holds.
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
  if (rc != SQLITE_OK || v >= 1) return rc;
  return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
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
  sqlite3* db = OpenDb(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (db == nullptr) return nullptr;
  int rc = Setup(db, true);
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    // Unreadable as a store: kept aside for a look, and a fresh one begun.
    sqlite3_close(db);
    std::string bad = file + ".bad";
    if (std::rename(file.c_str(), bad.c_str()) != 0) return nullptr;
    for (const char* side : {"-wal", "-shm"}) std::remove((file + side).c_str());
    db = OpenDb(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db == nullptr) return nullptr;
    rc = Setup(db, true);
  }
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<AliasStore> store(new AliasStore(db));
  if (!store->Prepare()) return nullptr;
  return store;
}

std::unique_ptr<AliasStore> AliasStore::InMemory() {
  sqlite3* db = OpenDb(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (db == nullptr) return nullptr;
  if (Setup(db, false) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<AliasStore> store(new AliasStore(db));
  if (!store->Prepare()) return nullptr;
  return store;
}

AliasStore::AliasStore(sqlite3* db) : db_(db) {}

AliasStore::~AliasStore() {
  for (sqlite3_stmt* s : {load_, findFolder_, addFolder_, put_, drop_, version_}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db_);
}

bool AliasStore::Prepare() {
  auto prep = [&](const char* sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
  };
  return prep("SELECT host, dos FROM names WHERE folder = ?", &load_) &&
         prep("SELECT id FROM folders WHERE path = ?", &findFolder_) &&
         prep("INSERT INTO folders(path) VALUES (?)", &addFolder_) &&
         prep("INSERT OR REPLACE INTO names(folder, host, dos) VALUES (?, ?, ?)", &put_) &&
         prep("DELETE FROM names WHERE folder = ? AND host = ?", &drop_) &&
         prep("PRAGMA data_version", &version_);
}

int64_t AliasStore::DataVersion() {
  int64_t v = -1;
  if (sqlite3_step(version_) == SQLITE_ROW) v = sqlite3_column_int64(version_, 0);
  sqlite3_reset(version_);
  return v;
}

int64_t AliasStore::FolderId(std::string_view folder, bool create) {
  if (lastId_ >= 0 && folder == lastFolder_) return lastId_;
  int64_t id = -1;
  if (BindText(findFolder_, 1, folder, true) && sqlite3_step(findFolder_) == SQLITE_ROW) {
    id = sqlite3_column_int64(findFolder_, 0);
  }
  sqlite3_reset(findFolder_);
  if (id < 0 && create) {
    if (BindText(addFolder_, 1, folder, true) && sqlite3_step(addFolder_) == SQLITE_DONE) {
      id = sqlite3_last_insert_rowid(db_);
    }
    sqlite3_reset(addFolder_);
  }
  if (id >= 0) {
    lastFolder_ = std::string(folder);
    lastId_ = id;
  }
  return id;
}

bool AliasStore::Load(std::string_view folder, std::vector<Row>& rows) {
  rows.clear();
  // Outside a write, one read transaction: the folder and its rows come from
  // the same moment.
  bool own = !inWrite_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  seenVersion_ = DataVersion();
  // A folder id read before another process's rollback could name nothing.
  lastId_ = -1;
  int64_t id = FolderId(folder, false);
  int rc = SQLITE_DONE;
  if (id >= 0) {  // else a folder never listed before
    sqlite3_bind_int64(load_, 1, id);
    while ((rc = sqlite3_step(load_)) == SQLITE_ROW) {
      rows.push_back(Row{std::string(Column(load_, 0)), std::string(Column(load_, 1))});
    }
    sqlite3_reset(load_);
  }
  if (own) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_DONE) {
    rows.clear();
    return false;
  }
  return true;
}

bool AliasStore::Begin() {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  inWrite_ = true;
  lastId_ = -1;
  return true;
}

bool AliasStore::ChangedByOthers() { return DataVersion() != seenVersion_; }

bool AliasStore::Put(std::string_view folder, std::string_view host, std::string_view dos) {
  int64_t id = FolderId(folder, true);
  if (id < 0) return false;
  sqlite3_bind_int64(put_, 1, id);
  bool ok = BindText(put_, 2, host, true) && BindText(put_, 3, dos, false) &&
            sqlite3_step(put_) == SQLITE_DONE;
  sqlite3_reset(put_);
  return ok;
}

bool AliasStore::Drop(std::string_view folder, std::string_view host) {
  int64_t id = FolderId(folder, false);
  if (id < 0) return true;
  sqlite3_bind_int64(drop_, 1, id);
  bool ok = BindText(drop_, 2, host, true) && sqlite3_step(drop_) == SQLITE_DONE;
  sqlite3_reset(drop_);
  return ok;
}

bool AliasStore::Commit() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    inWrite_ = false;
    return true;
  }
  Rollback();
  return false;
}

void AliasStore::Rollback() {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inWrite_ = false;
  lastId_ = -1;
}

}  // namespace dos::detail
