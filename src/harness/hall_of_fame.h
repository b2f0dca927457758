// The hall of fame: the runs kept in the player's data folder (runs/), the
// games each holds (noted in the run file itself as "# game" comments, see
// shell/kept_run.h) and one index of them all, written atomically. The index
// only saves reading the runs again: a damaged one is rebuilt from them, and
// a run changed, damaged or deleted by hand is read again or dropped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "harness/game_log.h"
#include "state/error.h"

// The games shown in the table.
constexpr int kHallOfFameSize = 10;
// Runs holding none of them: the newest this many are kept.
constexpr int kKeptOtherRuns = 20;
// The runs folder is kept under this many bytes, oldest unneeded runs going
// first (runs holding a game of the table always stay: at most ten runs).
constexpr long long kKeptRunsBytes = 50LL << 20;
// The index file in the data folder, and the runs' folder in it.
constexpr const char* kIndexFile = "index.txt";
constexpr const char* kRunsFolder = "runs";

// The data folder: $XDG_DATA_HOME/korvozap, else HOME/.local/share/korvozap
// (XDG_DATA_HOME unset or not absolute); "" when neither can be told.
std::string DataHomePath(const char* xdg_data_home, const char* home);
// The same from the environment (HOME, else the password database).
std::string DataHomePath();

// "game-over", "left", "unfinished": how an end is written in the files.
const char* GameEndWord(GameEnd end);
bool ParseGameEndWord(const std::string& word, GameEnd* end);
// A run's "# game" comment, "game FIRST LAST END SCORE WORLD DATE", into a
// buffer of kGameNoteSize (written while playing: nothing is allocated).
constexpr size_t kGameNoteSize = 160;
void FormatGameNote(const GameEntry& e, const char* date, char* out, size_t size);

enum class RunMark {
  kOk,
  kDamaged,  // not a readable recording: its games are dropped
  kFailed    // its checks failed when it was watched: shown, never played
};

struct KeptRun {
  std::string name;    // the file's name in runs/
  long long size = 0;  // its size and time of change when last read
  long long mtime = 0;
  RunMark mark = RunMark::kOk;
};

// A game sent to a score board, as far as the game knows: waiting to be sent
// (a best not yet acknowledged: sent at the next start), sent as the board's
// run ID, verified (with the player's rank then) or refused (with the
// board's reason). Kept in the index beside its run.
enum class BoardState { kPending, kSent, kVerified, kRefused };
const char* BoardStateWord(BoardState state);  // "pending", "sent", ...
struct BoardMark {
  std::string run;  // the kept run's file name
  long long first_pass = 0;
  BoardState state = BoardState::kPending;
  long long id = 0;    // the board's run (sent and after)
  long long rank = 0;  // verified: the player's rank on the board (0: not in its first pages)
  std::string reason;  // refused: the board's reason
};
// The mark as the tables say it: "SENT", "RANK 12", "REFUSED: reason", ...
std::string BoardMarkText(const BoardMark& mark);

// m:ss (or h:mm:ss) of play at the game's passes a second.
std::string PlayTime(long long passes);

struct KeptGame {
  std::string run;
  long long first_pass = 0, last_pass = 0;
  GameEnd ended = GameEnd::kUnfinished;
  int score = 0, world = 0;
  std::string date;    // the end of the game, UTC: 2026-12-16T17:05:12Z
  bool fresh = false;  // NEW: made the table and not shown since
  long long Passes() const { return last_pass - first_pass + 1; }
};

class HallOfFame {
 public:
  // Reads the folder's index and checks it against the runs: runs gone are
  // dropped, runs changed read again, runs not in it added; a damaged index
  // is rebuilt from the runs. Each problem is one message (without the
  // program's name). Nothing is written.
  void Load(const std::string& folder, std::vector<std::string>* messages);
  // The games in order of rank: score, the higher first; then the earlier.
  std::vector<const KeptGame*> Ranked() const;
  // Reads a run (just finished) and adds or replaces it; its games that make
  // the table are NEW, but for those ended by pass `shown_through` (the
  // table was shown with them while the run went on).
  void AddRun(const std::string& name, long long shown_through, std::vector<std::string>* messages);
  // Deletes the runs beyond the bounds above, oldest unneeded first.
  void Prune(std::vector<std::string>* messages);
  // Writes the index (atomically). False with the reason.
  bool Save(Error* error);
  // True when what Save would write differs from what Load read.
  bool Changed() const { return changed_; }
  void MarkFailed(const std::string& run);
  // The table was shown: no game is NEW any more.
  void ClearNew();
  // The board's marks of games (at most one a game).
  const BoardMark* MarkOf(const std::string& run, long long first_pass) const;
  void SetMark(const BoardMark& mark);
  const std::vector<BoardMark>& marks() const { return marks_; }
  const std::vector<KeptRun>& runs() const { return runs_; }
  const KeptRun* RunOf(const std::string& name) const;
  const std::string& folder() const { return folder_; }
  std::string RunsPath() const { return folder_ + "/" + kRunsFolder; }
  std::string RunPath(const std::string& name) const { return RunsPath() + "/" + name; }
  std::string IndexPath() const { return folder_ + "/" + kIndexFile; }

 private:
  bool ReadIndex(std::string* problem);
  // Reads a run file's games; the run is marked damaged when it cannot be read.
  void ReadRun(KeptRun* run, std::vector<std::string>* messages);
  void DropRun(const std::string& name);
  long long GamesOf(const std::string& name) const;

  std::string folder_;
  std::vector<KeptRun> runs_;
  std::vector<KeptGame> games_;
  std::vector<BoardMark> marks_;
  bool changed_ = false;
};

// The table as text (rank, score, world, how it ended, date, play time) or
// as JSON (one object per game); NEW and failed runs are marked.
std::string ScoresText(const HallOfFame& hall);
std::string ScoresJson(const HallOfFame& hall);
// One game of the table as a JSON object, as ScoresJson writes each; with
// its board's mark ("board": {"state", "id", "rank", "reason"}) when it has one.
std::string GameJson(const KeptGame& game, size_t rank, const std::string& run_path, bool failed,
                     const BoardMark* mark = nullptr);
