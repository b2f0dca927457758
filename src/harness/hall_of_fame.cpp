/*
 * Keeps a ranking of the games noted in a folder of run files, with a text index that saves
 * reading each file again. Load reads the index, compares it with the files present and sends new
 * or changed runs through ReadRun; a damaged index is rebuilt that way, but without its board
 * marks, which ReadRun does not restore. Later changes are made in memory and recorded in changed_
 * until Save writes the index. Runs, games and marks are tied together by the run's name, so
 * DropRun removes all three.
 */
#include "harness/hall_of_fame.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "draw/file_output.h"
#include "export/pcm.h"
#include "harness/input_script.h"

namespace {

constexpr const char* kIndexHeader = "# korvozap hall of fame 1: the runs kept in runs/ and their games";

const char* MarkWord(RunMark mark) {
  switch (mark) {
    case RunMark::kOk: return "ok";
    case RunMark::kDamaged: return "damaged";
    case RunMark::kFailed: return "failed";
  }
  return "ok";
}

// Compares with MarkWord's own output, so reading and writing share one spelling.
bool ParseMark(const std::string& word, RunMark* mark) {
  for (RunMark m : {RunMark::kOk, RunMark::kDamaged, RunMark::kFailed}) {
    if (word == MarkWord(m)) {
      *mark = m;
      return true;
    }
  }
  return false;
}

// A run's file name: letters, digits, '-', '_' and '.', ending in ".txt"
// (what the game names its runs; anything else in the folder is left alone).
bool IsRunName(const std::string& name) {
  // Five characters are one letter and ".txt". Without spaces a name stays one word in the index,
  // and without '/' it cannot lead out of the runs folder.
  if (name.size() < 5 || name.size() > 200 || name[0] == '.') return false;
  if (name.compare(name.size() - 4, 4, ".txt") != 0) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// 2026-12-16T17:05:12Z
bool IsDate(const std::string& d) {
  if (d.size() != 20) return false;
  const char* form = "dddd-dd-ddTdd:dd:ddZ";
  for (size_t i = 0; i < d.size(); ++i) {
    // Checks the form only. Its fixed width, with the year first, lets Ranked compare dates as
    // plain text and get their order in time.
    if (form[i] == 'd' ? (d[i] < '0' || d[i] > '9') : d[i] != form[i]) return false;
  }
  return true;
}

bool ParseLong(const std::string& text, long long* value) {
  // With at most 18 digits the largest value is 999,999,999,999,999,999, which fits in a long
  // long, so the loop cannot overflow. Signs are refused too.
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

bool ParseInt(const std::string& text, int* value) {
  long long v = 0;
  // 2147483648 passes ParseLong but is refused here, before the cast could change its value.
  if (!ParseLong(text, &v) || v > 2147483647LL) return false;
  *value = static_cast<int>(v);
  return true;
}

// "game FIRST LAST END SCORE WORLD DATE" (words already split, "game" first).
bool ParseGame(const std::vector<std::string>& w, size_t at, KeptGame* g) {
  // at is the index of FIRST, 2 for both callers: after "game RUN" in the index and after "# game"
  // in a run file. A failure can leave *g partly filled, so callers keep it only on true.
  if (w.size() < at + 6) return false;
  return ParseLong(w[at], &g->first_pass) && ParseLong(w[at + 1], &g->last_pass) && g->first_pass >= 1 &&
         g->first_pass <= g->last_pass && ParseGameEndWord(w[at + 2], &g->ended) && ParseInt(w[at + 3], &g->score) &&
         ParseInt(w[at + 4], &g->world) && IsDate(w[at + 5]) && (g->date = w[at + 5], true);
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  // unsigned char matters: as a signed char, byte 0xE9 would be widened with ones in all its upper
  // bits and give another sum.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

bool ReadSmallFile(const std::string& path, long long limit, std::string* text, std::string* why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *why = std::strerror(errno);
    return false;
  }
  char buffer[1 << 15];
  size_t n;
  text->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text->append(buffer, n);
    // Checked after each block, so a huge file is given up at most one 32 KiB buffer past the
    // limit instead of being read whole.
    if (static_cast<long long>(text->size()) > limit) {
      std::fclose(f);
      *why = "larger than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
  }
  bool failed = std::ferror(f) != 0;
  // fclose may change errno, so the read's error is saved first.
  int saved = errno;
  std::fclose(f);
  if (failed) *why = std::strerror(saved);
  return !failed;
}

}  // namespace

std::string PlayTime(long long passes) {
  // Whole seconds, rounded down: 3,725 seconds give "1:02:05" and 65 give "1:05".
  long long s = passes / kPassesPerSecond;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

std::string DataHomePath(const char* xdg_data_home, const char* home) {
  // A relative path is passed over, since it would change with the working directory. An empty
  // result means that neither argument is an absolute path.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::string(xdg_data_home) + "/korvozap";
  if (home && home[0] == '/') return std::string(home) + "/.local/share/korvozap";
  return "";
}

std::string DataHomePath() {
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back on the user's password entry; without one, home is null,
  // which the other overload accepts.
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  return DataHomePath(std::getenv("XDG_DATA_HOME"), home);
}

// Each ending is a single word because notes are split at spaces: GameEndText's "game over" would
// count as two and shift the fields after it.
const char* GameEndWord(GameEnd end) {
  switch (end) {
    case GameEnd::kGameOver: return "game-over";
    case GameEnd::kLeft: return "left";
    case GameEnd::kUnfinished: return "unfinished";
  }
  return "unfinished";
}

bool ParseGameEndWord(const std::string& word, GameEnd* end) {
  for (GameEnd e : {GameEnd::kGameOver, GameEnd::kLeft, GameEnd::kUnfinished}) {
    if (word == GameEndWord(e)) {
      *end = e;
      return true;
    }
  }
  return false;
}

void FormatGameNote(const GameEntry& e, const char* date, char* out, size_t size) {
  std::snprintf(out, size, "game %lld %lld %s %d %d %s", e.first_pass, e.last_pass, GameEndWord(e.ended), e.score,
                e.world, date);
}

const char* BoardStateWord(BoardState state) {
  switch (state) {
    case BoardState::kPending: return "pending";
    case BoardState::kSent: return "sent";
    case BoardState::kVerified: return "verified";
    case BoardState::kRefused: return "refused";
  }
  return "pending";
}

namespace {
bool ParseBoardState(const std::string& word, BoardState* state) {
  for (BoardState s : {BoardState::kPending, BoardState::kSent, BoardState::kVerified, BoardState::kRefused}) {
    if (word == BoardStateWord(s)) {
      *state = s;
      return true;
    }
  }
  return false;
}
}  // namespace

std::string BoardMarkText(const BoardMark& mark) {
  switch (mark.state) {
    case BoardState::kPending: return "NOT SENT YET";
    case BoardState::kSent: return "SENT, AWAITING ITS VERDICT";
    case BoardState::kVerified:
      // A rank of 0 stands for no rank and is left out of the text.
      return mark.rank > 0 ? "ON THE BOARD: RANK " + std::to_string(mark.rank) : "ON THE BOARD";
    case BoardState::kRefused: return "REFUSED: " + mark.reason;
  }
  return "";
}

// A run's name and a first pass together identify a game. The pointer leads into marks_, so it
// holds only until that list changes.
const BoardMark* HallOfFame::MarkOf(const std::string& run, long long first_pass) const {
  for (const BoardMark& m : marks_) {
    if (m.run == run && m.first_pass == first_pass) return &m;
  }
  return nullptr;
}

void HallOfFame::SetMark(const BoardMark& mark) {
  BoardMark clean = mark;
  // The index keeps one mark to a line; a line break in the reason would turn its rest into a line
  // of its own.
  for (char& c : clean.reason) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  for (BoardMark& m : marks_) {
    if (m.run == clean.run && m.first_pass == clean.first_pass) {
      // Setting an equal mark again leaves changed_ alone, so it does not call for another Save.
      if (m.state != clean.state || m.id != clean.id || m.rank != clean.rank || m.reason != clean.reason) {
        m = clean;
        changed_ = true;
      }
      return;
    }
  }
  marks_.push_back(clean);
  changed_ = true;
}

// ---- reading ---------------------------------------------------------------------------

const KeptRun* HallOfFame::RunOf(const std::string& name) const {
  for (const KeptRun& r : runs_) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

long long HallOfFame::GamesOf(const std::string& name) const {
  return std::count_if(games_.begin(), games_.end(), [&](const KeptGame& g) { return g.run == name; });
}

// name must not refer to a string inside the three lists, because erasing moves their elements
// while the comparisons still read it. Load and Prune pass names copied into lists of their own.
void HallOfFame::DropRun(const std::string& name) {
  runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [&](const KeptRun& r) { return r.name == name; }),
              runs_.end());
  games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const KeptGame& g) { return g.run == name; }),
               games_.end());
  marks_.erase(std::remove_if(marks_.begin(), marks_.end(), [&](const BoardMark& m) { return m.run == name; }),
               marks_.end());
  changed_ = true;
}

