#include "shell/hall_window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/backend.h"
#include "draw/file_output.h"
#include "draw/input.h"
#include "draw/picture.h"
#include "draw/text.h"
#include "export/pcm.h"
#include "harness/hall_of_fame.h"
#include "harness/harness.h"
#include "harness/kept_run.h"
#include "shell/board_client.h"
#include "state/display.h"
#include "state/game.h"
#include "state/palette.h"

namespace {

constexpr int kScreenPixels = 320 * 240;
uint16_t g_frozen[kScreenPixels];  // the game's picture under the table

struct WatchOptions {
  std::string trace;  // absolute
  std::string data;   // absolute, or empty
  int scale = 0;
  bool fullscreen = false, windowed = false;
};
WatchOptions g_options;

// A row of the table: a kept game, or one of this run.
struct Row {
  KeptGame game;
  bool failed = false;
  bool this_run = false;
  bool has_mark = false;  // sent to the board: its mark
  BoardMark mark;
};

// A game's board mark: the client's news of this run, else the index's.
void FindMark(Row* row) {
  const HallOfFame* hall = KeptHallOfFame();
  if (LiveBoardMark(row->game.run, row->game.first_pass, &row->mark)) {
    row->has_mark = true;
  } else if (const BoardMark* m = hall ? hall->MarkOf(row->game.run, row->game.first_pass) : nullptr) {
    row->mark = *m;
    row->has_mark = true;
  }
}

std::vector<Row> TableRows() {
  std::vector<Row> rows;
  HallOfFame* hall = KeptHallOfFame();
  if (hall) {
    for (const KeptGame* g : hall->Ranked()) {
      const KeptRun* r = hall->RunOf(g->run);
      Row row;
      row.game = *g;
      row.failed = r && r->mark == RunMark::kFailed;
      rows.push_back(row);
    }
  }
  const GameLog& log = ThisRunsGames();
  for (int i = 0; i < log.Count(); ++i) {
    const GameEntry& e = log.Get(i);
    if (e.ended == GameEnd::kUnfinished) continue;
    Row row;
    row.game.run = ThisRunsName();
    row.game.first_pass = e.first_pass;
    row.game.last_pass = e.last_pass;
    row.game.ended = e.ended;
    row.game.score = e.score;
    row.game.world = e.world;
    row.game.date = "9999";  // now: after every kept game of the same score
    row.this_run = true;
    rows.push_back(row);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.game.score != b.game.score) return a.game.score > b.game.score;
    return a.game.date < b.game.date;
  });
  if (rows.size() > static_cast<size_t>(kHallOfFameSize)) rows.resize(kHallOfFameSize);
  for (Row& r : rows) FindMark(&r);
  return rows;
}

// The table's panel: the game's picture dimmed to an eighth around it, a
// panel of the game's night blue framed in its sky and blue, the heading with
// the row chosen of how many, the rows and the keys' help, each between
// rules, all inside the panel's margins.
constexpr int kPanelX = 4, kPanelY = 4, kPanelW = 312, kPanelH = 232;
constexpr int kTextX = 12;  // the rows' 33 characters of 9 pixels, centred in the panel

void Fill(int x, int y, int w, int h, uint32_t rgb) {
  const uint16_t pixel = NarrowPixel(rgb);
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) screen->pixels[j * 320 + i] = pixel;
  }
}

void Panel() {
  for (int i = 0; i < kScreenPixels; ++i) {
    screen->pixels[i] = static_cast<uint16_t>((g_frozen[i] >> 3) & 0x18E3);  // an eighth as bright
  }
  Fill(kPanelX, kPanelY, kPanelW, kPanelH, palette::kSky);
  Fill(kPanelX + 1, kPanelY + 1, kPanelW - 2, kPanelH - 2, palette::kBlue);
  Fill(kPanelX + 2, kPanelY + 2, kPanelW - 4, kPanelH - 4, palette::kNight);
}

void Rule(int y) { Fill(kPanelX + 6, y, kPanelW - 12, 1, palette::kBlue); }

