// The board's store in a PostgreSQL database, which several board processes
// on several machines may share: the queue is claimed with FOR UPDATE SKIP
// LOCKED, and leases are timed by the database's own clock.
#include <libpq-fe.h>

#include <ctime>
#include <string>
#include <vector>

#include "board/limits.h"
#include "board/store.h"
#include "board/store_sql.h"

namespace {

// Prepare sends this whole script at every start, over whatever tables are there, so each
// statement must do no harm when repeated: IF NOT EXISTS, OR REPLACE or ON CONFLICT DO NOTHING.
// Order counts: a column is added before the index that names it (best.board before
// best_player_board), and a new NOT NULL column needs a DEFAULT for the rows already stored.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  token_hash TEXT NOT NULL UNIQUE,
  created BIGINT NOT NULL
);
ALTER TABLE players ADD COLUMN IF NOT EXISTS served BIGINT NOT NULL DEFAULT 0;
CREATE SEQUENCE IF NOT EXISTS players_served;
CREATE TABLE IF NOT EXISTS runs (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  digest TEXT NOT NULL UNIQUE,
  recording BYTEA NOT NULL,
  submitted BIGINT NOT NULL,
  status TEXT NOT NULL DEFAULT 'queued',
  reason TEXT NOT NULL DEFAULT '',
  lease_owner TEXT,
  lease_until BIGINT NOT NULL DEFAULT 0,
  verifications INTEGER NOT NULL DEFAULT 0,
  verified BIGINT
);
ALTER TABLE runs ADD COLUMN IF NOT EXISTS tries INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN IF NOT EXISTS size BIGINT NOT NULL DEFAULT 0;
-- Runs verified before there were two boards were all on the one board, the
-- played one (admin reverify --all sorts them again).
ALTER TABLE runs ADD COLUMN IF NOT EXISTS board TEXT NOT NULL DEFAULT 'played';
CREATE INDEX IF NOT EXISTS runs_queue ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_player ON runs(player_id, status);
CREATE TABLE IF NOT EXISTS games (
  run_id BIGINT NOT NULL REFERENCES runs(id),
  n INTEGER NOT NULL,
  score BIGINT NOT NULL,
  world INTEGER NOT NULL,
  ended TEXT NOT NULL,
  first_pass BIGINT NOT NULL,
  last_pass BIGINT NOT NULL,
  PRIMARY KEY (run_id, n)
);
CREATE TABLE IF NOT EXISTS best (
  player_id BIGINT NOT NULL REFERENCES players(id),
  board TEXT NOT NULL DEFAULT 'played',
  score BIGINT NOT NULL,
  world INTEGER NOT NULL,
  run_id BIGINT NOT NULL,
  first_pass BIGINT NOT NULL,
  last_pass BIGINT NOT NULL,
  date BIGINT NOT NULL
);
-- A best from before the boards: keyed by the player alone, all on the
-- played board; now one a player on each board.
ALTER TABLE best ADD COLUMN IF NOT EXISTS board TEXT NOT NULL DEFAULT 'played';
ALTER TABLE best DROP CONSTRAINT IF EXISTS best_pkey;
CREATE UNIQUE INDEX IF NOT EXISTS best_player_board ON best(player_id, board);
DROP INDEX IF EXISTS best_order;
CREATE INDEX IF NOT EXISTS best_ranks ON best(board, score DESC, run_id, first_pass);
CREATE UNIQUE INDEX IF NOT EXISTS players_folded ON players(lower(name));
ALTER TABLE runs ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS board_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  n BIGINT NOT NULL
);
INSERT INTO board_version(id, n) VALUES (1, 0) ON CONFLICT DO NOTHING;
CREATE OR REPLACE FUNCTION korvozap_board_changed() RETURNS trigger LANGUAGE plpgsql AS
  'BEGIN UPDATE board_version SET n = n + 1 WHERE id = 1; RETURN NULL; END';
CREATE OR REPLACE TRIGGER best_changed AFTER INSERT OR UPDATE OR DELETE ON best
  FOR EACH ROW EXECUTE FUNCTION korvozap_board_changed();
CREATE OR REPLACE TRIGGER player_renamed AFTER UPDATE OF name ON players
  FOR EACH ROW EXECUTE FUNCTION korvozap_board_changed();