bool HallOfFame::ReadIndex(std::string* problem) {
  std::string text;
  if (!ReadSmallFile(IndexPath(), 4LL << 20, &text, problem)) return false;
  // The last sum line is the one that counts, and it must begin a line, so the same words inside a
  // board reason are not taken for it.
  size_t sum_at = text.rfind("# sum ");
  if (sum_at == std::string::npos || (sum_at > 0 && text[sum_at - 1] != '\n')) {
    *problem = "it has no sum line (cut short?)";
    return false;
  }
  char expected[32];
  std::snprintf(expected, sizeof expected, "# sum %016" PRIx64 "\n", Fnv1a(text.substr(0, sum_at)));
  // Compares up to the end of the text, so anything after the sum line, or a lost final newline,
  // is a mismatch too.
  if (text.compare(sum_at, std::string::npos, expected) != 0) {
    *problem = "its sum does not match (changed by hand?)";
    return false;
  }
  std::istringstream in(text.substr(0, sum_at));
  std::string line;
  long long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1 && line != kIndexHeader) {
      *problem = "it is not a hall of fame index of this game";
      return false;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = Words(line);
    bool ok = false;
    if (w.empty()) {
      ok = false;
    } else if (w[0] == "run" && w.size() == 5) {
      KeptRun r;
      r.name = w[1];
      // A second line for the same run is refused, since RunOf would find only the first.
      ok = IsRunName(r.name) && ParseLong(w[2], &r.size) && ParseLong(w[3], &r.mtime) && ParseMark(w[4], &r.mark) &&
           !RunOf(r.name);
      if (ok) runs_.push_back(r);
    } else if (w[0] == "game" && w.size() == 9) {
      KeptGame g;
      g.run = w[1];
      ok = RunOf(g.run) && ParseGame(w, 2, &g) && (w[8] == "new" || w[8] == "seen");
      g.fresh = w[8] == "new";
      if (ok) games_.push_back(g);
    } else if (w[0] == "board" && w.size() >= 6) {
      // board RUN FIRST STATE ID RANK [REASON...]
      BoardMark m;
      m.run = w[1];
      ok = RunOf(m.run) && ParseLong(w[2], &m.first_pass) && ParseBoardState(w[3], &m.state) &&
           ParseLong(w[4], &m.id) && ParseLong(w[5], &m.rank) && !MarkOf(m.run, m.first_pass);
      if (ok && w.size() > 6) {
        // The reason is cut from the line, not joined from words, which keeps its inner spacing.
        // Each step moves to the start of the next word: in "board a.txt 12 refused 7 0 too
        // short", at goes through 0, 6, 12, 15, 23, 25 and 27, where "too short" begins.
        size_t at = 0;
        for (int i = 0; i < 6; ++i) at = line.find_first_not_of(' ', line.find(' ', at));
        m.reason = line.substr(at);
      }
      if (ok) marks_.push_back(m);
    }
    if (!ok) {
      *problem = "line " + std::to_string(number) + " cannot be read";
      return false;
    }
  }
  return true;
}

