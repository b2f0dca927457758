/*
 * Turns the operator's arguments into one command on a board's database and returns 0, 1 or 2 as
 * its outcome. The command line is checked before a store is opened, so a mistyped command touches
 * no data. Backup and restore then work on SQLite files directly, while the other commands go
 * through one Admin object that owns the store. Its methods share the last error and the last
 * count of changed rows, both handed to the store again at each query. Changes run inside a
 * transaction, and reverifying only puts runs back in the queue, then polls until other processes
 * have dealt with them.
 */
#include "board/admin.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "board/store.h"
#include "board/store_sql.h"
#include "board/tokens.h"
#include "harness/input_script.h"
#include "state/player_name.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const char* const kUsage =
    "Usage: korvozap-board admin [--database URL] COMMAND [ARGUMENT]...\n"
    "The operator's commands, on the database of a board that may be running.\n"
    "  players                      every player: id, name, created, runs, best score on the played board and\n"
    "                               on the tools board\n"
    "  runs [--player NAME]         every run (or a player's): id, player, status, board, hidden, submitted,\n"
    "                               score, reason\n"
    "  show-player NAME             a player and their runs\n"
    "  show-run ID                  a run: status, board, reason, games, the build that recorded it\n"
    "  hide ID, unhide ID           take a run off the board (it is kept, and its page says so), or put it back\n"
    "  remove-player NAME           forget a player and all their runs\n"
    "  rename-player NAME NEW       give a player another name\n"
    "  new-token NAME               revoke a player's token and print a new one (shown this once)\n"
    "  reverify --all | --player NAME | --build ID [--wait S]\n"
    "                               verify runs again (the board's workers do it) and report the verdicts that\n"
    "                               change; waits up to S seconds (default 600; 0: do not wait)\n"
    "  backup FILE                  a consistent copy of a SQLite database, made while the board runs\n"
    "                               (PostgreSQL: pg_dump)\n"
    "  restore FILE                 put a backup in place of the SQLite database, while the board runs\n";

// ---- the statements: constant SQL that SQLite and PostgreSQL both take ----------

constexpr const char* kPlayers =
    "SELECT p.id, p.name, p.created, (SELECT COUNT(*) FROM runs r WHERE r.player_id = p.id), "
    "COALESCE((SELECT CAST(b.score AS TEXT) FROM best b WHERE b.player_id = p.id AND b.board = 'played'), '-'), "
    "COALESCE((SELECT CAST(b.score AS TEXT) FROM best b WHERE b.player_id = p.id AND b.board = 'tools'), '-') "
    "FROM players p WHERE CAST($1 AS TEXT) = '' OR p.name = $1 ORDER BY p.id";
// An empty $1 switches the name filter off, so one statement serves both the full list and one
// player's. The score is cast to text because COALESCE falls back to '-' for a run without games.
// The board is shown only for verified runs.
constexpr const char* kRuns =
    "SELECT r.id, p.name, r.status, CASE WHEN r.status = 'verified' THEN r.board ELSE '-' END, r.hidden, "
    "r.submitted, "
    "COALESCE((SELECT CAST(MAX(g.score) AS TEXT) FROM games g WHERE g.run_id = r.id), '-'), r.reason "
    "FROM runs r JOIN players p ON p.id = r.player_id WHERE CAST($1 AS TEXT) = '' OR p.name = $1 ORDER BY r.id";
// Returning no row is how callers learn that the run does not exist.
constexpr const char* kPlayerOfRun = "SELECT player_id FROM runs WHERE id = $1";
constexpr const char* kPlayerId = "SELECT id FROM players WHERE name = $1";
constexpr const char* kSetHidden = "UPDATE runs SET hidden = $1 WHERE id = $2";
// A player's best games made again from their verified runs on the board
// (kRemakeBest, store_sql.h): one on each board.
constexpr const char* kDropBest = "DELETE FROM best WHERE player_id = $1";
// Games reach their player only through runs, so this must execute before kDropRunsOfPlayer;
// afterwards the subquery would find nothing and the games would stay behind.
constexpr const char* kDropGamesOfPlayer =
    "DELETE FROM games WHERE run_id IN (SELECT id FROM runs WHERE player_id = $1)";