CREATE TABLE IF NOT EXISTS fingerprints (
  hash BIGINT NOT NULL,
  run_id BIGINT NOT NULL REFERENCES runs(id),
  player_id BIGINT NOT NULL,
  PRIMARY KEY (hash, run_id)
);
CREATE INDEX IF NOT EXISTS fingerprints_run ON fingerprints(run_id);
CREATE TABLE IF NOT EXISTS verifications (
  outcome TEXT PRIMARY KEY,
  n BIGINT NOT NULL,
  cpu_us BIGINT NOT NULL
);
)sql";

// Seconds a connection (and each attempt to connect again, PQreset) may take
// before it fails, unless the database's address gives its own
// connect_timeout: a server that does not answer never holds a request.
constexpr const char* kConnectTimeout = "5";

// Whole seconds since 1970 by the server's clock. clock_timestamp() moves on inside a transaction,
// where now() would stay at its start. It is a constant spliced into the statements, so machines
// whose clocks differ still agree on when a lease ends.
constexpr const char* kNow = "extract(epoch from clock_timestamp())::bigint";

// A result, cleared when it goes.
class Result {
 public:
  // Takes over r. A null r is allowed: libpq then reports PGRES_FATAL_ERROR and no rows, and
  // PQclear does nothing.
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  // A copy would clear the same PGresult twice.
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  ExecStatusType status() const { return PQresultStatus(r_); }
  int rows() const { return PQntuples(r_); }
  // The length comes from libpq, so bytes after a zero byte in a recording are kept. NULL has
  // length 0 and comes out as "".
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }
  // For columns in text format that are not NULL: std::stoll throws on an empty text, and a binary
  // integer would not be digits.
  long long Int(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }
  // The SQLSTATE of a failed statement ("23505": a unique value taken).
  std::string State() const {
    // Null when the statement did not fail or carries no such field, and a std::string must not be
    // built from null.
    const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }

 private:
  PGresult* r_;
};

// Parameters as libpq takes them; each text or binary value is bound, never
// written into the statement.
class Params {
 public:
  // The order of the Add calls gives the numbers: the first is $1, the second $2. values_ and
  // binary_ grow together, one entry a parameter.
  Params& Add(const std::string& text) {
    values_.push_back(text);
    binary_.push_back(0);
    return *this;
  }
  // Numbers travel as decimal text. The server takes the type from the column they meet, or from a
  // cast such as $1::bigint where the statement gives one.
  Params& Add(long long v) { return Add(std::to_string(v)); }
  // The bytes go as they are, with no bytea escapes to write or read, so zero bytes survive.
  Params& AddBinary(const std::string& bytes) {
    values_.push_back(bytes);
    binary_.push_back(1);
    return *this;
  }
  // Sends one statement and waits for its result, which the caller must clear (Result does). With
  // no types given the server infers them. binary_result holds for all columns of the answer at
  // once, which is why Claim casts its id to text.
  PGresult* Run(PGconn* conn, const std::string& sql, bool binary_result = false) {
    std::vector<const char*> v;
    std::vector<int> lengths;
    for (const std::string& s : values_) {
      // Points into values_, which must stay unchanged until PQexecParams returns.
      v.push_back(s.data());
      lengths.push_back(static_cast<int>(s.size()));
    }
    return PQexecParams(conn, sql.c_str(), static_cast<int>(values_.size()), nullptr, v.data(), lengths.data(),
                        binary_.data(), binary_result ? 1 : 0);
  }

 private:
  std::vector<std::string> values_;
  std::vector<int> binary_;
};

// One connection serves all calls, so a transaction opened by Begin takes in whatever is called
// next on this object. libpq does not allow two threads in one connection at once and no lock is
// held here: callers must take turns. Methods follow one pattern: run a statement into a Result,
// check its status, and hand a failure to Failed, which also looks after a lost connection.
class PostgresStore : public Store {
 public:
  explicit PostgresStore(PGconn* conn) : conn_(conn) {}
  // Closing the connection makes the server roll back a transaction still open and drop its locks.
  ~PostgresStore() override { PQfinish(conn_); }

  // The advisory lock belongs to the transaction and goes with COMMIT, so the next server to get
  // it finds the tables finished. PostgreSQL keeps schema changes inside the transaction too:
  // others see the whole new schema or none of it.
  bool Prepare(Error* error) override {
    // Several servers may start at once: the schema is made under a lock.
    return Exec("BEGIN", error) && Exec("SELECT pg_advisory_xact_lock(7023401)", error) && Exec(kSchema, error) &&
           Exec("COMMIT", error);
  }

