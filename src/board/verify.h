// Verification: a run is played from power-on with the game's own code, on
// a machine without window, sound or pacing, and every check line of the
// recording is compared with the game's state on its pass. The games, their
// scores and worlds come from that play alone.
#pragma once

#include <string>

#include "board/records.h"
#include "state/board_limits.h"

// ---- the fingerprints of a run's play: a game belongs to whoever sent it first
// While it plays a run, the verifier hashes the play context after every
// pass (score, lives, the formation, the ship, every shot: what the player's
// game is, and neither the clock nor the title screen, which are the same
// for everyone). Only passes of a game in play with a score above 0 count,
// and a pass whose play context is the same as the one before (a pause, a
// still moment) is not counted again. A fingerprint is the hash of a window
// of kCopyWindow counted passes in a row: the window that opens each game,
// or the whole of a game that has fewer, and the window ending at each
// counted pass whose hash has its top kCopyAnchorBits bits zero (one pass in
// 64, chosen by what the game did, so that a copy shifted by passes put
// before it, or with pauses added, has the same anchors). Two runs sharing
// kCopyWindow counted passes may share a fingerprint; sharing a further
// 600 (10 s), they do so with a chance better than 99.99 %.
constexpr int kCopyWindow = 1200;  // 20 s of play
constexpr int kCopyAnchorBits = 6;
// The most fingerprints one run keeps (an 8-hour run has about 27,000).
constexpr size_t kMaxFingerprints = 65536;

struct InputScript;

// The board a run goes on (records.h): kPlayedBoard when it carries the
// signs of having been played through the game, as its recorder writes
// them: the recorder's header on its first line, "# recorded by korvozap
// VERSION build ID" on its second, and a check at every kCheckInterval-th
// pass all the way to its end; kToolsBoard otherwise. Anyone can write
// those lines: this keeps honest tool-made runs apart, it does not prove
// that a person played.
std::string BoardOf(const std::string& recording, const InputScript& script);

// Plays the recording and returns the verdict. It runs the game itself, so
// it may be called once per process only: the board calls it in a child
// process of its own (--verify-child), with limits on CPU time and memory.
Verdict PlayRecording(const std::string& recording);

// The verdict as the child hands it to its worker, and back.
std::string VerdictToJson(const Verdict& verdict);
bool VerdictFromJson(const std::string& text, Verdict* verdict);
