// A player's name on a score board: the board (korvozap-board), the game's
// settings (board_name) and the browser's page all take names by this one
// rule. The page reads it from facts.js, which the build writes from this
// file (src/backends/browser/CMakeLists.txt: keep each `constexpr` line a
// plain string without quotes or backslashes in it). Names are told apart
// without regard to case: ALICE is alice.
#pragma once

#include <string>

// The rule as an ECMAScript regular expression (C++'s std::regex and the
// page's RegExp read it alike).
constexpr char kPlayerNamePattern[] = "^[A-Za-z0-9_-]{1,16}$";
// The rule in words, for messages.
constexpr char kPlayerNameRule[] = "1 to 16 of A-Z a-z 0-9 _ -";

// Where the browser page keeps {name, token} of its player on the board
// serving it (localStorage), which the board's web site reads too.
constexpr char kBoardKey[] = "korvozap-board";

bool ValidPlayerName(const std::string& name);