// Replaces the run's games with those its file notes now, and updates its size, time and mark. run
// may point into runs_, because nothing here adds to that list or erases from it.
void HallOfFame::ReadRun(KeptRun* run, std::vector<std::string>* messages) {
  // A game read again as it was stays NEW if it was.
  std::vector<KeptGame> fresh;
  for (const KeptGame& g : games_) {
    if (g.run == run->name && g.fresh) fresh.push_back(g);
  }
  auto was_fresh = [&](const KeptGame& g) {
    return std::any_of(fresh.begin(), fresh.end(), [&](const KeptGame& f) {
      return f.first_pass == g.first_pass && f.last_pass == g.last_pass && f.score == g.score && f.date == g.date;
    });
  };
  games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const KeptGame& g) { return g.run == run->name; }),
               games_.end());
  changed_ = true;
  const std::string path = RunPath(run->name);
  struct stat st;
  // Taken before the text is read, so that a file written to in between can still differ from
  // these values at the next Load and be read again.
  if (stat(path.c_str(), &st) == 0) {
    run->size = st.st_size;
    run->mtime = st.st_mtime;
  }
  std::string text, why;
  InputScript script;
  Error error;
  if (!ReadSmallFile(path, kMaxScriptBytes, &text, &why) || !ParseInputScript(text, path, &script, &error)) {
    // ReadSmallFile fills why when it fails; an empty one means that the script did not parse, and
    // the reason is in error.
    if (why.empty()) why = error.text;
    // Reported only when the run becomes damaged, not again each time a damaged run is reread.
    if (run->mark != RunMark::kDamaged) {
      messages->push_back("the kept run " + path + " cannot be read, so its games leave the hall of fame: " + why);
    }
    run->mark = RunMark::kDamaged;
    return;
  }
  // A readable file lifts only kDamaged. kFailed comes from MarkFailed and stays.
  if (run->mark == RunMark::kDamaged) run->mark = RunMark::kOk;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 7, "# game ") != 0) continue;
    std::vector<std::string> w = Words(line);
    KeptGame g;
    g.run = run->name;
    // The eight words are "#", "game" and the six fields. In a script of 500 passes, a game said
    // to end in pass 501 is dropped.
    if (w.size() != 8 || !ParseGame(w, 2, &g) || g.last_pass > script.total_passes) {
      messages->push_back("the kept run " + path + " notes a game that it does not hold ('" + line + "'); dropped");
      continue;
    }
    g.fresh = was_fresh(g);
    games_.push_back(g);
  }
}