// Matches by player and by run, so a row tied to one of the player's runs goes even if its own
// player_id differs. It too needs the runs still present.
constexpr const char* kDropPrintsOfPlayer =
    "DELETE FROM fingerprints WHERE player_id = $1 OR run_id IN (SELECT id FROM runs WHERE player_id = $1)";
constexpr const char* kDropRunsOfPlayer = "DELETE FROM runs WHERE player_id = $1";
constexpr const char* kDropPlayer = "DELETE FROM players WHERE id = $1";
// COUNT gives one row even when nobody has the name, so the caller can read the first cell without
// checking for an empty result.
constexpr const char* kNameTaken = "SELECT COUNT(*) FROM players WHERE name = $1";
// The new name is $1 and the old one $2, the reverse of the order on the command line.
constexpr const char* kRename = "UPDATE players SET name = $1 WHERE name = $2";
constexpr const char* kSetToken = "UPDATE players SET token_hash = $1 WHERE name = $2";
// Runs already queued are left out: they have no finished verdict to compare with later.
constexpr const char* kDone =
    "SELECT r.id FROM runs r JOIN players p ON p.id = r.player_id "
    "WHERE (CAST($1 AS TEXT) = '' OR p.name = $1) AND r.status <> 'queued' ORDER BY r.id";
// Clearing the lease and the tries makes the run look freshly submitted. The status is tested
// again because the run may have been queued by someone else since it was listed; then nothing is
// reset.
constexpr const char* kRequeue =
    "UPDATE runs SET status = 'queued', reason = '', tries = 0, lease_owner = NULL, lease_until = 0 "
    "WHERE id = $1 AND status <> 'queued'";
constexpr const char* kDropGamesOfRun = "DELETE FROM games WHERE run_id = $1";
// A run verified again has its fingerprints made again.
constexpr const char* kDropPrintsOfRun = "DELETE FROM fingerprints WHERE run_id = $1";

// For mistakes in the command line: prints the message with a pointer to --help and gives exit
// status 2, so callers can simply return its result.
int Bad(const std::string& message) {
  std::fprintf(stderr, "korvozap-board: admin: %s\n(korvozap-board admin --help lists the commands)\n",
               message.c_str());
  return 2;
}

// Text from outside, cut short for a message.
std::string Short(const std::string& text) { return text.substr(0, 60); }

int Failed(const Error& error) {
  std::fprintf(stderr, "korvozap-board: admin: %s\n", error.text);
  return 1;
}

// The hint is built by adding an s to the noun: "run" points to the command runs, and anything
// else to players. The result 1 also tells Change that the message is already printed.
int Missing(const char* what, const std::string& name) {
  std::fprintf(stderr, "korvozap-board: admin: no %s '%.60s' (see korvozap-board admin %ss)\n", what, name.c_str(),
               std::strcmp(what, "run") == 0 ? "run" : "player");
  return 1;
}

bool RunId(const std::string& text, long long* id) {
  // Fifteen digits reach at most 999999999999999, which fits a long long, so the conversion below
  // cannot overflow. Signs and spaces are refused by the loop.
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *id = std::atoll(text.c_str());
  // Refuses "0" and "000" as well, which is why --wait treats "0" apart.
  return *id > 0;
}

