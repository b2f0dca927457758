/*
 * Answers the options that need the hall of fame: it prints the table, or turns a rank into the
 * path of a kept run. LoadHall finds the folder and reads the index for each of them. ResolveWatch
 * rewrites the options so that the harness plays the chosen game, and leaves a step behind that
 * marks the run if its checks fail. The int results are exit statuses, 0 for success.
 */
#include "shell/scores_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "harness/hall_of_fame.h"
#include "harness/harness.h"
#include "harness/kept_run.h"

namespace {

// Both outlive ResolveWatch because MarkWatchedRunFailed takes no arguments and is called later,
// during the run.
HallOfFame g_watched_hall;
std::string g_watched_run;

// The watched run's checks failed: marked in the index, never played again.
void MarkWatchedRunFailed() {
  g_watched_hall.MarkFailed(g_watched_run);
  Error error;
  if (!g_watched_hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
  std::fprintf(stderr, "korvozap: %s is marked in the hall of fame as failing its checks\n",
               g_watched_hall.RunPath(g_watched_run).c_str());
}

bool LoadHall(const Options& options, HallOfFame* hall) {
  std::string home = DataHomeFor(options.data_home);
  if (home.empty()) {
    std::fprintf(stderr, "korvozap: no data folder: set HOME or XDG_DATA_HOME, or give --data-home DIR\n");
    return false;
  }
  std::vector<std::string> messages;
  hall->Load(home, &messages);
  for (const std::string& m : messages) std::fprintf(stderr, "korvozap: %s\n", m.c_str());
  return true;
}

}  // namespace

int PrintScores(const Options& options) {
  HallOfFame hall;
  if (!LoadHall(options, &hall)) return 1;
  std::string text = options.json ? ScoresJson(hall) : ScoresText(hall);
  // Output is buffered, so a full disk may show only at the flush. The marks of new games are
  // cleared after this, so a table that did not get out leaves them.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "korvozap: cannot write the table to standard output\n");
    return 1;
  }
  hall.ClearNew();
  Error error;
  // A folder that cannot be written still shows its table.
  if (hall.Changed() && !hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
  return 0;
}

int ResolveWatch(Options* options) {
  if (!LoadHall(*options, &g_watched_hall)) return 1;
  std::vector<const KeptGame*> ranked = g_watched_hall.Ranked();
  long long shown =
      ranked.size() < static_cast<size_t>(kHallOfFameSize) ? static_cast<long long>(ranked.size()) : kHallOfFameSize;
  if (options->watch > shown) {
    std::fprintf(stderr, "korvozap: --watch %lld: the hall of fame in %s holds %lld game%s\n", options->watch,
                 g_watched_hall.folder().c_str(), shown, shown == 1 ? "" : "s");
    return 2;
  }
  // Ranks count from 1, the vector from 0.
  const KeptGame& game = *ranked[static_cast<size_t>(options->watch - 1)];
  const KeptRun* run = g_watched_hall.RunOf(game.run);
  if (run && run->mark == RunMark::kFailed) {
    std::fprintf(stderr, "korvozap: --watch %lld: its run %s failed its checks when last watched; it is not played\n",
                 options->watch, g_watched_hall.RunPath(game.run).c_str());
    return 3;
  }
  g_watched_run = game.run;
  options->input = g_watched_hall.RunPath(game.run);
  options->start_at = game.first_pass;
  if (options->headless) {
    // A negative value means --frames was not given; the run then ends with the game's last pass.
    if (options->frames < 0) options->frames = game.last_pass;
  } else {
    options->replay = true;
  }
  SetDivergedStep(MarkWatchedRunFailed);
  return 0;
}

int HallOfFameRun(const Options& options, long long rank, std::string* path) {
  HallOfFame hall;
  if (!LoadHall(options, &hall)) return 1;
  std::vector<const KeptGame*> ranked = hall.Ranked();
  long long shown =
      ranked.size() < static_cast<size_t>(kHallOfFameSize) ? static_cast<long long>(ranked.size()) : kHallOfFameSize;
  // The lower bound matters too: rank 0 would give an index of -1, huge as a size_t.
  if (rank < 1 || rank > shown) {
    std::fprintf(stderr, "korvozap: --submit %lld: the hall of fame in %s holds %lld game%s\n", rank,
                 hall.folder().c_str(), shown, shown == 1 ? "" : "s");
    return 2;
  }
  *path = hall.RunPath(ranked[static_cast<size_t>(rank - 1)]->run);
  return 0;
}