void Draw(const std::vector<Row>& rows, int chosen) {
  Panel();
  DrawText9_center_x(font9, "HALL OF FAME", 10, 1);
  if (!rows.empty()) {
    char place[32];
    std::snprintf(place, sizeof place, "%d OF %zu", chosen + 1, rows.size());
    DrawText9(font9, place, kPanelX + kPanelW - 6 - static_cast<int>(std::strlen(place)) * 9, 10, 2);
  }
  Rule(24);
  if (rows.empty()) {
    DrawText9_center_x(font9, "NO GAMES YET", 110, 0);
  } else {
    char head[64];
    std::snprintf(head, sizeof head, "%2s %6s %3s %-9s %5s", "", "SCORE", "WLD", "ENDED", "TIME");
    DrawText9(font9, head, kTextX, 30, 2);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const KeptGame& g = rows[i].game;
    long long s = g.Passes() / kPassesPerSecond;
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld", s / 60, s % 60);
    const char* ended = g.ended == GameEnd::kGameOver ? "GAME OVER" : g.ended == GameEnd::kLeft ? "LEFT" : "UNFINISH";
    char line[128];
    std::snprintf(line, sizeof line, "%2zu %6d %3d %-9s %5s%s", i + 1, g.score, g.world, ended, time,
                  rows[i].failed ? " BAD"
                  : g.fresh      ? " NEW"
                                 : "");
    DrawText9(font9, line, kTextX, 46 + static_cast<int>(i) * 16, static_cast<int>(i) == chosen ? 1 : 0);
  }
  Rule(210);
  const char* help = !rows.empty() && rows[static_cast<size_t>(chosen)].failed ? "THIS RUN FAILED ITS CHECKS"
                                                                               : "RETURN: WATCH   TAB: CLOSE";
  std::string board;
  if (!rows.empty() && rows[static_cast<size_t>(chosen)].has_mark) {
    // The chosen game's verdict, in place of the help (cut to the line).
    board = BoardMarkText(rows[static_cast<size_t>(chosen)].mark).substr(0, 35);
    for (char& c : board) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    help = board.c_str();
  }
  DrawText9_center_x(font9, help, 218, 2);
}

// The world's page: the board's top ten, the player's own entry, and how
// old the page is.
void DrawWorld(const WorldPage& w, int chosen) {
  Panel();
  DrawText9_center_x(font9, "WORLD", 10, 1);
  Rule(24);
  if (!w.loaded) {
    DrawText9_center_x(font9, "READING THE BOARD", 110, 0);
  } else if (w.count == 0) {
    DrawText9_center_x(font9, "NO GAMES ON THE BOARD YET", 110, 0);
  } else {
    DrawText9(font9, "    SCORE WORLD PLAYER", kTextX, 30, 2);
  }
  for (int i = 0; w.loaded && i < w.count; ++i) {
    const WorldRow& r = w.rows[i];
    char line[128];
    std::snprintf(line, sizeof line, "%2lld%7lld %5lld %-.16s", r.rank, r.score, r.world, r.player);
    for (char* c = line; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    DrawText9(font9, line, kTextX, 44 + i * 14, i == chosen ? 1 : 0);
  }
  char foot[96] = "";
  if (w.loaded && w.has_own) {
    std::snprintf(foot, sizeof foot, "YOU: RANK %lld  SCORE %lld", w.own.rank, w.own.score);
    DrawText9_center_x(font9, foot, 184, 2);
  }
  if (w.loaded) {
    std::snprintf(foot, sizeof foot, "%s%s", w.offline ? "OFFLINE - " : "", WorldAge(w).c_str());
    DrawText9_center_x(font9, foot, 196, 2);
  }
  Rule(210);
  DrawText9_center_x(font9, w.count > 0 ? "RETURN: WATCH   LEFT: YOURS" : "LEFT: YOURS   TAB: CLOSE", 218, 2);
}

void SetTitle(int chosen, size_t count) {
  char title[96];
  if (count == 0) {
    std::snprintf(title, sizeof title, "%s \u00b7 %s", kGameName, kHallOfFameName);
  } else {
    std::snprintf(title, sizeof title, "%s \u00b7 %s \u00b7 %d of %zu", kGameName, kHallOfFameName, chosen + 1, count);
  }
  Machine().set_title(title);
}

// The game chosen to watch, found again by rank once this run is kept.
std::string g_watch_run;
long long g_watch_first = 0;

// Starts the program again in the replay player with `args` and the window
// options this run had; returns only when it cannot.
void ExecWatch(std::vector<std::string> args) {
  char cwd[4096];
  args.push_back("--data");
  args.push_back(!g_options.data.empty() ? g_options.data : getcwd(cwd, sizeof cwd) ? cwd : ".");
  if (g_options.scale > 0) {
    args.push_back("--scale");
    args.push_back(std::to_string(g_options.scale));
  }
  if (g_options.fullscreen) args.push_back("--fullscreen");
  if (g_options.windowed) args.push_back("--windowed");
  if (!g_options.trace.empty()) {
    args.push_back("--trace");
    args.push_back(g_options.trace);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "korvozap: cannot start the replay player: %s\n", std::strerror(errno));
}

void StartWatching() {
  HallOfFame* hall = KeptHallOfFame();
  long long rank = 0;
  if (hall) {
    std::vector<const KeptGame*> ranked = hall->Ranked();
    for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kHallOfFameSize); ++i) {
      if (ranked[i]->run == g_watch_run && ranked[i]->first_pass == g_watch_first) rank = static_cast<long long>(i) + 1;
    }
  }
  if (rank == 0) {
    std::fprintf(stderr, "korvozap: the chosen game could not be kept, so it cannot be watched\n");
    return;
  }
  ExecWatch({"korvozap", "--watch", std::to_string(rank), "--data-home", hall->folder()});
}

// The world's entry chosen to watch (its rank), 0 when a kept game is.
long long g_watch_world = 0;