// Takes seconds since the epoch as text and writes them in UTC: "0" becomes 1970-01-01T00:00:00Z.
std::string Date(const std::string& seconds) {
  time_t t = static_cast<time_t>(std::atoll(seconds.c_str()));
  tm utc;
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Text shown on one line of a table: tabs and line ends replaced.
std::string Cell(std::string text) {
  // Without this a reason holding a tab or a line end would shift the columns or split the row for
  // whoever parses the table.
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Holds the store and runs each command as a method that returns the exit status. Inside a change,
// the bodies return -1 for a database fault instead, leaving the message to Change.
class Admin {
 public:
  explicit Admin(std::unique_ptr<Store> store) : store_(std::move(store)) {}

  // Callers that need no rows leave the last argument out. Since changed_ and error_ are passed to
  // the store on each call, a count wanted later must be copied before the next query.
  bool Query(const char* sql, const std::vector<std::string>& params, Rows* rows = nullptr) {
    Rows unused;
    return store_->Query(sql, params, rows ? rows : &unused, &changed_, &error_);
  }
  // A change in one transaction: body returns false to give up (the reason
  // already said); a fault of the database rolls it back.
  template <typename Body>
  int Change(Body body) {
    // The body's result picks the ending: 0 commits, -1 rolls back and prints error_, and another
    // value rolls back and is returned as it is, its message already printed. So a body must
    // return -1 only after a failed query has filled error_.
    if (!store_->Begin(&error_)) return Failed(error_);
    int status = body();
    if (status != 0) {
      // The rollback gets its own error and count so that it cannot overwrite error_, which is
      // printed just after.
      Error ignored;
      Rows unused;
      long long n;
      store_->Query("ROLLBACK", {}, &unused, &n, &ignored);
      return status == -1 ? Failed(error_) : status;
    }
    if (!Query("COMMIT", {})) return Failed(error_);
    return 0;
  }
  // A player's best game made again (inside a change).
  bool RemakeBest(const std::string& player) { return Query(kDropBest, {player}) && Query(kRemakeBest, {player}); }

  // An empty name lists all players. Only a named player who is not found is an error; an empty
  // board prints the header alone.
  int Players(const std::string& name) {
    Rows rows;
    if (!Query(kPlayers, {name}, &rows)) return Failed(error_);
    if (!name.empty() && rows.empty()) return Missing("player", name);
    std::printf("id\tname\tcreated\truns\tbest\ttools best\n");
    for (const auto& r : rows) {
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", r[0].c_str(), r[1].c_str(), Date(r[2]).c_str(), r[3].c_str(),
                  r[4].c_str(), r[5].c_str());
    }
    return 0;
  }

  int Runs(const std::string& player) {
    Rows rows;
    // The name is looked up first so that a player without runs gets an empty table, while an
    // unknown name gets an error.
    if (!player.empty()) {
      if (!Query(kPlayerId, {player}, &rows)) return Failed(error_);
      if (rows.empty()) return Missing("player", player);
    }
    if (!Query(kRuns, {player}, &rows)) return Failed(error_);
    std::printf("id\tplayer\tstatus\tboard\thidden\tsubmitted\tscore\treason\n");
    for (const auto& r : rows) {
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str(),
                  r[4] == "0" ? "no" : "yes", Date(r[5]).c_str(), r[6].c_str(), Cell(r[7]).c_str());
    }
    return 0;
  }

  int ShowRun(long long id) {
    RunRecord run;
    bool found = false;
    std::string recording;
    if (!store_->GetRun(id, &run, &found, &error_)) return Failed(error_);
    if (!found) return Missing("run", std::to_string(id));
    if (!store_->GetRecording(id, &recording, &found, &error_)) return Failed(error_);
    InputScript script;
    Error ignored;
    // A recording that does not parse does not stop the command: the run is still shown, with "?"
    // for its recorder and 0 passes.
    bool parsed = ParseInputScript(recording, "recording", &script, &ignored);
    std::printf("run\t%lld\nplayer\t%s\nstatus\t%s\nboard\t%s\nhidden\t%s\nreason\t%s\nrecorded by\t%s\npasses\t%lld\n",
                run.id, run.player.c_str(), run.status.c_str(), run.status == "verified" ? run.board.c_str() : "-",
                run.hidden ? "yes (off the board)" : "no", Cell(run.reason).c_str(),
                parsed ? Cell(script.recorded_by).c_str() : "?", parsed ? script.total_passes : 0LL);
    // Games are numbered from 1 for the reader, though the vector counts from 0.
    for (size_t i = 0; i < run.games.size(); ++i) {
      const BoardGame& g = run.games[i];
      std::printf("game %zu\tscore %lld, world %d, %s, passes %lld to %lld\n", i + 1, g.score, g.world, g.ended.c_str(),
                  g.first_pass, g.last_pass);
    }
    return 0;
  }

  // Players goes first because it reports an unknown name itself; its status then ends the command
  // before the second table.
  int ShowPlayer(const std::string& name) {
    int status = Players(name);
    if (status != 0) return status;
    std::printf("\n");
    return Runs(name);
  }

  // Serves both hide and unhide. The flag and the player's best games change in one transaction,
  // so the ranking is never committed still counting a run just hidden, or lacking one just put
  // back. The player's id is fetched because the best games are kept per player.
  int Hide(long long id, bool hidden) {
    return Change([&] {
      Rows rows;
      if (!Query(kPlayerOfRun, {std::to_string(id)}, &rows)) return -1;
      if (rows.empty()) return Missing("run", std::to_string(id));
      if (!Query(kSetHidden, {hidden ? "1" : "0", std::to_string(id)}) || !RemakeBest(rows[0][0])) return -1;
      std::printf("run %lld %s\n", id, hidden ? "hidden: kept, off the board" : "back on the board");
      return 0;
    });
  }

  int RemovePlayer(const std::string& name) {
    return Change([&] {
      Rows rows;
      if (!Query(kPlayerId, {name}, &rows)) return -1;
      if (rows.empty()) return Missing("player", name);
      const std::string& id = rows[0][0];
      // Dependent rows go first: games and fingerprints are found through the runs, so the runs
      // are deleted last in this chain.
      if (!Query(kDropBest, {id}) || !Query(kDropGamesOfPlayer, {id}) || !Query(kDropPrintsOfPlayer, {id}) ||
          !Query(kDropRunsOfPlayer, {id})) {
        return -1;
      }
      // Still the count from kDropRunsOfPlayer, the last query of the chain; deleting the player
      // below would replace it.
      long long runs = changed_;
      if (!Query(kDropPlayer, {id})) return -1;
      std::printf("player %s removed with %lld runs\n", name.c_str(), runs);
      return 0;
    });
  }

  int Rename(const std::string& from, const std::string& to) {
    // Needs no database, so it is settled before a transaction is opened.
    if (!ValidPlayerName(to)) return Bad("'" + Short(to) + "' is not a name: " + kPlayerNameRule);
    return Change([&] {
      Rows rows;
      if (!Query(kNameTaken, {to}, &rows)) return -1;
      // Checked in the same transaction as the update. The count includes the player being
      // renamed, so giving a player their present name is answered as taken.
      if (rows[0][0] != "0") {
        std::fprintf(stderr, "korvozap-board: admin: the name %s is taken\n", to.c_str());
        return 1;
      }
      if (!Query(kRename, {to, from})) return -1;
      // No row changed means that nobody had the old name; the result of Missing then rolls the
      // change back.
      if (changed_ == 0) return Missing("player", from);
      std::printf("player %s is now %s\n", from.c_str(), to.c_str());
      return 0;
    });
  }

  int NewPlayerToken(const std::string& name) {
    std::string token;
    if (!NewToken(&token, &error_)) return Failed(error_);
    int status = Change([&] {
      // Only the hash is stored, so the token cannot be shown again from the database.
      if (!Query(kSetToken, {Sha256Hex(token), name})) return -1;
      return changed_ == 0 ? Missing("player", name) : 0;
    });
    // The token is printed only once the commit has succeeded, so a token the operator sees is one
    // the database holds.
    if (status != 0) return status;
    // The explanation goes to stderr and the bare token to stdout, so a script can capture the
    // token alone.
    std::fprintf(stderr, "korvozap-board: admin: %s's old token no longer works; the new one (shown only now):\n",
                 name.c_str());
    std::printf("%s\n", token.c_str());
    return 0;
  }

  // What a run's verdict is, as reported: the status and the best score.
  std::string Verdict(long long id) {
    RunRecord run;
    bool found = false;
    // A failed read and a run that is gone both give "?", which is compared like any other
    // verdict.
    if (!store_->GetRun(id, &run, &found, &error_) || !found) return "?";
    if (run.status != "verified") return run.status;
    // Starts below zero to tell a run without games from one that scored nothing: no games gives
    // "verified, no game", a best of 0 gives "verified, score 0".
    long long best = -1;
    for (const BoardGame& g : run.games) best = std::max(best, g.score);
    std::string board = run.board == kToolsBoard ? " (tools board)" : "";
    return (best < 0 ? "verified, no game" : "verified, score " + std::to_string(best)) + board;
  }

  int Reverify(const std::string& player, const std::string& build, bool all, long long wait) {
    // --all only confirms that the whole board is meant. It does not widen the other options: with
    // --all and --player together, the player still filters, and --player and --build narrow the
    // choice jointly.
    if (!all && player.empty() && build.empty()) return Bad("reverify needs --all, --player NAME or --build ID");
    if (!player.empty()) {
      Rows rows;
      if (!Query(kPlayerId, {player}, &rows)) return Failed(error_);
      if (rows.empty()) return Missing("player", player);
    }
    Rows rows;
    if (!Query(kDone, {player}, &rows)) return Failed(error_);
    std::vector<long long> runs;
    for (const auto& r : rows) {
      long long id = std::atoll(r[0].c_str());
      // The build is known only from inside the recording, so each candidate's recording is loaded
      // and parsed here. A recording that does not parse cannot match a build and is passed over.
      if (!build.empty()) {
        std::string recording;
        bool found = false;
        if (!store_->GetRecording(id, &recording, &found, &error_)) return Failed(error_);
        InputScript script;
        Error ignored;
        if (!ParseInputScript(recording, "recording", &script, &ignored)) continue;
        const std::string tag = "build " + build;
        const std::string& by = script.recorded_by;
        // Accepts the ID as the whole text or as its ending after "build ". For ID 12, "x build
        // 12" matches; for ID 2 it does not, since its last seven characters are "uild 12" and not
        // "build 2". The size test comes first because the unsigned subtraction would otherwise
        // wrap round.
        if (by != build && (by.size() < tag.size() || by.compare(by.size() - tag.size(), tag.size(), tag) != 0)) {
          continue;
        }
      }
      runs.push_back(id);
    }
    std::map<long long, std::string> before;
    for (long long id : runs) {
      // Must be read before the run is queued, as the change below wipes the status and the games
      // that the verdict is made of.
      before[id] = Verdict(id);
      // Each run has a transaction of its own, which keeps each one short on a board in use. If
      // one fails the command stops, and the runs before it stay queued.
      int status = Change([&] {
        Rows owner;
        if (!Query(kPlayerOfRun, {std::to_string(id)}, &owner)) return -1;
        if (owner.empty()) return 0;  // removed meanwhile
        // The best games are remade last, once this run is no longer verified and its games are
        // gone, so the ranking does not count it until it is verified again.
        if (!Query(kRequeue, {std::to_string(id)}) || !Query(kDropGamesOfRun, {std::to_string(id)}) ||
            !Query(kDropPrintsOfRun, {std::to_string(id)}) || !RemakeBest(owner[0][0])) {
          return -1;
        }
        return 0;
      });
      if (status != 0) return status;
    }
    std::printf("%zu runs queued to be verified again\n", runs.size());
    // With --wait 0 the command ends here and no verdicts are compared.
    if (wait <= 0 || runs.empty()) return 0;
    // Shows the line at once even when stdout is a pipe or a file, where it would otherwise sit in
    // the buffer during the wait.
    std::fflush(stdout);
    // The board's workers verify them; their verdicts are compared as they come.
    timespec start;
    // A monotonic clock keeps the wait right if the system time is set meanwhile.
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<long long> left = runs;
    long long changed = 0;
    for (;;) {
      std::vector<long long> still;
      for (long long id : left) {
        std::string now = Verdict(id);
        // A run leaves the list at the first status other than queued, and is printed only if its
        // verdict differs from the one noted before.
        if (now == "queued") {
          still.push_back(id);
        } else if (now != before[id]) {
          std::printf("run %lld: %s -> %s\n", id, before[id].c_str(), now.c_str());
          ++changed;
        }
      }
      left = still;
      timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      // Tested after a look at the runs, so they are checked at least once. Only whole seconds are
      // compared.
      if (left.empty() || t.tv_sec - start.tv_sec >= wait) break;
      usleep(200000);
    }
    std::printf("%zu verified again, %lld verdicts changed", runs.size() - left.size(), changed);
    if (!left.empty()) std::printf(", %zu still queued (is a board with workers running?)", left.size());
    std::printf("\n");
    // Runs still queued when the time is up give status 1, so a script can tell an incomplete
    // check from a finished one.
    return left.empty() ? 0 : 1;
  }

 private:
  std::unique_ptr<Store> store_;
  Error error_;
  long long changed_ = 0;
};

