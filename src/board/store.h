// Where the board keeps everything: SQLite in one file (one machine, nothing
// to set up) or a PostgreSQL database shared by several board processes.
// Every statement binds its values; no SQL is ever built from text that
// came from outside. A write that returns true is committed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/records.h"
#include "state/error.h"

// kQuota: the player already has as many runs, or bytes, waiting for
// verification as the board takes (limits.h).
enum class Added { kAdded, kTaken, kQuota, kFailed };

class Store {
 public:
  virtual ~Store() = default;

  // Creates the tables that are missing.
  virtual bool Prepare(Error* error) = 0;

  // A new player; kTaken when the name is in use (or, astronomically
  // unlikely, the token's hash).
  virtual Added AddPlayer(const std::string& name, const std::string& token_hash, Error* error) = 0;
  // The player whose token hashes to token_hash: its id, name and the hash
  // as stored (for the caller's constant-time comparison). found is false
  // when there is none.
  virtual bool PlayerByToken(const std::string& token_hash, long long* id, std::string* name, std::string* stored,
                             bool* found, Error* error) = 0;

  // A run, queued for verification; kTaken when a run with the same digest
  // was submitted before, except by the same player when that run could not
  // be verified (Retry): that run is then queued again, and *id is its
  // number. kQuota when the player's waiting runs would pass quota (runs)
  // or kMaxWaitingBytes. *id is the new run's number.
  virtual Added AddRun(long long player, const std::string& recording, const std::string& digest, long long now,
                       long long quota, long long* id, Error* error) = 0;
  virtual bool GetRun(long long id, RunRecord* run, bool* found, Error* error) = 0;
  virtual bool GetRecording(long long id, std::string* recording, bool* found, Error* error) = 0;
  // Each player's best verified game on a board (kPlayedBoard or
  // kToolsBoard, records.h), best first, ties to the earlier run (then the
  // earlier game in it).
  virtual bool Board(const std::string& board, long long limit, long long offset, std::vector<BoardEntry>* entries,
                     Error* error) = 0;

  // ---- the verification queue
  // Claims a queued run whose lease is free or has run out, for owner, until
  // now + lease seconds: the oldest run of the player served least recently
  // (round robin by player), who is then the one served last. *got is false
  // when there is none.
  virtual bool Claim(const std::string& owner, long long now, long long lease, Job* job, bool* got, Error* error) = 0;
  // Extends the lease while the verification runs; *held is false when the
  // run is no longer this owner's.
  virtual bool Renew(long long id, const std::string& owner, long long now, long long lease, bool* held,
                     Error* error) = 0;
  // Stores the verdict, its board, its games, its fingerprints and the
  // players' best games (on the run's board), in one transaction, only if owner still holds the run and it is
  // still queued: *committed tells. A run is thus verified exactly once.
  // The copy rule is kept here, against the runs verified before, under the
  // same lock: a verified run sharing a fingerprint with a verified run of
  // another player sent before it is refused as a copy of that run (the
  // verdict is changed to say so); one whose every fingerprint is in an
  // earlier run of the same player is refused as sent before; and verified
  // runs of other players sent after it that share a fingerprint with it
  // (copies verified first) are refused as its copies, their games and
  // bests taken back.
  virtual bool Finish(long long id, const std::string& owner, Verdict* verdict, long long now, bool* committed,
                      Error* error) = 0;
  // Gives a claimed run back to the queue at once (a worker asked to stop).
  virtual bool Release(long long id, const std::string& owner, Error* error) = 0;
  // Gives a claimed run back to be tried again after delay * tries seconds,
  // the machine having failed its verification; after kMaxTries its status
  // is "unverified", with reason, and it can be sent again. *gave_up tells.
  virtual bool Retry(long long id, const std::string& owner, const std::string& reason, long long now, long long delay,
                     int tries, bool* gave_up, Error* error) = 0;

  // ---- for the operator
  // How many runs there are by status ("queued", "verified", "refused", ...),
  // for /healthz and /metrics; reaching the database at all is the check.
  virtual bool CountRuns(std::vector<std::pair<std::string, long long>>* counts, Error* error) = 0;
  // A verification done by a worker: its outcome (VerificationTotal) and
  // the CPU time (user and system) its child used, added to the totals in
  // the database, so that every board sharing it counts them all.
  virtual bool CountVerification(const std::string& outcome, long long cpu_microseconds, Error* error) = 0;
  virtual bool VerificationTotals(std::vector<VerificationTotal>* totals, Error* error) = 0;
  // Starts a transaction that writes (SQLite: BEGIN IMMEDIATE); Query("COMMIT")
  // or Query("ROLLBACK") ends it.
  virtual bool Begin(Error* error) = 0;
  // One of the operator's statements (board/admin.cpp): constant SQL that
  // both databases take, its parameters $1, $2... bound as text and first
  // named in that order. The rows come as text (NULL as ""); *changed is how
  // many rows it wrote.
  virtual bool Query(const std::string& sql, const std::vector<std::string>& params,
                     std::vector<std::vector<std::string>>* rows, long long* changed, Error* error) = 0;
  // The board's version: a number that changes whenever what the board
  // shows changes (a best game, a player's name), raised by the database's
  // own triggers, whoever writes (board/cache.h).
  virtual bool BoardVersion(long long* version, Error* error) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). The SQLite
// file's folder is made when missing.
std::unique_ptr<Store> OpenStore(const std::string& url, Error* error);
// The SQLite file used when no --database is given:
// $XDG_DATA_HOME/korvozap-board/board.db (~/.local/share when unset or not
// absolute; HOME from the password database when unset); "" when none.
std::string DefaultDatabase();
