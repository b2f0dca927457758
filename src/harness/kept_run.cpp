/*
 * Records a run pass by pass into a file of its own and keeps the hall of fame's index in step
 * with it. KeepRunStart loads the hall, draws a free file name and opens the recorder; KeepRunPass
 * then adds the buttons and notes the games that have ended; KeepRunEnd closes the file and writes
 * the index. These calls share the globals below. A failed write closes the recorder but leaves
 * g_opened set, so the games are still followed and the run still enters the index.
 */
#include "harness/kept_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "draw/file_output.h"
#include "harness/build_id.h"
#include "harness/input_script.h"

namespace {

GameEndedStep g_game_ended = nullptr;
void (*g_kept_pass_step)() = nullptr;
void (*g_run_ending_step)(HallOfFame* hall) = nullptr;
HallOfFame g_hall;
bool g_hall_loaded = false;
InputRecorder g_recorder;
std::string g_name;  // in runs/
std::string g_path;
bool g_opened = false;
GameLog g_games;
long long g_noted = 0;  // finished games noted in the file, dropped ones counted
long long g_shown_through = 0;
bool g_index_due = false;  // the index waits to be written after the next pass

void Report(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) std::fprintf(stderr, "korvozap: %s\n", m.c_str());
}

// A failed write leaves the recorder closed and the callers ask IsOpen first, so this message
// comes once a run.
void CannotKeep() {
  std::fprintf(stderr, "korvozap: cannot keep this run in %s: %s; playing on without keeping it\n", g_path.c_str(),
               g_recorder.Reason());
}

// Now, UTC: 2026-12-16T17:05:12Z.
void DateNow(char (&out)[32]) {
  std::time_t now = std::time(nullptr);
  std::tm utc;
  if (!gmtime_r(&now, &utc) || std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    // The fallback keeps the same layout, since KeepRunStart cuts the file name out of fixed
    // positions in the date.
    std::snprintf(out, sizeof out, "1970-01-01T00:00:00Z");
  }
}

// A part of a run's name that another run started in the same second (a
// second tab of the page, whose process id is always the same) does not
// share: six hexadecimal digits from the system's entropy, or the clock's
// nanoseconds where there is none. Never from the game's random sequence.
unsigned NamePart() {
  unsigned value = 0;
  if (getentropy(&value, sizeof value) != 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    value = static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(getpid()) << 20;
  }
  return value & 0xFFFFFF;
}

void Note(const GameEntry& e) {
  char date[32];
  DateNow(date);
  char note[kGameNoteSize];
  FormatGameNote(e, date, note, sizeof note);
  if (g_recorder.IsOpen() && !g_recorder.Comment(note)) CannotKeep();
}

}  // namespace

void SetGameEndedStep(GameEndedStep step) { g_game_ended = step; }
void SetKeptPassStep(void (*step)()) { g_kept_pass_step = step; }
void SetRunEndingStep(void (*step)(HallOfFame* hall)) { g_run_ending_step = step; }

std::string DataHomeFor(const std::string& asked) { return asked.empty() ? DataHomePath() : AbsolutePath(asked); }