// ---- backup and restore: SQLite's online backup ---------------------------------------

// Copies the database from into to, a few pages at a time, letting the
// board write in between; the copy is of one moment.
bool Copy(sqlite3* from, sqlite3* to, std::string* why) {
  // SQLite reports a failed start on the destination connection, so the message is taken from
  // there and not from the source.
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) {
    *why = sqlite3_errmsg(to);
    return false;
  }
  int rc;
  // Each step copies up to 256 pages and returns SQLITE_OK while more remain, releasing its read
  // lock on the source in between. Busy and locked are not final: the same step is tried again
  // after 20 ms. Other results, SQLITE_DONE among them, end the loop.
  while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (rc != SQLITE_OK) usleep(20000);
  }
  // Needed after success and failure alike, as it frees the backup object. The outcome is judged
  // from rc, which the last step left.
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    *why = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

// Returns a connection the caller must close, or null with the reason in why. SQLite usually hands
// out a connection even when opening fails; it carries the message and has to be closed too.
sqlite3* OpenFile(const std::string& path, int flags, std::string* why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Statements on this connection wait up to ten seconds for another process's lock before they
  // give up.
  sqlite3_busy_timeout(db, 10000);
  return db;
}

bool SyncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Builds the copy under a temporary name and renames it at the end, so an interrupted backup
// leaves an earlier file of that name as it was.
int Backup(const std::string& database, const std::string& file) {
  std::string why;
  sqlite3* from = OpenFile(database, SQLITE_OPEN_READWRITE, &why);
  if (!from) {
    std::fprintf(stderr, "korvozap-board: admin: cannot open the database %s: %s\n", database.c_str(), why.c_str());
    return 1;
  }
  std::string partial = file + ".partial";
  // A leftover from an interrupted backup would otherwise be opened as an existing database. Its
  // absence is the normal case, so the result is ignored.
  unlink(partial.c_str());
  sqlite3* to = OpenFile(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why);
  bool ok = to && Copy(from, to, &why);
  // The copy stands alone: one file, no write-ahead log beside it.
  if (ok) ok = sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Closed before the sync and the rename, so that SQLite has finished with the file. Closing a
  // null connection, when opening failed, does nothing.
  sqlite3_close_v2(to);
  sqlite3_close_v2(from);
  // The data is synced before the rename: otherwise a crash could leave the final name on a file
  // whose contents never reached the disk.
  if (ok && (!SyncFile(partial) || rename(partial.c_str(), file.c_str()) != 0)) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    unlink(partial.c_str());
    std::fprintf(stderr, "korvozap-board: admin: cannot back %s up into %s: %s\n", database.c_str(), file.c_str(),
                 why.c_str());
    return 1;
  }
  std::printf("backed up into %s\n", file.c_str());
  return 0;
}

