/*
 * Turns the game state seen after each pass into a list of games. AfterPass compares it with
 * state_, kept from the pass before: leaving the title adds an entry through Begin, and each pass
 * up to the return to the title refreshes that entry.
 */
#include "harness/game_log.h"

#include <cstring>

#include "state/game.h"

const char* GameEndText(GameEnd end) {
  switch (end) {
    case GameEnd::kGameOver: return "game over";
    case GameEnd::kLeft: return "left";
    case GameEnd::kUnfinished: return "unfinished";
  }
  return "unfinished";
}

void GameLog::Reset() {
  count_ = 0;
  dropped_ = 0;
  state_ = kStateTitle;
}

void GameLog::Begin(long long pass) {
  if (count_ == kMaxGamesPerRun) {
    // Full: the lowest-scoring finished game (the earliest of equals) goes.
    int worst = 0;
    for (int i = 1; i < count_; ++i) {
      if (entries_[i].score < entries_[worst].score) worst = i;
    }
    // Closes the gap and keeps the order of play: with 1024 entries and worst at 1000, 23 entries
    // move down.
    std::memmove(&entries_[worst], &entries_[worst + 1], sizeof entries_[0] * static_cast<size_t>(count_ - worst - 1));
    --count_;
    ++dropped_;
  }
  entries_[count_++] = GameEntry{pass, pass, GameEnd::kUnfinished, game.play.score, game.play.world};
}

void GameLog::AfterPass(long long pass) {
  const int now = game.gamestate;
  const bool was_playing = state_ != kStateTitle;
  const bool playing = now != kStateTitle;
  if (!was_playing && playing) Begin(pass);
  if (was_playing || playing) {
    GameEntry& e = entries_[count_ - 1];
    e.last_pass = pass;
    e.score = game.play.score;
    e.world = game.play.world;
    // state_ still holds the previous pass's state here, so it is updated last.
    if (was_playing && !playing) e.ended = state_ == kStateGameOver ? GameEnd::kGameOver : GameEnd::kLeft;
  }
  state_ = now;
}
