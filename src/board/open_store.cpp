// Opening the store a database address names (store.h), SQLite or PostgreSQL
// (store_sql.h); apart from store.h so that the two headers stay in order.
#include "board/store.h"
#include "board/store_sql.h"
#include "harness/hall_of_fame.h"

std::string DefaultDatabase() {
  // Beside the game's own data folder, found by the game's rule
  // ($XDG_DATA_HOME/korvozap, else ~/.local/share/korvozap): korvozap-board/.
  std::string game = DataHomePath();
  return game.empty() ? "" : game + "-board/board.db";
}

std::unique_ptr<Store> OpenStore(const std::string& url, Error* error) {
  if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7), error);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgresStore(url, error);
  Fail(error, "unknown database '%.60s': give sqlite:PATH or postgresql://...", url.c_str());
  return nullptr;
}
