// The games of a run: fed the game record after every pass, it notes each
// game played (PLAY to game over, or to SELECT): the pass where PLAY was
// chosen, the pass where the game ended, how it ended, and the final score
// and world as the game's own record holds them. Nothing is allocated: the
// log holds at most kMaxGamesPerRun games.
#pragma once

enum class GameEnd {
  kGameOver,   // the game-over screen ran out (state 4 to the title)
  kLeft,       // SELECT during play (state 1 to the title)
  kUnfinished  // still being played when the log was read
};

// "game over", "left" or "unfinished".
const char* GameEndText(GameEnd end);

struct GameEntry {
  long long first_pass;  // the pass in which PLAY was chosen
  long long last_pass;   // the pass that returned to the title (so far, while unfinished)
  GameEnd ended;
  int score;  // the play context's score after last_pass
  int world;  // and its world
};

// The games one log holds. A game lasts at least 252 passes (PLAY, the
// next-world screen, one play frame, SELECT), so this is over 4 hours of the
// shortest games at 60 passes a second; a run with more keeps its best
// games: the lowest-scoring finished game makes room for the next.
constexpr int kMaxGamesPerRun = 1024;

class GameLog {
 public:
  // Forgets every game: the program is on the title, before its first pass.
  void Reset();
  // Reads the game record after pass `pass` (passes fed in order, one by
  // one, from pass 1).
  void AfterPass(long long pass);
  // The games noted, in order of play; the last may be unfinished.
  int Count() const { return count_; }
  const GameEntry& Get(int i) const { return entries_[i]; }
  // Finished games dropped to make room (see kMaxGamesPerRun).
  long long Dropped() const { return dropped_; }

 private:
  void Begin(long long pass);

  GameEntry entries_[kMaxGamesPerRun];
  int count_ = 0;
  long long dropped_ = 0;
  int state_ = 0;  // gamestate after the previous pass
};
