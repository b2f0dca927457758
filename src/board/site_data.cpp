#include "board/site_data.h"

#include <charconv>

namespace {

// A run's date.
constexpr const char* kRunDate = "SELECT submitted FROM runs WHERE id = CAST($1 AS BIGINT)";
// Each game of a verified run: the other players whose best is ahead of it
// (more, or as much in an earlier run), in the games' order.
constexpr const char* kGameRanks =
    "SELECT (SELECT COUNT(*) FROM best b WHERE b.board = r.board AND b.player_id <> r.player_id AND "
    "(b.score > g.score OR (b.score = g.score AND b.run_id < g.run_id))) "
    "FROM games g JOIN runs r ON r.id = g.run_id WHERE g.run_id = CAST($1 AS BIGINT) ORDER BY g.n";
// The player, their best on the played board and the players ahead of it
// there (the board's order: score, then the earlier run, then the earlier
// game).
constexpr const char* kPlayer =
    "SELECT p.name, b.score, b.world, b.run_id, b.first_pass, b.last_pass, b.date, "
    "(SELECT COUNT(*) FROM best o WHERE o.board = b.board AND (o.score > b.score OR (o.score = b.score AND "
    "(o.run_id < b.run_id OR (o.run_id = b.run_id AND o.first_pass < b.first_pass))))) "
    "FROM players p LEFT JOIN best b ON b.player_id = p.id AND b.board = 'played' "
    "WHERE lower(p.name) = lower(CAST($1 AS TEXT))";
// Their verified games on either board, best first, with the board.
constexpr const char* kPlayerGames =
    "SELECT g.run_id, g.score, g.world, g.ended, g.first_pass, g.last_pass, r.submitted, r.board "
    "FROM games g JOIN runs r ON r.id = g.run_id JOIN players p ON p.id = r.player_id "
    "WHERE lower(p.name) = lower(CAST($1 AS TEXT)) AND r.status = 'verified' AND r.hidden = 0 "
    "ORDER BY g.score DESC, g.run_id, g.n LIMIT CAST($2 AS BIGINT)";

long long Number(const std::string& text) {
  long long v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

bool ReadRunView(Store* store, long long id, RunView* view, bool* found, Error* error) {
  *view = RunView{};
  if (!store->GetRun(id, &view->run, found, error)) return false;
  if (!*found) return true;
  std::vector<std::vector<std::string>> rows;
  long long changed = 0;
  std::string key = std::to_string(id);
  if (!store->Query(kRunDate, {key}, &rows, &changed, error)) return false;
  if (!rows.empty() && !rows[0].empty()) view->submitted = Number(rows[0][0]);
  if (view->run.status == "verified" && !view->run.hidden) {
    if (!store->Query(kGameRanks, {key}, &rows, &changed, error)) return false;
    for (const auto& row : rows) view->ranks.push_back(row.empty() ? 0 : Number(row[0]) + 1);
  }
  return true;
}

bool ReadPlayerView(Store* store, const std::string& name, PlayerView* view, bool* found, Error* error) {
  *view = PlayerView{};
  std::vector<std::vector<std::string>> rows;
  long long changed = 0;
  if (!store->Query(kPlayer, {name}, &rows, &changed, error)) return false;
  *found = !rows.empty();
  if (!*found) return true;
  const std::vector<std::string>& p = rows[0];
  view->name = p[0];
  view->has_best = !p[1].empty();
  if (view->has_best) {
    view->best = BoardEntry{p[0],         Number(p[1]), static_cast<int>(Number(p[2])), Number(p[3]), Number(p[4]),
                            Number(p[5]), Number(p[6])};
    view->rank = Number(p[7]) + 1;
  }
  if (!store->Query(kPlayerGames, {name, std::to_string(PlayerView::kPlayerGames)}, &rows, &changed, error)) {
    return false;
  }
  for (const auto& r : rows) {
    PlayerView::Game g;
    g.run = Number(r[0]);
    g.game = BoardGame{Number(r[1]), static_cast<int>(Number(r[2])), r[3], Number(r[4]), Number(r[5])};
    g.submitted = Number(r[6]);
    g.tools = r[7] == kToolsBoard;
    view->games.push_back(std::move(g));
  }
  return true;
}
