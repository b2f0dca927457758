// What the two stores share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/records.h"
#include "board/store.h"

// The game of a verified run that counts for the board: the highest score,
// ties to the earlier game; null when the run holds none.
inline const BoardGame* BestGame(const Verdict& verdict) {
  const BoardGame* best = nullptr;
  if (!verdict.verified) return nullptr;
  for (const BoardGame& g : verdict.games) {
    if (!best || g.score > best->score) best = &g;
  }
  return best;
}

// A player's best game on a board replaced by a run's best when it scores
// more, or the same in an earlier run (runs are verified in any order); the
// run's board is already stored. Parameters: score, world, first pass, last
// pass, run.
constexpr const char* kUpsertBestSqlite =
    "INSERT INTO best(player_id, board, score, world, run_id, first_pass, last_pass, date) "
    "SELECT player_id, board, ?1, ?2, id, ?3, ?4, submitted FROM runs WHERE id = ?5 AND hidden = 0 "
    "ON CONFLICT(player_id, board) DO UPDATE SET score = excluded.score, world = excluded.world, "
    "run_id = excluded.run_id, first_pass = excluded.first_pass, last_pass = excluded.last_pass, date = excluded.date "
    "WHERE excluded.score > best.score OR (excluded.score = best.score AND excluded.run_id < best.run_id)";

// A player's best game on each board found again among their verified runs
// on the board (after a run of theirs was taken back as a copy, hidden, or
// queued to be verified again), once their rows of `best` are deleted: on
// each board the highest score, ties to the earlier run, then the earlier
// game. SQLite and PostgreSQL both take it. $1: the player.
constexpr const char* kRemakeBest =
    "INSERT INTO best(player_id, board, score, world, run_id, first_pass, last_pass, date) "
    "SELECT player_id, board, score, world, run_id, first_pass, last_pass, submitted FROM ("
    "SELECT runs.player_id, runs.board, games.score, games.world, games.run_id, games.first_pass, games.last_pass, "
    "runs.submitted, ROW_NUMBER() OVER (PARTITION BY runs.board ORDER BY games.score DESC, games.run_id, games.n) "
    "AS place FROM games JOIN runs ON runs.id = games.run_id "
    "WHERE runs.player_id = $1 AND runs.status = 'verified' AND runs.hidden = 0) AS ranked WHERE place = 1";

// A verified run of another player, or of the same, sharing fingerprints
// with the run being finished.
struct PrintMatch {
  long long run = 0;
  long long player = 0;
  std::string name;
  long long shared = 0;  // fingerprints in common
};

// The copy rule (Store::Finish) for run `id` of `player`, given the verified
// runs sharing its fingerprints: changes *verdict to a refusal when the run
// is a copy, and returns the runs to take back as copies of it.
inline std::vector<PrintMatch> ApplyCopyRule(long long id, long long player, const std::vector<PrintMatch>& matches,
                                             Verdict* verdict) {
  const PrintMatch* original = nullptr;
  const PrintMatch* own = nullptr;
  std::vector<PrintMatch> copies;
  for (const PrintMatch& m : matches) {
    if (m.player != player && m.run < id && (!original || m.run < original->run)) original = &m;
    if (m.player == player && m.run < id && m.shared == static_cast<long long>(verdict->fingerprints.size()) &&
        (!own || m.run < own->run)) {
      own = &m;
    }
    if (m.player != player && m.run > id) copies.push_back(m);
  }
  if (!original && !own) return copies;
  std::string reason =
      original ? "a copy of run " + std::to_string(original->run) + ", sent before by " + original->name +
                     ": the two share at least 20 s of the same play"
               : "already submitted as run " + std::to_string(own->run) + ": every game of it is in that run";
  *verdict = Verdict{};
  verdict->reason = reason;
  return {};
}

// The fingerprints as SQL takes them, each as a signed 64-bit number: a
// JSON array (SQLite's json_each) or an array literal (PostgreSQL's
// bigint[]). Either is bound as one parameter.
inline std::string PrintList(const std::vector<uint64_t>& prints, char open, char close) {
  std::string text(1, open);
  for (size_t i = 0; i < prints.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(static_cast<long long>(prints[i]));
  }
  return text + close;
}

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, Error* error);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, Error* error);
