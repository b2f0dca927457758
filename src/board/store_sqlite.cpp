// The board's store in one SQLite file: write-ahead log and full sync, so
// that a committed write survives a crash of the process or the machine.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/limits.h"
#include "board/store.h"
#include "board/store_sql.h"
#include "draw/file_output.h"

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  created INTEGER NOT NULL,
  served INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  digest TEXT NOT NULL UNIQUE,
  recording BLOB NOT NULL,
  submitted INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'queued',
  reason TEXT NOT NULL DEFAULT '',
  lease_owner TEXT,
  lease_until INTEGER NOT NULL DEFAULT 0,
  verifications INTEGER NOT NULL DEFAULT 0,
  verified INTEGER,
  hidden INTEGER NOT NULL DEFAULT 0,
  tries INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  board TEXT NOT NULL DEFAULT 'played'
);
CREATE INDEX IF NOT EXISTS runs_queue ON runs(status, id);
CREATE TABLE IF NOT EXISTS games (
  run_id INTEGER NOT NULL REFERENCES runs(id),
  n INTEGER NOT NULL,
  score INTEGER NOT NULL,
  world INTEGER NOT NULL,
  ended TEXT NOT NULL,
  first_pass INTEGER NOT NULL,
  last_pass INTEGER NOT NULL,
  PRIMARY KEY (run_id, n)
);
CREATE TABLE IF NOT EXISTS best (
  player_id INTEGER NOT NULL REFERENCES players(id),
  board TEXT NOT NULL DEFAULT 'played',
  score INTEGER NOT NULL,
  world INTEGER NOT NULL,
  run_id INTEGER NOT NULL,
  first_pass INTEGER NOT NULL,
  last_pass INTEGER NOT NULL,
  date INTEGER NOT NULL,
  PRIMARY KEY (player_id, board)
);
CREATE INDEX IF NOT EXISTS best_ranks ON best(board, score DESC, run_id, first_pass);
CREATE UNIQUE INDEX IF NOT EXISTS players_folded ON players(lower(name));
CREATE TABLE IF NOT EXISTS board_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  n INTEGER NOT NULL
);
INSERT OR IGNORE INTO board_version(id, n) VALUES (1, 0);
CREATE TRIGGER IF NOT EXISTS best_added AFTER INSERT ON best BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TRIGGER IF NOT EXISTS best_changed AFTER UPDATE ON best BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TRIGGER IF NOT EXISTS best_removed AFTER DELETE ON best BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TRIGGER IF NOT EXISTS player_renamed AFTER UPDATE OF name ON players
  BEGIN UPDATE board_version SET n = n + 1; END;