void HallOfFame::Load(const std::string& folder, std::vector<std::string>* messages) {
  folder_ = folder;
  runs_.clear();
  games_.clear();
  marks_.clear();
  changed_ = false;
  std::string problem;
  struct stat st;
  bool have_index = stat(IndexPath().c_str(), &st) == 0;
  if (have_index && !ReadIndex(&problem)) {
    messages->push_back("the hall of fame's index " + IndexPath() + " is damaged (" + problem +
                        "); rebuilding it from the kept runs");
    runs_.clear();
    games_.clear();
    marks_.clear();
    changed_ = true;
  }
  // The runs the folder holds now.
  std::vector<std::string> present;
  if (DIR* dir = opendir(RunsPath().c_str())) {
    while (dirent* e = readdir(dir)) {
      if (IsRunName(e->d_name)) present.push_back(e->d_name);
    }
    closedir(dir);
  }
  // binary_search needs this order, and new runs are then added by name, whatever order readdir
  // gave.
  std::sort(present.begin(), present.end());
  std::vector<std::string> gone;
  for (KeptRun& r : runs_) {
    if (!std::binary_search(present.begin(), present.end(), r.name)) {
      // Only noted here, because DropRun erases from runs_, which this loop is walking.
      gone.push_back(r.name);
      continue;
    }
    // With size and time unchanged, the games from the index stand and the file is not opened.
    if (stat(RunPath(r.name).c_str(), &st) == 0 && (st.st_size != r.size || st.st_mtime != r.mtime)) {
      long long before = GamesOf(r.name);
      size_t said = messages->size();
      ReadRun(&r, messages);
      long long lost = before - GamesOf(r.name);
      // Silent if ReadRun has already reported something about this run. With 3 games before and 1
      // after, lost is 2.
      if (lost > 0 && messages->size() == said) {
        messages->push_back("the kept run " + RunPath(r.name) + " changed and no longer holds " + std::to_string(lost) +
                            " of its games; they leave the hall of fame");
      }
    }
  }
  for (const std::string& name : gone) {
    bool had_games = std::any_of(games_.begin(), games_.end(), [&](const KeptGame& g) { return g.run == name; });
    if (had_games) messages->push_back("the kept run " + RunPath(name) + " is gone; its games leave the hall of fame");
    DropRun(name);
  }
  for (const std::string& name : present) {
    if (RunOf(name)) continue;
    runs_.push_back(KeptRun{name, 0, 0, RunMark::kOk});
    ReadRun(&runs_.back(), messages);
  }
}

// ---- the table ---------------------------------------------------------------------------

std::vector<const KeptGame*> HallOfFame::Ranked() const {
  std::vector<const KeptGame*> ranked;
  for (const KeptGame& g : games_) {
    const KeptRun* r = RunOf(g.run);
    if (r && r->mark != RunMark::kDamaged) ranked.push_back(&g);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const KeptGame* a, const KeptGame* b) {
    // Of equal scores the earlier date ranks higher, so a later 500 does not push out an earlier
    // one. Run name and first pass settle the remaining ties, which keeps the order the same from
    // call to call.
    if (a->score != b->score) return a->score > b->score;
    if (a->date != b->date) return a->date < b->date;
    if (a->run != b->run) return a->run < b->run;
    return a->first_pass < b->first_pass;
  });
  return ranked;
}