  // The name is not looked up first: the insert is tried and the unique indexes decide, so two
  // sign-ups at once cannot both get it. players_folded covers lower(name), so "Ann" is taken once
  // "ann" exists.
  Added AddPlayer(const std::string& name, const std::string& token_hash, Error* error) override {
    Result r(
        Params()
            .Add(name)
            .Add(token_hash)
            .Run(conn_, std::string("INSERT INTO players(name, token_hash, created) VALUES ($1, $2, ") + kNow + ")"));
    if (r.status() == PGRES_COMMAND_OK) return Added::kAdded;
    if (r.State() == "23505") return Added::kTaken;
    Failed(r, error);
    return Added::kFailed;
  }

  bool PlayerByToken(const std::string& token_hash, long long* id, std::string* name, std::string* stored, bool* found,
                     Error* error) override {
    Result r(Params().Add(token_hash).Run(conn_, "SELECT id, name, token_hash FROM players WHERE token_hash = $1"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    *found = r.rows() == 1;
    if (*found) {
      *id = r.Int(0, 0);
      *name = r.Text(0, 1);
      *stored = r.Text(0, 2);
    }
    return true;
  }

  // Holds the transaction around AddRunInside. Its row lock lasts until COMMIT or ROLLBACK, so the
  // count of waiting runs and the insert cannot be split by another upload of the same player. *id
  // has meaning with kAdded alone.
  Added AddRun(long long player, const std::string& recording, const std::string& digest, long long now,
               long long quota, long long* id, Error* error) override {
    if (!Exec("BEGIN", error)) return Added::kFailed;
    Added added = AddRunInside(player, recording, digest, now, quota, id, error);
    // A run counts as added once COMMIT has succeeded, so its failure turns the answer into
    // kFailed.
    if (added == Added::kAdded && !Exec("COMMIT", error)) added = Added::kFailed;
    // Refusals roll back as well, which frees the player's row. The reason is already in error, so
    // none is asked for here.
    if (added != Added::kAdded) Exec("ROLLBACK", nullptr);
    return added;
  }

  bool GetRun(long long id, RunRecord* run, bool* found, Error* error) override {
    Result r(Params().Add(id).Run(conn_,
                                  "SELECT runs.id, players.name, runs.status, runs.reason, runs.hidden, runs.board "
                                  "FROM runs JOIN players ON players.id = runs.player_id WHERE runs.id = $1"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    *found = r.rows() == 1;
    if (!*found) return true;
    run->id = r.Int(0, 0);
    run->player = r.Text(0, 1);
    run->status = r.Text(0, 2);
    run->reason = r.Text(0, 3);
    run->hidden = r.Int(0, 4) != 0;
    run->board = r.Text(0, 5);
    // The caller may pass a record used before; its old games must not stay in front of these.
    run->games.clear();
    Result g(Params().Add(id).Run(
        conn_, "SELECT score, world, ended, first_pass, last_pass FROM games WHERE run_id = $1 ORDER BY n"));
    if (g.status() != PGRES_TUPLES_OK) return Failed(g, error);
    for (int i = 0; i < g.rows(); ++i) {
      run->games.push_back(
          BoardGame{g.Int(i, 0), static_cast<int>(g.Int(i, 1)), g.Text(i, 2), g.Int(i, 3), g.Int(i, 4)});
    }
    return true;
  }

  bool GetRecording(long long id, std::string* recording, bool* found, Error* error) override {
    // A run that is queued, refused or unverified gives no row, so found is false as for an
    // unknown number. The binary result brings the raw bytes; as text, a bytea would arrive in
    // escaped form.
    Result r(Params().Add(id).Run(conn_, "SELECT recording FROM runs WHERE id = $1 AND status = 'verified'", true));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    *found = r.rows() == 1;
    if (*found) *recording = r.Text(0, 0);
    return true;
  }

  bool Board(const std::string& board, long long limit, long long offset, std::vector<BoardEntry>* entries,
             Error* error) override {
    // The order is that of the best_ranks index. With 500 points in run 9 and 500 in run 7, run 7
    // stands first. The order must be complete, or a tie could show up on two pages or on none.
    Result r(Params().Add(board).Add(limit).Add(offset).Run(
        conn_,
        "SELECT players.name, best.score, best.world, best.run_id, best.first_pass, best.last_pass, best.date "
        "FROM best JOIN players ON players.id = best.player_id WHERE best.board = $1 "
        "ORDER BY best.score DESC, best.run_id, best.first_pass LIMIT $2 OFFSET $3"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    entries->clear();
    for (int i = 0; i < r.rows(); ++i) {
      entries->push_back(BoardEntry{r.Text(i, 0), r.Int(i, 1), static_cast<int>(r.Int(i, 2)), r.Int(i, 3), r.Int(i, 4),
                                    r.Int(i, 5), r.Int(i, 6)});
    }
    return true;
  }

  // The caller's time is unused: kNow takes its place. Choosing and leasing are one statement, so
  // no other worker can come between them. SKIP LOCKED lets a second worker pass over a row being
  // claimed instead of waiting for it. served comes from a sequence: with one player at 5 and
  // another at 3, the second is picked and gets a newer number, while a new player's 0 goes before
  // both. An empty queue leaves pick empty, and nothing is updated.
  bool Claim(const std::string& owner, long long, long long lease, Job* job, bool* got, Error* error) override {
    *got = false;
    // The oldest run of the player served least recently, who becomes the
    // one served last. The recording comes back as bytes (binary result),
    // the id as text.
    Result r(Params().Add(owner).Add(lease).Run(
        conn_,
        std::string("WITH pick AS (SELECT runs.id, runs.player_id FROM runs JOIN players ON players.id = "
                    "runs.player_id WHERE runs.status = 'queued' AND runs.lease_until < ") +
            kNow +
            " ORDER BY players.served, runs.id LIMIT 1 FOR UPDATE OF runs SKIP LOCKED), "
            "served AS (UPDATE players SET served = nextval('players_served') WHERE id = (SELECT player_id FROM "
            "pick)) UPDATE runs SET lease_owner = $1, lease_until = " +
            kNow + " + $2::bigint WHERE id = (SELECT id FROM pick) RETURNING id::text, recording",
        true));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    if (r.rows() == 1) {
      // In a binary result a bigint would be eight raw bytes, but a text value is still its
      // characters, so the id cast to text can be read as digits.
      job->id = std::stoll(r.Text(0, 0));
      job->recording = r.Text(0, 1);
      *got = true;
    }
    return true;
  }

  // The lease's end is not checked: an owner who is late still renews, provided nobody has claimed
  // the run since. With lease 60 at second 1000, the run is held until 1060. As in Claim, the
  // caller's time is unused.
  bool Renew(long long id, const std::string& owner, long long, long long lease, bool* held, Error* error) override {
    Result r(Params().Add(lease).Add(id).Add(owner).Run(
        conn_, std::string("UPDATE runs SET lease_until = ") + kNow +
                   " + $1::bigint WHERE id = $2 AND lease_owner = $3 AND status = 'queued'"));
    // The count of changed rows comes as text. id is the primary key, so it is "1" or "0"; "0" is
    // an answer, not an error.
    if (r.status() != PGRES_COMMAND_OK) return Failed(r, error);
    *held = std::string(PQcmdTuples(r.get())) == "1";
    return true;
  }

  // Holds the transaction around FinishInside. A true result says that the database worked;
  // *committed says whether the verdict was stored. A run lost to another owner gives true with
  // *committed false.
  bool Finish(long long id, const std::string& owner, Verdict* verdict, long long now, bool* committed,
              Error* error) override {
    *committed = false;
    if (!Exec("BEGIN", error)) return false;
    bool ok = FinishInside(id, owner, verdict, now, committed, error);
    // FinishInside sets *committed before the COMMIT, so a failing COMMIT must pass through the
    // block below, which sets it back to false.
    if (ok && *committed) ok = Exec("COMMIT", error);
    if (!ok || !*committed) {
      Exec("ROLLBACK", nullptr);
      *committed = false;
    }
    return ok;
  }

  // lease_until 0 lies before any current time, so Claim can take the run at once. When the run is
  // no longer this owner's, no row matches and the call still succeeds.
  bool Release(long long id, const std::string& owner, Error* error) override {
    Result r(Params().Add(id).Add(owner).Run(conn_,
                                             "UPDATE runs SET lease_owner = NULL, lease_until = 0 WHERE id = $1 AND "
                                             "lease_owner = $2 AND status = 'queued'"));
    return r.status() == PGRES_COMMAND_OK || Failed(r, error);
  }

  // Expressions in SET read the row as it was, so tries + 1 is the new count throughout. With
  // delay 60 and tries 3, the first failure waits 60 seconds, the second 120, and the third makes
  // the run "unverified". While it waits, the run stays queued without an owner, and a lease_until
  // in the future keeps Claim away. No matching row leaves *gave_up false.
  bool Retry(long long id, const std::string& owner, const std::string& reason, long long, long long delay, int tries,
             bool* gave_up, Error* error) override {
    Result r(Params()
                 .Add(delay)
                 .Add(static_cast<long long>(tries))
                 .Add(reason)
                 .Add(id)
                 .Add(owner)
                 .Run(conn_,
                      std::string("UPDATE runs SET tries = tries + 1, lease_owner = NULL, lease_until = ") + kNow +
                          " + $1::bigint * (tries + 1), status = CASE WHEN tries + 1 >= $2::int THEN 'unverified' ELSE "
                          "'queued' END, reason = CASE WHEN tries + 1 >= $2::int THEN $3 ELSE reason END "
                          "WHERE id = $4 AND lease_owner = $5 AND status = 'queued' RETURNING status"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    *gave_up = r.rows() == 1 && r.Text(0, 0) == "unverified";
    return true;
  }

  // A status that no run has is missing from the list, not listed with 0.
  bool CountRuns(std::vector<std::pair<std::string, long long>>* counts, Error* error) override {
    counts->clear();
    Result r(Params().Run(conn_, "SELECT status, COUNT(*) FROM runs GROUP BY status ORDER BY status"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    for (int i = 0; i < r.rows(); ++i) counts->emplace_back(r.Text(i, 0), r.Int(i, 1));
    return true;
  }

  // One statement, so boards counting at the same moment lose nothing. verifications.n is the
  // stored value and excluded the row offered: 4 runs with 1000 microseconds, plus one of 250,
  // become 5 with 1250.
  bool CountVerification(const std::string& outcome, long long cpu_microseconds, Error* error) override {
    Result r(Params()
                 .Add(outcome)
                 .Add(cpu_microseconds)
                 .Run(conn_,
                      "INSERT INTO verifications(outcome, n, cpu_us) VALUES ($1, 1, $2::bigint) ON CONFLICT(outcome) "
                      "DO UPDATE "
                      "SET n = verifications.n + 1, cpu_us = verifications.cpu_us + excluded.cpu_us"));
    return r.status() == PGRES_COMMAND_OK || Failed(r, error);
  }

  bool VerificationTotals(std::vector<VerificationTotal>* totals, Error* error) override {
    totals->clear();
    Result r(Params().Run(conn_, "SELECT outcome, n, cpu_us FROM verifications ORDER BY outcome"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    for (int i = 0; i < r.rows(); ++i) totals->push_back(VerificationTotal{r.Text(i, 0), r.Int(i, 1), r.Int(i, 2)});
    return true;
  }

  // A plain BEGIN is enough here: PostgreSQL locks rows as they are written, not the whole
  // database.
  bool Begin(Error* error) override { return Exec("BEGIN", error); }

  // The triggers count up from 0, so -1, for a missing row, cannot be mistaken for a version they
  // gave.
  bool BoardVersion(long long* version, Error* error) override {
    Result r(Params().Run(conn_, "SELECT n FROM board_version WHERE id = 1"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    *version = r.rows() == 1 ? r.Int(0, 0) : -1;
    return true;
  }

  bool Query(const std::string& sql, const std::vector<std::string>& params,
             std::vector<std::vector<std::string>>* rows, long long* changed, Error* error) override {
    Params p;
    for (const std::string& v : params) p.Add(v);
    Result r(p.Run(conn_, sql));
    // A SELECT or a RETURNING ends with tuples, other statements with a plain OK; both are
    // success. On failure the caller's rows are left as they were.
    if (r.status() != PGRES_TUPLES_OK && r.status() != PGRES_COMMAND_OK) return Failed(r, error);
    rows->clear();
    for (int i = 0; i < r.rows(); ++i) {
      std::vector<std::string> row;
      for (int c = 0; c < PQnfields(r.get()); ++c) row.push_back(r.Text(i, c));
      rows->push_back(std::move(row));
    }
    // Empty for statements that count no rows, such as COMMIT; std::stoll would throw on that, so
    // it becomes 0.
    const char* tuples = PQcmdTuples(r.get());
    *changed = tuples && *tuples ? std::stoll(tuples) : 0;
    return true;
  }

 private:
  // Must run inside AddRun's transaction. The order is lock, digest, quota, write: a recording
  // sent before is thus answered with kTaken even when the player's quota is full.
  Added AddRunInside(long long player, const std::string& recording, const std::string& digest, long long now,
                     long long quota, long long* id, Error* error) {
    // The player's row is locked while their waiting runs are counted, so
    // that two of their uploads at once cannot both pass the quota.
    Result lock(Params().Add(player).Run(conn_, "SELECT id FROM players WHERE id = $1 FOR UPDATE"));
    // The comma drops the bool from Failed, called here for the reason it stores, and returns
    // kFailed.
    if (lock.status() != PGRES_TUPLES_OK) return Failed(lock, error), Added::kFailed;
    Result d(Params().Add(digest).Run(conn_, "SELECT id, player_id, status FROM runs WHERE digest = $1"));
    if (d.status() != PGRES_TUPLES_OK) return Failed(d, error), Added::kFailed;
    bool again = d.rows() == 1;
    // The one repeat let through is the player's own run with status "unverified". The same
    // recording from another player, or one of their own that is queued, verified or refused, is
    // taken.
    if (again && (d.Int(0, 1) != player || d.Text(0, 2) != "unverified")) return Added::kTaken;
    // sum over no rows is NULL, which Int could not read; coalesce makes it 0. A run being sent
    // again is "unverified", so it is not yet in these figures and is not counted twice below.
    Result q(Params().Add(player).Run(
        conn_, "SELECT count(*), coalesce(sum(size), 0) FROM runs WHERE player_id = $1 AND status = 'queued'"));
    if (q.status() != PGRES_TUPLES_OK) return Failed(q, error), Added::kFailed;
    // The new run is counted in: with quota 3, two waiting runs let it pass (3 > 3 is false) and
    // three do not (4 > 3). The bytes work alike, and exactly kMaxWaitingBytes still passes.
    if (q.Int(0, 0) + 1 > quota ||
        q.Int(0, 1) + static_cast<long long>(recording.size()) > kMaxWaitingBytes) {
      return Added::kQuota;
    }
    if (again) {
      *id = d.Int(0, 0);
      // The run keeps its number, date and recording. tries goes back to 0, or the next failure
      // would count on from the old ones and could end it at once.
      Result u(Params().Add(*id).Run(conn_,
                                     "UPDATE runs SET status = 'queued', reason = '', tries = 0, lease_owner = NULL, "
                                     "lease_until = 0 WHERE id = $1"));
      if (u.status() == PGRES_COMMAND_OK) return Added::kAdded;
      Failed(u, error);
      return Added::kFailed;
    }
    // The size is stored beside the recording so that the quota can add up sizes without reading
    // the recordings.
    Result r(Params()
                 .Add(player)
                 .Add(digest)
                 .AddBinary(recording)
                 .Add(now)
                 .Add(static_cast<long long>(recording.size()))
                 .Run(conn_,
                      "INSERT INTO runs(player_id, digest, recording, submitted, size) VALUES ($1, $2, $3, $4, $5) "
                      "RETURNING id"));
    if (r.status() == PGRES_TUPLES_OK && r.rows() == 1) {
      *id = r.Int(0, 0);
      return Added::kAdded;
    }
    // The lock covers this player's row alone, so another player may insert the same digest after
    // the lookup above. The unique digest then stops this insert.
    if (r.State() == "23505") return Added::kTaken;
    Failed(r, error);
    return Added::kFailed;
  }

  // The verified runs sharing fingerprints with run id.
  bool Matches(long long id, const Verdict& verdict, std::vector<PrintMatch>* matches, Error* error) {
    matches->clear();
    if (verdict.fingerprints.empty()) return true;
    // The fingerprints go as one array parameter, so the statement is the same for any number of
    // them. (hash, run_id) is unique, so count(*) is the number of different fingerprints shared:
    // 5, 8, 9 against a run holding 8, 9, 12 gives 2.
    Result r(Params()
                 .Add(PrintList(verdict.fingerprints, '{', '}'))
                 .Add(id)
                 .Run(conn_,
                      "SELECT f.run_id, f.player_id, players.name, count(*) FROM fingerprints f "
                      "JOIN runs ON runs.id = f.run_id JOIN players ON players.id = f.player_id "
                      "WHERE f.hash = ANY($1::bigint[]) AND runs.status = 'verified' AND f.run_id <> $2 "
                      "GROUP BY f.run_id, f.player_id, players.name"));
    if (r.status() != PGRES_TUPLES_OK) return Failed(r, error);
    for (int i = 0; i < r.rows(); ++i) {
      matches->push_back(PrintMatch{r.Int(i, 0), r.Int(i, 1), r.Text(i, 2), r.Int(i, 3)});
    }
    return true;
  }

  // A run taken back as a copy of `original`: refused, its games and
  // fingerprints gone, its player's best found again without it.
  bool TakeBack(const PrintMatch& copy, long long original, const std::string& original_name, Error* error) {
    // Runs inside Finish's transaction. The games must be gone before the best is made again at
    // the end, or the refused run could still supply it.
    Result u(Params()
                 .Add("a copy of run " + std::to_string(original) + ", sent before by " + original_name +
                      ": the two share at least 20 s of the same play")
                 .Add(copy.run)
                 .Run(conn_, "UPDATE runs SET status = 'refused', reason = $1 WHERE id = $2"));
    if (u.status() != PGRES_COMMAND_OK) return Failed(u, error);
    for (const char* sql : {"DELETE FROM games WHERE run_id = $1", "DELETE FROM fingerprints WHERE run_id = $1"}) {
      Result d(Params().Add(copy.run).Run(conn_, sql));
      if (d.status() != PGRES_COMMAND_OK) return Failed(d, error);
    }
    // Clears the player's best on both boards, not just the copy's, so the statement after it
    // starts from nothing for this player.
    Result b(Params().Add(copy.player).Run(conn_, "DELETE FROM best WHERE player_id = $1"));
    if (b.status() != PGRES_COMMAND_OK) return Failed(b, error);
    Result again(Params().Add(copy.player).Run(conn_, kRemakeBest));
    return again.status() == PGRES_COMMAND_OK || Failed(again, error);
  }

  // The return value is false for database failures alone; a run that is no longer this owner's
  // leaves early with true and *committed still false, and Finish rolls back. The advisory lock is
  // held until the transaction ends.
  bool FinishInside(long long id, const std::string& owner, Verdict* verdict, long long now, bool* committed,
                    Error* error) {
    // The copy rule looks at the verified runs: one finish at a time, so
    // that two copies finishing at once cannot both pass it.
    if (!Exec("SELECT pg_advisory_xact_lock(7023402)", error)) return false;
    Result h(Params().Add(id).Add(owner).Run(
        conn_,
        "SELECT runs.player_id, players.name FROM runs JOIN players ON players.id = runs.player_id "
        "WHERE runs.id = $1 AND runs.lease_owner = $2 AND runs.status = 'queued'"));
    if (h.status() != PGRES_TUPLES_OK) return Failed(h, error);
    if (h.rows() != 1) return true;  // no longer this owner's
    long long player = h.Int(0, 0);
    std::string name = h.Text(0, 1);
    std::vector<PrintMatch> matches;
    // This comes before anything is written, since the rule may turn a verified verdict into a
    // refused one, and the status, games, fingerprints and best below all follow the verdict.
    if (!Matches(id, *verdict, &matches, error)) return false;
    std::vector<PrintMatch> copies = ApplyCopyRule(id, player, matches, verdict);

    Result u(Params()
                 .Add(std::string(verdict->verified ? "verified" : "refused"))
                 .Add(verdict->reason)
                 .Add(now)
                 .Add(id)
                 .Add(owner)
                 .Add(verdict->board)
                 .Run(conn_,
                      "UPDATE runs SET status = $1, reason = $2, verifications = verifications + 1, lease_owner = "
                      "NULL, lease_until = 0, verified = $3, board = $6 WHERE id = $4 AND lease_owner = $5 AND "
                      "status = 'queued'"));
    if (u.status() != PGRES_COMMAND_OK) return Failed(u, error);
    // Asked a second time because Claim does not take the advisory lock: if the lease has run out,
    // another worker may have claimed the run since the first look. From here on the changed row
    // is locked by this transaction.
    if (std::string(PQcmdTuples(u.get())) != "1") return true;  // no longer this owner's
    for (size_t i = 0; i < verdict->games.size(); ++i) {
      const BoardGame& g = verdict->games[i];
      // n is the game's place in the run, from 0; GetRun sorts by it to give the games back in
      // this order.
      Result s(Params()
                   .Add(id)
                   .Add(static_cast<long long>(i))
                   .Add(g.score)
                   .Add(static_cast<long long>(g.world))
                   .Add(g.ended)
                   .Add(g.first_pass)
                   .Add(g.last_pass)
                   .Run(conn_,
                        "INSERT INTO games(run_id, n, score, world, ended, first_pass, last_pass) VALUES ($1, $2, $3, "
                        "$4, $5, $6, $7)"));
      if (s.status() != PGRES_COMMAND_OK) return Failed(s, error);
    }
    // A refused run leaves no fingerprints, so later runs are not compared with it. unnest makes
    // one row of each array element, and ON CONFLICT passes over a hash that occurs twice in the
    // run.
    if (verdict->verified && !verdict->fingerprints.empty()) {
      Result f(Params()
                   .Add(PrintList(verdict->fingerprints, '{', '}'))
                   .Add(id)
                   .Add(player)
                   .Run(conn_,
                        "INSERT INTO fingerprints(hash, run_id, player_id) SELECT unnest($1::bigint[]), $2, $3 ON "
                        "CONFLICT DO "
                        "NOTHING"));
      if (f.status() != PGRES_COMMAND_OK) return Failed(f, error);
    }
    const BoardGame* best = BestGame(*verdict);
    if (best) {
      // Player, board and date are read from the run's row, so the UPDATE that sets its board must
      // come first. A hidden run selects no row and changes no best. Against a stored 900 from run
      // 12, a 900 in run 10 replaces it and a 900 in run 15 does not. The date is when the run was
      // sent, not when it was verified.
      Result s(Params()
                   .Add(best->score)
                   .Add(static_cast<long long>(best->world))
                   .Add(best->first_pass)
                   .Add(best->last_pass)
                   .Add(id)
                   .Run(conn_,
                        "INSERT INTO best(player_id, board, score, world, run_id, first_pass, last_pass, date) "
                        "SELECT player_id, board, $1, $2, id, $3, $4, submitted FROM runs WHERE id = $5 AND hidden = 0 "
                        "ON CONFLICT(player_id, board) DO UPDATE SET score = excluded.score, world = excluded.world, "
                        "run_id = excluded.run_id, first_pass = excluded.first_pass, last_pass = excluded.last_pass, "
                        "date = excluded.date WHERE excluded.score > best.score OR (excluded.score = best.score AND "
                        "excluded.run_id < best.run_id)"));
      if (s.status() != PGRES_COMMAND_OK) return Failed(s, error);
    }
    // In the same transaction as the new verdict: if one copy cannot be taken back, the verdict is
    // undone with it.
    for (const PrintMatch& copy : copies) {
      if (!TakeBack(copy, id, name, error)) return false;
    }
    *committed = true;
    return true;
  }

  // PQexec, unlike PQexecParams, takes several statements in one text, which kSchema needs; it
  // stops at the first that fails. Tuples count as success because the advisory locks are taken
  // with a SELECT.
  bool Exec(const char* sql, Error* error) {
    Result r(PQexec(conn_, sql));
    if (r.status() == PGRES_COMMAND_OK || r.status() == PGRES_TUPLES_OK) return true;
    return Failed(r, error);
  }
  bool Failed(const Result& r, Error* error) {
    const char* message = PQresultErrorMessage(r.get());
    // A null result, as when the statement could not be sent, has no message of its own; the
    // connection then holds it.
    if (!message || !*message) message = PQerrorMessage(conn_);
    // Copied before PQreset below, which may overwrite the connection's message.
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A lost connection is connected again here, at most once every
    // kConnectTimeout seconds: while the server is away, the statements in
    // between fail at once instead of each waiting for it.
    if (PQstatus(conn_) == CONNECTION_BAD && Seconds() >= next_reset_) {
      // The failed statement is not sent again: its caller gets the error, and a later call uses
      // the new connection. A transaction that was open is gone with the old one.
      PQreset(conn_);
      // Counted from the end of the attempt: one that fails at second 100 allows the next from
      // 105.
      if (PQstatus(conn_) == CONNECTION_BAD) next_reset_ = Seconds() + std::stod(kConnectTimeout);
    }
    return Fail(error, "database: %s", text.c_str());
  }

  static double Seconds() {
    timespec t;
    // The monotonic clock does not jump when the system time is set, which could otherwise hold
    // back a reconnect for long.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  PGconn* conn_;
  double next_reset_ = 0;  // when a lost connection may be tried again
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, Error* error) {
  // The address is read in place of dbname, so what it says comes after,
  // and over, the timeout given here.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {kConnectTimeout, url.c_str(), nullptr};
  // The last argument, 1, lets libpq read a whole address given as dbname.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish. A failed connection
    // still has to be finished, or its memory leaks.
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    Fail(error, "cannot connect to the database: %s", text.c_str());
    PQfinish(conn);
    return nullptr;
  }
  // Quiet notices ("relation already exists, skipping").
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // The store owns the connection from here and closes it in its destructor. The tables are not
  // made yet: that is Prepare's work.
  return std::make_unique<PostgresStore>(conn);
}