CREATE TABLE IF NOT EXISTS fingerprints (
  hash INTEGER NOT NULL,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  player_id INTEGER NOT NULL,
  PRIMARY KEY (hash, run_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS fingerprints_run ON fingerprints(run_id);
CREATE TABLE IF NOT EXISTS verifications (
  outcome TEXT PRIMARY KEY,
  n INTEGER NOT NULL,
  cpu_us INTEGER NOT NULL
);
)sql";

// Every connection's own settings (they are not kept in the file): every
// commit on the disk before it returns, references checked.
constexpr const char* kConnectionSettings = "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";

// Columns added since the first boards, for their databases.
constexpr const char* kNewColumns[] = {
    "ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE players ADD COLUMN served INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE runs ADD COLUMN tries INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE runs ADD COLUMN size INTEGER NOT NULL DEFAULT 0",
    // Runs verified before there were two boards were all on the one board,
    // the played one (admin reverify --all sorts them again).
    "ALTER TABLE runs ADD COLUMN board TEXT NOT NULL DEFAULT 'played'",
};
// After them: a player's waiting runs, counted for the quota.
constexpr const char* kNewIndexes = "CREATE INDEX IF NOT EXISTS runs_player ON runs(player_id, status);";

// `best` from before the boards (one row per player, its key the player):
// put aside before the schema makes it again with a board in its key, and
// its rows, all of the played board, copied back after.
constexpr const char* kOldBestAside =
    "DROP TRIGGER IF EXISTS best_added; DROP TRIGGER IF EXISTS best_changed; DROP TRIGGER IF EXISTS best_removed; "
    "DROP INDEX IF EXISTS best_order; ALTER TABLE best RENAME TO best_before_boards;";
constexpr const char* kOldBestBack =
    "INSERT INTO best(player_id, board, score, world, run_id, first_pass, last_pass, date) "
    "SELECT player_id, 'played', score, world, run_id, first_pass, last_pass, date FROM best_before_boards; "
    "DROP TABLE best_before_boards;";

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  Statement& Bind(int i, long long v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int i, const std::string& v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  long long Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  int Columns() const { return sqlite3_column_count(stmt_); }
  std::string Text(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

class SqliteStore : public Store {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  ~SqliteStore() override { sqlite3_close_v2(db_); }

  bool Prepare(Error* error) override {
    if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = PrepareInside(error) && Exec("COMMIT", error);
    if (!ok) Exec("ROLLBACK", nullptr);
    return ok;
  }

  Added AddPlayer(const std::string& name, const std::string& token_hash, Error* error) override {
    Statement s(db_, "INSERT INTO players(name, token_hash, created) VALUES (?, ?, strftime('%s','now'))");
    s.Bind(1, name).Bind(2, token_hash);
    int rc = s.Step();
    if (rc == SQLITE_DONE) return Added::kAdded;
    if (rc == SQLITE_CONSTRAINT) return Added::kTaken;
    Failed(error);
    return Added::kFailed;
  }

  bool PlayerByToken(const std::string& token_hash, long long* id, std::string* name, std::string* stored, bool* found,
                     Error* error) override {
    Statement s(db_, "SELECT id, name, token_hash FROM players WHERE token_hash = ?");
    s.Bind(1, token_hash);
    int rc = s.Step();
    *found = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW) {
      *id = s.Int(0);
      *name = s.Text(1);
      *stored = s.Text(2);
      return true;
    }
    return rc == SQLITE_DONE || Failed(error);
  }

  Added AddRun(long long player, const std::string& recording, const std::string& digest, long long now,
               long long quota, long long* id, Error* error) override {
    if (!Exec("BEGIN IMMEDIATE", error)) return Added::kFailed;
    Added added = AddRunInside(player, recording, digest, now, quota, id, error);
    if (added == Added::kAdded && !Exec("COMMIT", error)) added = Added::kFailed;
    if (added != Added::kAdded) Exec("ROLLBACK", nullptr);
    return added;
  }

  bool GetRun(long long id, RunRecord* run, bool* found, Error* error) override {
    Statement s(db_,
                "SELECT runs.id, players.name, runs.status, runs.reason, runs.hidden, runs.board FROM runs JOIN "
                "players ON players.id = runs.player_id WHERE runs.id = ?");
    s.Bind(1, id);
    int rc = s.Step();
    *found = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE || Failed(error);
    run->id = s.Int(0);
    run->player = s.Text(1);
    run->status = s.Text(2);
    run->reason = s.Text(3);
    run->hidden = s.Int(4) != 0;
    run->board = s.Text(5);
    run->games.clear();
    Statement g(db_, "SELECT score, world, ended, first_pass, last_pass FROM games WHERE run_id = ? ORDER BY n");
    g.Bind(1, id);
    while ((rc = g.Step()) == SQLITE_ROW) {
      run->games.push_back(BoardGame{g.Int(0), static_cast<int>(g.Int(1)), g.Text(2), g.Int(3), g.Int(4)});
    }
    return rc == SQLITE_DONE || Failed(error);
  }

  bool GetRecording(long long id, std::string* recording, bool* found, Error* error) override {
    Statement s(db_, "SELECT recording FROM runs WHERE id = ? AND status = 'verified'");
    s.Bind(1, id);
    int rc = s.Step();
    *found = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW) *recording = s.Text(0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE || Failed(error);
  }

  bool Board(const std::string& board, long long limit, long long offset, std::vector<BoardEntry>* entries,
             Error* error) override {
    Statement s(db_,
                "SELECT players.name, best.score, best.world, best.run_id, best.first_pass, best.last_pass, best.date "
                "FROM best JOIN players ON players.id = best.player_id WHERE best.board = ? "
                "ORDER BY best.score DESC, best.run_id, best.first_pass LIMIT ? OFFSET ?");
    s.Bind(1, board).Bind(2, limit).Bind(3, offset);
    int rc;
    entries->clear();
    while ((rc = s.Step()) == SQLITE_ROW) {
      entries->push_back(
          BoardEntry{s.Text(0), s.Int(1), static_cast<int>(s.Int(2)), s.Int(3), s.Int(4), s.Int(5), s.Int(6)});
    }
    return rc == SQLITE_DONE || Failed(error);
  }

  bool Claim(const std::string& owner, long long now, long long lease, Job* job, bool* got, Error* error) override {
    *got = false;
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    Statement s(db_,
                "SELECT runs.id, runs.recording, runs.player_id FROM runs JOIN players ON players.id = runs.player_id "
                "WHERE runs.status = 'queued' AND runs.lease_until < ? ORDER BY players.served, runs.id LIMIT 1");
    s.Bind(1, now);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
      job->id = s.Int(0);
      job->recording = s.Text(1);
      Statement u(db_, "UPDATE runs SET lease_owner = ?, lease_until = ? WHERE id = ?");
      u.Bind(1, owner).Bind(2, now + lease).Bind(3, job->id);
      rc = u.Step();
      if (rc == SQLITE_DONE) {
        Statement p(db_, "UPDATE players SET served = (SELECT max(served) + 1 FROM players) WHERE id = ?");
        p.Bind(1, s.Int(2));
        rc = p.Step();
      }
      *got = rc == SQLITE_DONE;
    }
    if (rc != SQLITE_DONE) {
      Failed(error);
      Exec("ROLLBACK", nullptr);
      *got = false;
      return false;
    }
    if (!Exec("COMMIT", error)) {
      Exec("ROLLBACK", nullptr);
      *got = false;
      return false;
    }
    return true;
  }

  bool Renew(long long id, const std::string& owner, long long now, long long lease, bool* held,
             Error* error) override {
    Statement s(db_, "UPDATE runs SET lease_until = ? WHERE id = ? AND lease_owner = ? AND status = 'queued'");
    s.Bind(1, now + lease).Bind(2, id).Bind(3, owner);
    if (s.Step() != SQLITE_DONE) return Failed(error);
    *held = sqlite3_changes(db_) == 1;
    return true;
  }

  bool Finish(long long id, const std::string& owner, Verdict* verdict, long long now, bool* committed,
              Error* error) override {
    *committed = false;
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = FinishInside(id, owner, verdict, now, committed, error);
    if (ok && *committed) ok = Exec("COMMIT", error);
    if (!ok || !*committed) {
      Exec("ROLLBACK", nullptr);
      *committed = false;
    }
    return ok;
  }

  bool Release(long long id, const std::string& owner, Error* error) override {
    Statement s(db_,
                "UPDATE runs SET lease_owner = NULL, lease_until = 0 WHERE id = ? AND lease_owner = ? AND status = "
                "'queued'");
    s.Bind(1, id).Bind(2, owner);
    return s.Step() == SQLITE_DONE || Failed(error);
  }

  bool Retry(long long id, const std::string& owner, const std::string& reason, long long now, long long delay,
             int tries, bool* gave_up, Error* error) override {
    Statement s(db_,
                "UPDATE runs SET tries = tries + 1, lease_owner = NULL, lease_until = ?1 + ?2 * (tries + 1), "
                "status = CASE WHEN tries + 1 >= ?3 THEN 'unverified' ELSE 'queued' END, "
                "reason = CASE WHEN tries + 1 >= ?3 THEN ?4 ELSE reason END "
                "WHERE id = ?5 AND lease_owner = ?6 AND status = 'queued' RETURNING status");
    s.Bind(1, now).Bind(2, delay).Bind(3, static_cast<long long>(tries)).Bind(4, reason).Bind(5, id).Bind(6, owner);
    int rc = s.Step();
    *gave_up = rc == SQLITE_ROW && s.Text(0) == "unverified";
    if (rc == SQLITE_ROW) rc = s.Step();
    return rc == SQLITE_DONE || Failed(error);
  }

  bool CountRuns(std::vector<std::pair<std::string, long long>>* counts, Error* error) override {
    counts->clear();
    Statement s(db_, "SELECT status, COUNT(*) FROM runs GROUP BY status ORDER BY status");
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) counts->emplace_back(s.Text(0), s.Int(1));
    return rc == SQLITE_DONE || Failed(error);
  }

  bool CountVerification(const std::string& outcome, long long cpu_microseconds, Error* error) override {
    Statement s(db_,
                "INSERT INTO verifications(outcome, n, cpu_us) VALUES (?1, 1, ?2) ON CONFLICT(outcome) DO UPDATE "
                "SET n = verifications.n + 1, cpu_us = verifications.cpu_us + excluded.cpu_us");
    s.Bind(1, outcome).Bind(2, cpu_microseconds);
    return s.Step() == SQLITE_DONE || Failed(error);
  }

  bool VerificationTotals(std::vector<VerificationTotal>* totals, Error* error) override {
    totals->clear();
    Statement s(db_, "SELECT outcome, n, cpu_us FROM verifications ORDER BY outcome");
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) totals->push_back(VerificationTotal{s.Text(0), s.Int(1), s.Int(2)});
    return rc == SQLITE_DONE || Failed(error);
  }

  bool Begin(Error* error) override { return Exec("BEGIN IMMEDIATE", error); }

  bool BoardVersion(long long* version, Error* error) override {
    Statement s(db_, "SELECT n FROM board_version WHERE id = 1");
    int rc = s.Step();
    *version = rc == SQLITE_ROW ? s.Int(0) : -1;
    return rc == SQLITE_ROW || rc == SQLITE_DONE || Failed(error);
  }

  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>* rows, long long* changed, Error* error) override {
    Statement s(db_, sql.c_str());
    for (size_t i = 0; i < params.size(); ++i) s.Bind(static_cast<int>(i) + 1, params[i]);
    rows->clear();
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < s.Columns(); ++c) row.push_back(s.Text(c));
      rows->push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return Failed(error);
    *changed = sqlite3_changes(db_);
    return true;
  }

 private:
  bool PrepareInside(Error* error) {
    // A `best` from before the boards has no column board.
    bool before_boards = false;
    {
      Statement old(db_,
                    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'best' AND NOT EXISTS "
                    "(SELECT 1 FROM pragma_table_info('best') WHERE name = 'board')");
      if (old.Step() != SQLITE_ROW) return Failed(error);
      before_boards = old.Int(0) > 0;
    }
    if (before_boards && !Exec(kOldBestAside, error)) return false;
    if (!Exec(kSchema, error)) return false;
    for (const char* sql : kNewColumns) {
      Error ignored;
      if (!Exec(sql, &ignored) && !std::strstr(ignored.text, "duplicate column"))
        return Fail(error, "%s", ignored.text);
    }
    if (!Exec(kNewIndexes, error)) return false;
    return !before_boards || Exec(kOldBestBack, error);
  }

  Added AddRunInside(long long player, const std::string& recording, const std::string& digest, long long now,
                     long long quota, long long* id, Error* error) {
    // Sent before: taken, unless it is this player's and could not be
    // verified; then it waits again.
    Statement d(db_, "SELECT id, player_id, status FROM runs WHERE digest = ?");
    d.Bind(1, digest);
    int rc = d.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(error), Added::kFailed;
    bool again = rc == SQLITE_ROW;
    if (again && (d.Int(1) != player || d.Text(2) != "unverified")) return Added::kTaken;
    Statement q(db_, "SELECT count(*), coalesce(sum(size), 0) FROM runs WHERE player_id = ? AND status = 'queued'");
    q.Bind(1, player);
    if (q.Step() != SQLITE_ROW) return Failed(error), Added::kFailed;
    if (q.Int(0) + 1 > quota || q.Int(1) + static_cast<long long>(recording.size()) > kMaxWaitingBytes) {
      return Added::kQuota;
    }
    if (again) {
      *id = d.Int(0);
      Statement u(db_,
                  "UPDATE runs SET status = 'queued', reason = '', tries = 0, lease_owner = NULL, lease_until = 0 "
                  "WHERE id = ?");
      u.Bind(1, *id);
      if (u.Step() == SQLITE_DONE) return Added::kAdded;
      Failed(error);
      return Added::kFailed;
    }
    Statement s(db_, "INSERT INTO runs(player_id, digest, recording, submitted, size) VALUES (?, ?, ?, ?, ?)");
    s.Bind(1, player).Bind(2, digest).BindBlob(3, recording).Bind(4, now);
    s.Bind(5, static_cast<long long>(recording.size()));
    rc = s.Step();
    if (rc == SQLITE_CONSTRAINT) return Added::kTaken;
    if (rc != SQLITE_DONE) return Failed(error), Added::kFailed;
    *id = sqlite3_last_insert_rowid(db_);
    return Added::kAdded;
  }

  // The verified runs sharing fingerprints with run id.
  bool Matches(long long id, const Verdict& verdict, std::vector<PrintMatch>* matches, Error* error) {
    matches->clear();
    if (verdict.fingerprints.empty()) return true;
    Statement s(db_,
                "SELECT f.run_id, f.player_id, players.name, count(*) FROM fingerprints f "
                "JOIN runs ON runs.id = f.run_id JOIN players ON players.id = f.player_id "
                "WHERE f.hash IN (SELECT value FROM json_each(?)) AND runs.status = 'verified' AND f.run_id != ? "
                "GROUP BY f.run_id, f.player_id, players.name");
    s.Bind(1, PrintList(verdict.fingerprints, '[', ']')).Bind(2, id);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) matches->push_back(PrintMatch{s.Int(0), s.Int(1), s.Text(2), s.Int(3)});
    return rc == SQLITE_DONE || Failed(error);
  }

  // A run taken back as a copy of `original`: refused, its games and
  // fingerprints gone, its player's best found again without it.
  bool TakeBack(const PrintMatch& copy, long long original, const std::string& original_name, Error* error) {
    Statement u(db_, "UPDATE runs SET status = 'refused', reason = ? WHERE id = ?");
    u.Bind(1, "a copy of run " + std::to_string(original) + ", sent before by " + original_name +
                  ": the two share at least 20 s of the same play");
    u.Bind(2, copy.run);
    if (u.Step() != SQLITE_DONE) return Failed(error);
    for (const char* sql : {"DELETE FROM games WHERE run_id = ?", "DELETE FROM fingerprints WHERE run_id = ?",
                            "DELETE FROM best WHERE player_id = (SELECT player_id FROM runs WHERE id = ?)"}) {
      Statement d(db_, sql);
      d.Bind(1, copy.run);
      if (d.Step() != SQLITE_DONE) return Failed(error);
    }
    Statement again(db_, kRemakeBest);
    again.Bind(1, copy.player);
    return again.Step() == SQLITE_DONE || Failed(error);
  }

  bool FinishInside(long long id, const std::string& owner, Verdict* verdict, long long now, bool* committed,
                    Error* error) {
    Statement h(db_,
                "SELECT runs.player_id, players.name FROM runs JOIN players ON players.id = runs.player_id "
                "WHERE runs.id = ? AND runs.lease_owner = ? AND runs.status = 'queued'");
    h.Bind(1, id).Bind(2, owner);
    int rc = h.Step();
    if (rc == SQLITE_DONE) return true;  // no longer this owner's
    if (rc != SQLITE_ROW) return Failed(error);
    long long player = h.Int(0);
    std::string name = h.Text(1);
    std::vector<PrintMatch> matches;
    if (!Matches(id, *verdict, &matches, error)) return false;
    std::vector<PrintMatch> copies = ApplyCopyRule(id, player, matches, verdict);

    Statement u(db_,
                "UPDATE runs SET status = ?, reason = ?, verifications = verifications + 1, lease_owner = NULL, "
                "lease_until = 0, verified = ?, board = ? WHERE id = ? AND lease_owner = ? AND status = 'queued'");
    u.Bind(1, std::string(verdict->verified ? "verified" : "refused")).Bind(2, verdict->reason).Bind(3, now);
    u.Bind(4, verdict->board).Bind(5, id).Bind(6, owner);
    if (u.Step() != SQLITE_DONE) return Failed(error);
    if (sqlite3_changes(db_) != 1) return true;  // no longer this owner's
    for (size_t i = 0; i < verdict->games.size(); ++i) {
      const BoardGame& g = verdict->games[i];
      Statement s(db_,
                  "INSERT INTO games(run_id, n, score, world, ended, first_pass, last_pass) VALUES (?, ?, ?, ?, ?, ?, "
                  "?)");
      s.Bind(1, id).Bind(2, static_cast<long long>(i)).Bind(3, g.score).Bind(4, g.world).Bind(5, g.ended);
      s.Bind(6, g.first_pass).Bind(7, g.last_pass);
      if (s.Step() != SQLITE_DONE) return Failed(error);
    }
    if (verdict->verified && !verdict->fingerprints.empty()) {
      Statement f(db_,
                  "INSERT OR IGNORE INTO fingerprints(hash, run_id, player_id) SELECT value, ?, ? FROM json_each(?)");
      f.Bind(1, id).Bind(2, player).Bind(3, PrintList(verdict->fingerprints, '[', ']'));
      if (f.Step() != SQLITE_DONE) return Failed(error);
    }
    const BoardGame* best = BestGame(*verdict);
    if (best) {
      Statement s(db_, kUpsertBestSqlite);
      s.Bind(1, best->score).Bind(2, best->world).Bind(3, best->first_pass).Bind(4, best->last_pass).Bind(5, id);
      if (s.Step() != SQLITE_DONE) return Failed(error);
    }
    for (const PrintMatch& copy : copies) {
      if (!TakeBack(copy, id, name, error)) return false;
    }
    *committed = true;
    return true;
  }

  bool Exec(const char* sql, Error* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    Fail(error, "database: %s", message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return false;
  }
  bool Failed(Error* error) { return Fail(error, "database: %s", sqlite3_errmsg(db_)); }

  sqlite3* db_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, Error* error) {
  if (path.empty()) {
    Fail(error, "sqlite: needs a file name (sqlite:PATH)");
    return nullptr;
  }
  if (!MakeFolders(path)) {
    Fail(error, "cannot make the folders of %s: %s", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  // The file holds the players' token hashes: made readable by its owner
  // alone (SQLite gives its journal and WAL files the same mode).
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    Fail(error, "cannot open the database %s: %s", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  close(fd);
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Fail(error, "cannot open the database %s: %s", path.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Writers from several threads and worker processes wait for each other.
  sqlite3_busy_timeout(db, 10000);
  char* message = nullptr;
  if (sqlite3_exec(db, kConnectionSettings, nullptr, nullptr, &message) != SQLITE_OK) {
    Fail(error, "cannot set up the database %s: %s", path.c_str(), message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return std::make_unique<SqliteStore>(db);
}