void HallOfFame::AddRun(const std::string& name, long long shown_through, std::vector<std::string>* messages) {
  KeptRun* run = nullptr;
  for (KeptRun& r : runs_) {
    if (r.name == name) run = &r;
  }
  if (!run) {
    runs_.push_back(KeptRun{name, 0, 0, RunMark::kOk});
    // Taken after push_back, which may move the whole list.
    run = &runs_.back();
  }
  ReadRun(run, messages);
  std::vector<const KeptGame*> ranked = Ranked();
  for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kHallOfFameSize); ++i) {
    // With shown_through at 900, a game that ended in pass 900 keeps its state, and one that ended
    // in 901 becomes NEW if it is in the table. changed_ was already set by ReadRun.
    if (ranked[i]->run == name && ranked[i]->last_pass > shown_through) const_cast<KeptGame*>(ranked[i])->fresh = true;
  }
}

void HallOfFame::MarkFailed(const std::string& run) {
  for (KeptRun& r : runs_) {
    if (r.name == run && r.mark != RunMark::kFailed) {
      r.mark = RunMark::kFailed;
      changed_ = true;
    }
  }
}

void HallOfFame::ClearNew() {
  for (KeptGame& g : games_) {
    if (g.fresh) changed_ = true;
    g.fresh = false;
  }
}

// Deletes run files beyond the limits on count and size, but spares a run with a game in the
// table, whatever its age.
void HallOfFame::Prune(std::vector<std::string>* messages) {
  std::vector<std::string> needed;
  std::vector<const KeptGame*> ranked = Ranked();
  for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kHallOfFameSize); ++i) {
    needed.push_back(ranked[i]->run);
  }
  auto is_needed = [&](const std::string& name) {
    return std::find(needed.begin(), needed.end(), name) != needed.end();
  };
  // The others, newest first (by time of change, then by name).
  std::vector<const KeptRun*> others;
  long long total = 0;
  for (const KeptRun& r : runs_) {
    // Runs with a game in the table count here as well, so large ones leave less room for the
    // others.
    total += r.size;
    if (!is_needed(r.name)) others.push_back(&r);
  }
  std::sort(others.begin(), others.end(), [](const KeptRun* a, const KeptRun* b) {
    if (a->mtime != b->mtime) return a->mtime > b->mtime;
    return a->name > b->name;
  });
  // Copies of the names, because DropRun moves the runs that others points to.
  std::vector<std::string> doomed;
  for (size_t i = 0; i < others.size(); ++i) {
    if (i >= static_cast<size_t>(kKeptOtherRuns)) {
      doomed.push_back(others[i]->name);
      total -= others[i]->size;
    }
  }
  // Goes from the oldest run that the count limit left towards the newer ones until the total
  // fits. If the limit were 2 with 3 others, the loop above would take others[2] and this one
  // would begin at others[1].
  for (size_t i = std::min(others.size(), static_cast<size_t>(kKeptOtherRuns)); i-- > 0 && total > kKeptRunsBytes;) {
    doomed.push_back(others[i]->name);
    total -= others[i]->size;
  }
  for (const std::string& name : doomed) {
    std::string path = RunPath(name);
    // A file that is already gone counts as deleted. After another failure the run stays listed,
    // so a later Prune can try again.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      messages->push_back("cannot delete the old run " + path + ": " + std::strerror(errno));
      continue;
    }
    DropRun(name);
  }
}