void KeepRunStart(const std::string& data_home) {
  g_games.Reset();
  g_noted = 0;
  if (data_home.empty()) {
    std::fprintf(stderr, "korvozap: no data folder (neither XDG_DATA_HOME nor HOME is set): this run is not kept\n");
    return;
  }
  std::vector<std::string> messages;
  g_hall.Load(data_home, &messages);
  g_hall_loaded = true;
  Report(messages);
  messages.clear();

  char date[32];
  DateNow(date);
  const char* why = nullptr;
  bool opened = false;
  // run-20261216-170512-3FA9C1.txt, a new file (never one another run holds:
  // a name taken is drawn again).
  for (int attempt = 0; attempt < 8 && !why && !opened; ++attempt) {
    char name[96];
    std::snprintf(name, sizeof name, "run-%.4s%.2s%.2s-%.2s%.2s%.2s-%06X.txt", date, date + 5, date + 8, date + 11,
                  date + 14, date + 17, NamePart());
    g_name = name;
    g_path = g_hall.RunPath(g_name);
    if (!MakeFolders(g_path)) {
      why = std::strerror(errno);
    } else if (!g_recorder.Open(g_path.c_str(), true)) {
      // A taken name leaves why null, so the loop draws another, eight in all at most; another
      // failure ends it.
      if (errno != EEXIST) why = g_recorder.Reason();
    } else {
      opened = true;
      if (!g_recorder.Comment((std::string("recorded by korvozap ") + kVersion + " build " + kBuildId).c_str())) {
        why = g_recorder.Reason();
      }
    }
  }
  if (!opened && !why) why = "every name drawn was taken";
  if (why) {
    // A folder that cannot be written: nothing else is tried either.
    std::fprintf(stderr, "korvozap: cannot keep this run in %s: %s; playing on without keeping it\n",
                 g_hall.RunsPath().c_str(), why);
    g_recorder.Close();
    if (opened) unlink(g_path.c_str());  // only a file this run made
    // An empty name tells callers of ThisRunsName that nothing is kept; KeptHallOfFame still
    // returns the hall loaded above.
    g_name.clear();
    return;
  }
  g_opened = true;
  g_hall.Prune(&messages);
  Report(messages);
  Error error;
  if (g_hall.Changed() && !g_hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
}

bool KeepingRun() { return g_recorder.IsOpen(); }

void KeepRunPass(long long pass, uint32_t buttons) {
  if (!g_opened) return;
  if (g_index_due) {
    // Cleared before the write, so a failing save is reported once and not tried again on each
    // pass.
    g_index_due = false;
    Error error;
    if (g_hall.Changed() && !g_hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
  }
  g_games.AfterPass(pass);
  // The buttons go in before the notes, so a game's note follows the pass it ended on.
  if (g_recorder.IsOpen() && !g_recorder.Add(buttons)) CannotKeep();
  for (;;) {
    // g_noted counts from the run's first game, Get from the oldest still in the log: with 5 noted
    // and 2 dropped, the next to look at is entry 3. The loop notes as many games as have ended
    // and stops at the first unfinished one.
    long long i = g_noted - g_games.Dropped();
    if (i >= g_games.Count() || g_games.Get(static_cast<int>(i)).ended == GameEnd::kUnfinished) break;
    Note(g_games.Get(static_cast<int>(i)));
    // A failed note has closed the recorder by now, so the step is not told of a game whose note
    // the file lacks.
    if (g_game_ended && g_recorder.IsOpen()) g_game_ended(g_games.Get(static_cast<int>(i)), g_path);
    ++g_noted;
  }
  if (g_kept_pass_step) g_kept_pass_step();
}

void KeepRunCheck(long long pass, uint64_t sum) {
  if (g_recorder.IsOpen() && !g_recorder.Check(pass, sum)) CannotKeep();
}

void KeepRunEnd() {
  if (!g_opened) return;
  g_opened = false;
  // Must come before Close, because Note writes only while the recorder is open.
  if (g_games.Count() > 0 && g_games.Get(g_games.Count() - 1).ended == GameEnd::kUnfinished) {
    Note(g_games.Get(g_games.Count() - 1));
  }
  if (g_recorder.IsOpen() && !g_recorder.Close()) CannotKeep();
  std::vector<std::string> messages;
  // The run enters the hall before the step, which can then mark its games; saving comes last, so
  // the index also holds the step's changes and the pruning.
  g_hall.AddRun(g_name, g_shown_through, &messages);
  if (g_run_ending_step) g_run_ending_step(&g_hall);
  g_hall.Prune(&messages);
  Report(messages);
  Error error;
  if (!g_hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
}

long long TableShownThrough() { return g_shown_through; }

void NoteTableShown(long long pass) {
  g_shown_through = pass;
  g_hall.ClearNew();
  Error error;
  // Without a kept run the marks are cleared in memory only.
  if (g_opened && g_hall.Changed() && !g_hall.Save(&error)) std::fprintf(stderr, "korvozap: %s\n", error.text);
}

void NoteTableShownBetweenPasses(long long pass) {
  g_shown_through = pass;
  g_hall.ClearNew();
  // Should the run end before another pass, KeepRunEnd writes the index anyway.
  g_index_due = true;
}

HallOfFame* KeptHallOfFame() { return g_hall_loaded ? &g_hall : nullptr; }
const GameLog& ThisRunsGames() { return g_games; }
const std::string& ThisRunsName() { return g_name; }
