// Opening the store a database address names (store.h), SQLite or PostgreSQL
// (store_sql.h); apart from store.h so that the two headers stay in order.
#include "board/store.h"

#include <cstdlib>

#include "board/store_sql.h"

std::string DefaultDatabase() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] == '/' ? home : ".") + "/.local/share";
  }
  return base + "/korvozap-board/board.db";
}

std::unique_ptr<Store> OpenStore(const std::string& url, Error* error) {
  if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7), error);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return OpenPostgresStore(url, error);
  Fail(error, "unknown database '%.60s': give sqlite:PATH or postgresql://...", url.c_str());
  return nullptr;
}