void StartWatchingWorld() {
  std::vector<std::string> args = {"korvozap", "--watch-world", std::to_string(g_watch_world)};
  if (const HallOfFame* hall = KeptHallOfFame()) {
    args.push_back("--data-home");
    args.push_back(hall->folder());
  }
  ExecWatch(args);
}

}  // namespace

void SetHallWindowOptions(const Options& options) {
  g_options.trace = options.trace.empty() ? "" : AbsolutePath(options.trace);
  g_options.data = options.data.empty() ? "" : AbsolutePath(options.data);
  g_options.scale = options.scale;
  g_options.fullscreen = options.fullscreen;
  g_options.windowed = options.windowed;
}

void ShowHallOfFame(long long pass) {
  const Backend& machine = Machine();
  std::memcpy(g_frozen, screen->pixels, sizeof g_frozen);
  std::vector<Row> rows = TableRows();
  // NEW: the kept games not shown yet, and this run's games that made the
  // table since it was last shown.
  const long long seen = TableShownThrough();
  for (Row& r : rows) {
    if (r.this_run) r.game.fresh = r.game.last_pass > seen;
  }
  NoteTableShown(pass);
  int chosen = 0;
  const int count = static_cast<int>(rows.size());
  uint32_t held = machine.buttons();  // held when it opened: not a press
  bool close = false, watch = false;
  // The pages: the player's own games, and with a board the world's.
  const bool has_world = BoardClientRunning();
  bool world_page = false;
  static WorldPage world;  // copied from the board client's thread each time
  int world_chosen = 0;
  if (has_world) AskForWorld();
  SetTitle(chosen, rows.size());
  for (;;) {
    if (world_page) {
      CurrentWorld(&world);
      if (world_chosen >= world.count) world_chosen = world.count > 0 ? world.count - 1 : 0;
      DrawWorld(world, world_chosen);
    } else {
      Draw(rows, chosen);
    }
    machine.pace();
    if (!machine.present() || StopRequested()) Shutdown(0);
    for (PlayerCommand c = machine.next_command(); c != PlayerCommand::kNone; c = machine.next_command()) {
      if (c == PlayerCommand::kHallOfFame) close = true;
    }
    uint32_t now = machine.buttons();
    uint32_t pressed = now & ~held;
    held = now;
    if (close || watch) {
      // The keys let go first, so that none reaches the game.
      if (now != 0) continue;
      if (watch && world_page) {
        g_watch_world = world.rows[world_chosen].rank;
        ShutdownThen(StartWatchingWorld);
      } else if (watch) {
        g_watch_run = rows[static_cast<size_t>(chosen)].game.run;
        g_watch_first = rows[static_cast<size_t>(chosen)].game.first_pass;
        ShutdownThen(StartWatching);
      }
      break;
    }
    if (has_world && (pressed & (1u << kButtonLeft | 1u << kButtonRight))) {
      // Right turns to the world's page, Left back to the player's own.
      bool to_world = (pressed & (1u << kButtonRight)) != 0;
      if (to_world != world_page) {
        world_page = to_world;
        if (world_page) AskForWorld();
        Machine().set_title(world_page ? "Korvo Zap \u00b7 hall of fame \u00b7 world"
                                       : "Korvo Zap \u00b7 hall of fame");
        if (!world_page) SetTitle(chosen, rows.size());
      }
    }
    if (pressed & (1u << kButtonSelect)) close = true;
    if (world_page) {
      if ((pressed & (1u << kButtonUp)) && world_chosen > 0) --world_chosen;
      if ((pressed & (1u << kButtonDown)) && world_chosen + 1 < world.count) ++world_chosen;
      if ((pressed & (1u << kButtonStart | 1u << kButtonX)) && world.count > 0) watch = true;
      continue;
    }
    int was = chosen;
    if ((pressed & (1u << kButtonUp)) && chosen > 0) --chosen;
    if ((pressed & (1u << kButtonDown)) && chosen + 1 < count) ++chosen;
    if (chosen != was) SetTitle(chosen, rows.size());
    if ((pressed & (1u << kButtonStart | 1u << kButtonX)) && count > 0 && !rows[static_cast<size_t>(chosen)].failed) {
      watch = true;
    }
  }
  std::memcpy(screen->pixels, g_frozen, sizeof g_frozen);
}

extern "C" const char* kz_hall_of_fame_json() {
  static std::string text;
  std::vector<Row> rows = TableRows();
  const long long seen = TableShownThrough();
  const HallOfFame* hall = KeptHallOfFame();
  text = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    if (r.this_run) {
      r.game.fresh = r.game.last_pass > seen;
      r.game.date.clear();  // still being played: dated once the run is kept
    }
    text += i ? ",\n " : "\n ";
    text += GameJson(r.game, i + 1, hall ? hall->RunPath(r.game.run) : r.game.run, r.failed,
                     r.has_mark ? &r.mark : nullptr);
  }
  text += rows.empty() ? "]\n" : "\n]\n";
  NoteTableShownBetweenPasses(PresentCount());
  return text.c_str();
}