bool HallOfFame::Save(Error* error) {
  std::string text = std::string(kIndexHeader) + "\n";
  // Runs must come first: ReadIndex refuses a game or board line whose run it has not met yet.
  for (const KeptRun& r : runs_) {
    text +=
        "run " + r.name + " " + std::to_string(r.size) + " " + std::to_string(r.mtime) + " " + MarkWord(r.mark) + "\n";
  }
  for (const KeptGame& g : games_) {
    char note[kGameNoteSize];
    FormatGameNote(GameEntry{g.first_pass, g.last_pass, g.ended, g.score, g.world}, g.date.c_str(), note, sizeof note);
    // note + 5 skips "game " so that the run's name can go in between: "game 1 300 left 50 2 DATE"
    // becomes "game a.txt 1 300 left 50 2 DATE seen".
    text += "game " + g.run + " " + (note + 5) + (g.fresh ? " new\n" : " seen\n");
  }
  for (const BoardMark& m : marks_) {
    // Such a line would make ReadIndex refuse the whole index.
    if (!RunOf(m.run)) continue;
    text += "board " + m.run + " " + std::to_string(m.first_pass) + " " + BoardStateWord(m.state) + " " +
            std::to_string(m.id) + " " + std::to_string(m.rank) + (m.reason.empty() ? "" : " " + m.reason) + "\n";
  }
  char sum[32];
  // Computed over all the text before it, so nothing may be added between this and the sum line.
  std::snprintf(sum, sizeof sum, "# sum %016" PRIx64 "\n", Fnv1a(text));
  text += sum;
  if (!MakeFolders(IndexPath()) || !WriteBeside(IndexPath(), text, true)) {
    return Fail(error, "cannot write %s: %s", IndexPath().c_str(), std::strerror(errno));
  }
  // Cleared only once the write has succeeded; after a failure the changes still count as unsaved.
  changed_ = false;
  return true;
}

std::string ScoresText(const HallOfFame& hall) {
  std::vector<const KeptGame*> ranked = hall.Ranked();
  std::string out = "Hall of fame (" + hall.folder() + ")\n";
  if (ranked.empty()) return out + "No games yet: every game played in the window is kept here.\n";
  out += "RANK   SCORE  WORLD  ENDED       DATE (UTC)         TIME\n";
  for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kHallOfFameSize); ++i) {
    const KeptGame& g = *ranked[i];
    const KeptRun* r = hall.RunOf(g.run);
    // IsDate holds dates to 20 characters, so both cuts lie inside: "2026-12-16T17:05:12Z" is
    // shown as "2026-12-16 17:05".
    std::string date = g.date.substr(0, 10) + " " + g.date.substr(11, 5);
    char line[200];
    std::snprintf(line, sizeof line, "%4zu %7d %6d  %-10s  %-16s %7s%s%s", i + 1, g.score, g.world,
                  GameEndText(g.ended), date.c_str(), PlayTime(g.Passes()).c_str(), g.fresh ? "  NEW" : "",
                  r && r->mark == RunMark::kFailed ? "  (checks failed: not played)" : "");
    out += line;
    if (const BoardMark* m = hall.MarkOf(g.run, g.first_pass)) out += "  board: " + BoardMarkText(*m);
    out += "\n";
  }
  return out;
}

std::string GameJson(const KeptGame& g, size_t rank, const std::string& run_path, bool failed, const BoardMark* mark) {
  // Keys in the order they have always been written; text that is not UTF-8
  // (a run's file name) is written with U+FFFD in place of its bad bytes.
  nlohmann::ordered_json game = {{"rank", rank},
                                 {"score", g.score},
                                 {"world", g.world},
                                 {"ended", GameEndText(g.ended)},
                                 {"date", g.date},
                                 {"passes", g.Passes()},
                                 {"run", run_path},
                                 {"first_pass", g.first_pass},
                                 {"last_pass", g.last_pass},
                                 {"new", g.fresh},
                                 {"checks_failed", failed}};
  // A game without a mark has no "board" key at all, rather than an empty one.
  if (mark) {
    game["board"] = {
        {"state", BoardStateWord(mark->state)}, {"id", mark->id}, {"rank", mark->rank}, {"reason", mark->reason}};
  }
  // -1 keeps the object on one line, and false leaves non-ASCII text as UTF-8. The library's
  // default handler would throw on bad bytes.
  return game.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ScoresJson(const HallOfFame& hall) {
  std::vector<const KeptGame*> ranked = hall.Ranked();
  std::string out = "[";
  for (size_t i = 0; i < ranked.size() && i < static_cast<size_t>(kHallOfFameSize); ++i) {
    const KeptGame& g = *ranked[i];
    const KeptRun* r = hall.RunOf(g.run);
    // The comma goes before each entry but the first, so none trails the last, which JSON does not
    // allow. An empty ranking gives "[]".
    out += i ? ",\n " : "\n ";
    out += GameJson(g, i + 1, hall.RunPath(g.run), r && r->mark == RunMark::kFailed, hall.MarkOf(g.run, g.first_pass));
  }
  return out + (ranked.empty() ? "]\n" : "\n]\n");
}
