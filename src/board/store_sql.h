// What the two stores share.
#pragma once

#include <memory>
#include <string>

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

// A player's best game replaced by a run's best when it scores more, or the
// same in an earlier run (runs are verified in any order). Parameters: score,
// world, first pass, last pass, run.
constexpr const char* kUpsertBestSqlite =
    "INSERT INTO best(player_id, score, world, run_id, first_pass, last_pass, date) "
    "SELECT player_id, ?1, ?2, id, ?3, ?4, submitted FROM runs WHERE id = ?5 AND hidden = 0 "
    "ON CONFLICT(player_id) DO UPDATE SET score = excluded.score, world = excluded.world, run_id = excluded.run_id, "
    "first_pass = excluded.first_pass, last_pass = excluded.last_pass, date = excluded.date "
    "WHERE excluded.score > best.score OR (excluded.score = best.score AND excluded.run_id < best.run_id)";

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, Error* error);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, Error* error);
