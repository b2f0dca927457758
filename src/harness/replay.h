// The replay player (--replay FILE): a recording watched in the window, with
// pause, one pass on, fast and slow play, seeking, and taking over. Seeks put
// back a state saved along the run and play the passes up to the one asked
// for unseen and unheard, so that they land on exactly the state playing
// from the start reaches. Frame advance, for a live game, lives here too.
#pragma once

#include "draw/loop.h"
#include "harness/harness.h"
#include "harness/run_options.h"
#include "state/error.h"

// What the program hands the present step (SetPassWatcher): for --replay,
// the player (ReplayInit first); for a live game in a window, frame advance.
const PassWatcher& ReplayWatcher();
const PassWatcher& FrameAdvanceWatcher();

// Reads --replay-commands (the player's commands from a file, for tests)
// and sets aside the room for the saved states. False with the reason.
bool ReplayInit(const HarnessOptions& options, long long total_passes, Error* error);
// The first pass shown, for a start at `asked`: in a window, after the whole
// recording has been played unseen once (1.4 s for 30 minutes), so that no
// seek has to play more than the 2 seconds between saved states (further
// apart in a recording longer than an hour, so that they take at most about
// 12 MB). A recording longer than a day is refused.
long long ReplayShowFrom(long long asked);
// The state before the first pass, saved.
void ReplayStart();
// Keeps the state check of every 60th pass, as a recording would write it
// (before the pass is counted), for taking over.
void ReplayCheck(long long pass);
// The pass rate of the player's speed (4 times while fast-forward is held,
// half when slow); returns the machine's pace time.
long long ReplayPace(long long pass);
// After pass `pass` of `loop` (shown or not): saves the state every few
// seconds, follows the keys or the commands and waits while paused. A seek
// does not return.
void ReplayAfterPass(long long pass, Loop loop, bool shown);
// A live game in a window: the frame-advance key freezes the whole loop after
// this pass and lets one pass through per press.
void FrameAdvance(long long pass);
