// The alias store: the DOS names already given to host names, kept per user
// across processes and runs, as VFAT kept its short names on disk.
//
// - One SQLite database, by default $XDG_STATE_HOME/flikdeck/aliases.db
//   (~/.local/state/flikdeck/aliases.db without XDG_STATE_HOME): state, not
//   cache, since clearing it renumbers names that FLIKDECK.CNF and FDK.BAT
//   may hold.
// - A folder is keyed by its host path as the machine reaches it (the
//   drive's real folder and the host names below it). It holds one row per
//   host name whose DOS name is not the host name itself ("spin.gl" ->
//   SPIN.GL, "Long Name.gl" -> LONGNA~1.GL); a host name that is already its
//   own clean 8.3 name ("SPIN.GL") needs no row, since no newcomer can take
//   that name from it.
// - Writes happen in one write transaction per folder listing (a rollback
//   journal; waits for another process's lock bounded to half a second in
//   all, until a lock is had again), so several of our processes may list the same
//   folder at once: the second one reads what the first one gave.
// - A store that cannot be opened, read or written is left alone and the machine
//   keeps its names in memory for the life of the process; a file that is
//   not a database is moved aside (aliases.db.bad) and started afresh.
// - fdk starts again after every program of a batch file, and most of
//   those starts list no folder at all: a deferred store opens its file at
//   the first folder listing that needs it, and prepares each statement the
//   first time it runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dos::detail {

// For tests and fuzzing: how long in all the store waits for another
// process's lock, in ms (0: never waits; negative: the usual half second).
void SetStoreWaitForTests(int ms);

class AliasStore {
 public:
  // One stored name of a folder.
  struct Row {
    std::string host;
    std::string dos;
  };
  // The rows of a folder as a listing reads them: every name in one buffer,
  // each followed by a NUL, so a large folder's rows cost little more than
  // their text.
  class Rows {
   public:
    struct View {
      std::string_view host, dos;
      const char* HostC() const { return host.data(); }
    };
    void Add(std::string_view host, std::string_view dos) {
      at_.push_back(
          {text_.size(), static_cast<uint32_t>(host.size()), static_cast<uint32_t>(dos.size())});
      text_.append(host).push_back('\0');
      text_.append(dos).push_back('\0');
    }
    size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    void clear() {
      text_.clear();
      at_.clear();
    }
    // Good until the next Add or clear.
    View operator[](size_t i) const {
      const At& a = at_[i];
      const char* p = text_.data() + a.offset;
      return {{p, a.hostLength}, {p + a.hostLength + 1, a.dosLength}};
    }

   private:
    struct At {
      size_t offset;
      uint32_t hostLength, dosLength;
    };
    std::string text_;
    std::vector<At> at_;
  };

  // The store in `file` (its folder is made when missing); nullptr when it
  // cannot be used.
  static std::unique_ptr<AliasStore> Open(const std::string& file);
  // The store in `file`, opened when first used; should that fail, the
  // names are kept in memory from then on, as InMemory keeps them.
  static std::unique_ptr<AliasStore> Deferred(const std::string& file);
  // A store that lives as long as the process: names stay stable within it.
  static std::unique_ptr<AliasStore> InMemory();
  // Where the per-user store lies: $XDG_STATE_HOME/flikdeck/aliases.db, or
  // $HOME/.local/state/flikdeck/aliases.db; "" without either.
  static std::string DefaultFile();

  ~AliasStore();
  AliasStore(const AliasStore&) = delete;
  AliasStore& operator=(const AliasStore&) = delete;

  // The stored names of a folder; false when the store could not be read
  // (the rows are then empty).
  bool Load(std::string_view folder, Rows& rows);
  // One stored name of a folder, by its host name or by its DOS name; false
  // when there is none (or the store could not be read). A path walked
  // through stored names costs one lookup a step, not a folder's rows.
  bool FindDos(std::string_view folder, std::string_view host, std::string& dos);
  bool FindHost(std::string_view folder, std::string_view dos, std::string& host);

  // A write transaction: Begin takes the write lock (waiting a while for
  // another process's); Put and Drop change one name; Commit makes all of
  // them visible at once, Rollback none.
  bool Begin();
  // Whether another connection committed since the last Load or Begin.
  bool ChangedByOthers();
  bool Put(std::string_view folder, std::string_view host, std::string_view dos);
  bool Drop(std::string_view folder, std::string_view host);
  bool Commit();
  void Rollback();

 private:
  AliasStore() = default;
  // Opens a deferred store's file; false when the names stay in memory.
  bool Ready();
  // The statement in `slot`, prepared on its first use; null on failure.
  sqlite3_stmt* Statement(sqlite3_stmt*& slot, const char* sql);
  int64_t FolderId(std::string_view folder, bool create);
  int64_t DataVersion();

  // The database; null for names kept in memory, and for a deferred store
  // until its first use.
  sqlite3* db_ = nullptr;
  std::string deferred_;  // the file of a deferred store not yet opened
  sqlite3_stmt* load_ = nullptr;
  sqlite3_stmt* findDos_ = nullptr;
  sqlite3_stmt* findHost_ = nullptr;
  sqlite3_stmt* findFolder_ = nullptr;
  sqlite3_stmt* addFolder_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* drop_ = nullptr;
  sqlite3_stmt* version_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* beginWrite_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  bool synchronousSet_ = false;
  int64_t seenVersion_ = -1;
  bool inWrite_ = false;
  // The folder of the last lookup, so a transaction's rows find it at once:
  // its id, or that the last load found no row for it. Good while no other
  // process has written since that load.
  std::string lastFolder_;
  int64_t lastId_ = -1;
  bool lastAbsent_ = false;

  // Names kept in memory: per folder, host name to DOS name. A write
  // transaction collects its changes and applies them at Commit.
  std::unordered_map<std::string, std::map<std::string, std::string, std::less<>>> memory_;
  struct Change {
    std::string folder, host, dos;  // an empty DOS name drops the row
  };
  std::vector<Change> pending_;
};

}  // namespace dos::detail