// Writes the backup into the existing database through SQLite instead of swapping the file, so
// boards that hold it open go on using the same file under SQLite's locks.
int Restore(const std::string& database, const std::string& file) {
  std::string why;
  if (access(file.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "korvozap-board: admin: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  sqlite3* from = OpenFile(file, SQLITE_OPEN_READONLY, &why);
  // It must be a board's database, whole.
  bool board = false;
  if (from) {
    sqlite3_stmt* s = nullptr;
    // Opening reads little or nothing of the file, so one that is no database shows itself only
    // here. The check must answer "ok" in its first row.
    if (sqlite3_prepare_v2(from, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* result = sqlite3_column_text(s, 0);
      board = result && std::strcmp(reinterpret_cast<const char*>(result), "ok") == 0;
    }
    sqlite3_finalize(s);
    // LIMIT 0 fetches no rows, but the statements still fail if a table or column is missing,
    // which tells a board's database from another sound SQLite file.
    board = board && sqlite3_exec(from,
                                  "SELECT id, name, token_hash FROM players LIMIT 0; SELECT id, status FROM "
                                  "runs LIMIT 0; SELECT player_id FROM best LIMIT 0",
                                  nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (!board) {
    sqlite3_close_v2(from);
    std::fprintf(stderr, "korvozap-board: admin: %s is not a whole board database (a file made by admin backup)\n",
                 file.c_str());
    return 1;
  }
  // Opened without the create flag: a restore goes only into a database that exists.
  sqlite3* to = OpenFile(database, SQLITE_OPEN_READWRITE, &why);
  bool ok = to && Copy(from, to, &why);
  sqlite3_close_v2(to);
  sqlite3_close_v2(from);
  if (!ok) {
    std::fprintf(stderr, "korvozap-board: admin: cannot restore %s into %s: %s\n", file.c_str(), database.c_str(),
                 why.c_str());
    return 1;
  }
  // The restored database may be of an older version, and its board version
  // one that the boards running have already seen: it gets a new one, so
  // that they all render it again (board/cache.h).
  Error error;
  std::unique_ptr<Store> store = OpenStore("sqlite:" + database, &error);
  Rows unused;
  long long changed = 0;
  if (!store || !store->Prepare(&error) ||
      !store->Query("UPDATE board_version SET n = (random() & 1099511627775) WHERE id = 1", {}, &unused, &changed,
                    &error)) {
    return Failed(error);
  }
  std::printf("restored %s from %s\n", database.c_str(), file.c_str());
  return 0;
}

}  // namespace

int RunAdmin(int argc, char** argv) {
  std::string database;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Taken out wherever it stands, before or after the command. If it is given twice, the last
    // one counts.
    if (a == "--database") {
      if (i + 1 >= argc) return Bad("--database needs a URL");
      database = argv[++i];
      continue;
    }
    args.push_back(a);
  }
  if (args.empty()) return Bad("which command?");
  if (database.empty()) database = "sqlite:" + DefaultDatabase();
  const std::string command = args[0];
  auto want = [&](size_t n) { return args.size() == n + 1; };

  // Options of reverify.
  std::string player, build;
  bool all = false;
  long long wait = 600;
  // These two commands take optional arguments, so they are parsed here and the count check
  // further down lets them through.
  if (command == "reverify" || command == "runs") {
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      // An option that stands last has no value; it then matches no branch and ends in the message
      // about a missing value.
      bool value = i + 1 < args.size();
      if (a == "--all" && command == "reverify") {
        all = true;
      } else if (a == "--player" && value) {
        player = args[++i];
      } else if (a == "--build" && value && command == "reverify") {
        build = args[++i];
      } else if (a == "--wait" && value && command == "reverify") {
        long long id = 0;
        // RunId serves as a parser for positive numbers. It refuses 0, so "0" skips it and leaves
        // id at 0, which means not waiting.
        if (args[i + 1] != "0" && !RunId(args[i + 1], &id))
          return Bad("--wait needs seconds, not '" + Short(args[i + 1]) + "'");
        wait = id;
        ++i;
      } else {
        return Bad(Short(a) + ": unknown argument, or its value is missing");
      }
    }
  } else if (command == "backup" || command == "restore") {
    if (!want(1)) return Bad(command + " needs a FILE");
    // Settled before a store is opened, since both commands need only the path of the file.
    if (database.rfind("sqlite:", 0) != 0) {
      std::fprintf(stderr,
                   "korvozap-board: admin: %s works on SQLite; with PostgreSQL use pg_dump -Fc and pg_restore "
                   "(docs/operating-the-board.md)\n",
                   command.c_str());
      return 2;
    }
    // Drops the seven characters of "sqlite:", so "sqlite:/a/b.db" gives "/a/b.db".
    std::string path = database.substr(7);
    if (access(path.c_str(), F_OK) != 0) {
      std::fprintf(stderr, "korvozap-board: admin: no database %s\n", path.c_str());
      return 1;
    }
    return command == "backup" ? Backup(path, args[1]) : Restore(path, args[1]);
  }

  // The number of arguments after each command; 99 marks those whose arguments were parsed above.
  // A command must be listed here to be accepted.
  static const std::map<std::string, size_t> kArity = {
      {"players", 0},       {"show-player", 1},   {"show-run", 1},  {"hide", 1},  {"unhide", 1},
      {"remove-player", 1}, {"rename-player", 2}, {"new-token", 1}, {"runs", 99}, {"reverify", 99}};
  auto arity = kArity.find(command);
  if (arity == kArity.end()) return Bad("unknown command '" + Short(command) + "'");
  if (arity->second != 99 && !want(arity->second)) {
    // Indexed by the arity, so a command with three arguments would need a fourth entry.
    const char* count[] = {"no argument", "one argument", "two arguments"};
    return Bad(command + " takes " + count[arity->second]);
  }
  long long id = 0;
  // The count was checked just before, so args[1] exists for these three commands.
  if ((command == "show-run" || command == "hide" || command == "unhide") && !RunId(args[1], &id)) {
    return Bad("a run is a number, not '" + Short(args[1]) + "'");
  }

  // A SQLite file that is not there is a mistyped path, not an empty board
  // (opening it would make it).
  if (database.rfind("sqlite:", 0) == 0 && access(database.c_str() + 7, F_OK) != 0) {
    std::fprintf(stderr, "korvozap-board: admin: no database %s (give the board's --database)\n", database.c_str() + 7);
    return 1;
  }
  Error error;
  std::unique_ptr<Store> store = OpenStore(database, &error);
  if (!store || !store->Prepare(&error)) return Failed(error);
  Admin admin(std::move(store));
  if (command == "players") return admin.Players("");
  if (command == "runs") return admin.Runs(player);
  if (command == "show-player") return admin.ShowPlayer(args[1]);
  if (command == "show-run") return admin.ShowRun(id);
  if (command == "hide" || command == "unhide") return admin.Hide(id, command == "hide");
  if (command == "remove-player") return admin.RemovePlayer(args[1]);
  if (command == "rename-player") return admin.Rename(args[1], args[2]);
  if (command == "new-token") return admin.NewPlayerToken(args[1]);
  // Only reverify is left at this point. A new command added to kArity but not to the lines above
  // would end up here and queue runs.
  return admin.Reverify(player, build, all, wait);
}
