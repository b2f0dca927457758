// What the board keeps: players, runs and the games found in them, and the
// verdict of a verification, as the store, the server and the workers pass
// them around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/board_limits.h"

// The two boards a run can be on (kPlayedBoard, kToolsBoard) are named in
// state/board_limits.h, which the game's client shares.

// One game of a run, as the verifier found it by playing the run.
struct BoardGame {
  long long score = 0;
  int world = 0;
  std::string ended;  // how it ended, as the game's log names it
  long long first_pass = 0;
  long long last_pass = 0;
};

// The outcome of playing a run: verified with its games, or refused with the
// reason; and the fingerprints of its play (verify.h), by which a copy of it
// is known.
struct Verdict {
  bool verified = false;
  std::string reason;
  std::vector<BoardGame> games;
  std::vector<uint64_t> fingerprints;  // sorted, each once
  std::string board = kToolsBoard;     // kPlayedBoard or kToolsBoard
};

struct RunRecord {
  long long id = 0;
  std::string player;
  std::string status;  // "queued", "verified" or "refused"
  std::string reason;
  std::vector<BoardGame> games;
  bool hidden = false;  // kept, but off the board (the operator's choice)
  std::string board;    // kPlayedBoard or kToolsBoard, once it has a verdict
};

struct BoardEntry {
  std::string player;
  long long score = 0;
  int world = 0;
  long long run = 0;
  long long first_pass = 0;
  long long last_pass = 0;
  long long date = 0;  // when the run was submitted, seconds since 1970 (UTC)
};

// The verifications done by every worker sharing the database, by outcome:
// "verified", "refused", or "none" (the machine failed it, or the worker
// stopped: no verdict); how many, and the CPU time their children used.
struct VerificationTotal {
  std::string outcome;
  long long count = 0;
  long long cpu_microseconds = 0;
};

// A run claimed by a worker until lease_until.
struct Job {
  long long id = 0;
  std::string recording;
};
