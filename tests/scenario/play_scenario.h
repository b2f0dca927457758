// Helpers for the play-field scenarios: the passes at which a game started
// with START on the first pass reaches play, and readers for trace fields.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

// START on pass 1 chooses PLAY; the next-world screen of world 1 runs on
// passes 2 to 251 and sets the world up on the last of them.
inline constexpr long long kFirstPlayPass = 252;
inline const std::string kStartGame = "1 START\n250 -\n";

// The pass that presents play frame k (1-based) of a game started that way.
inline long long PlayPass(long long k) { return kFirstPlayPass - 1 + k; }

// A trace float, back in the single precision it was printed from.
inline float F(const nlohmann::json& v) { return static_cast<float>(v.get<double>()); }

inline std::vector<std::string> AudioOf(const nlohmann::json& pass) {
  return pass["audio"].get<std::vector<std::string>>();
}

inline bool HasAudio(const nlohmann::json& pass, const std::string& what) {
  for (const auto& a : pass["audio"]) {
    if (a == what) return true;
  }
  return false;
}

// The first pass number from `from` on whose trace line `pred` holds, or 0.
template <typename Pred>
long long FindPass(const std::vector<nlohmann::json>& trace, long long from, Pred pred) {
  for (long long p = from; p <= static_cast<long long>(trace.size()); ++p) {
    if (pred(trace[static_cast<size_t>(p - 1)])) return p;
  }
  return 0;
}

// The enemy shot in `slot` on a trace line, or null.
inline const nlohmann::json* EnemyShotIn(const nlohmann::json& pass, int slot) {
  for (const auto& s : pass["enemy_shots"]) {
    if (s[0] == slot) return &s;
  }
  return nullptr;
}

// Whether cell (col, row) is live in a trace line's grid string.
inline bool Live(const nlohmann::json& pass, int col, int row) {
  std::string grid = pass["grid"];
  int rows = pass["rows"];
  return grid.at(static_cast<size_t>(col * rows + row)) == '1';
}
