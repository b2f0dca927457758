// The present step shared by every loop, and the ways out of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/loop.h"
#include "harness/input_script.h"
#include "harness/quiet.h"
#include "harness/run_options.h"
#include "state/error.h"

// A recording writes a check of the game state after every 60th pass.
constexpr long long kCheckInterval = 60;

// Opens the harness's files and prepares replays; called before the data
// folder becomes the working directory. On failure returns the exit status
// (2 for a malformed input script, 1 otherwise) with the reason; returns 0
// on success.
int HarnessInit(const HarnessOptions& options, Error* error);
// The passes the input script holds (0 without one).
long long ScriptPasses();
// What watching the run adds to the present step: the replay player, or
// frame advance in a live game's window (harness/replay.h). The program
// sets one before HarnessStart; without it the machine paces and nothing
// else happens between passes.
struct PassWatcher {
  // Before the first pass.
  void (*start)();
  // The first pass shown, for a start at `asked` (--start-at).
  long long (*show_from)(long long asked);
  // Instead of the machine's pace: returns the pace time.
  long long (*pace)(long long pass);
  // After the pass's state check, before the pass is counted.
  void (*check)(long long pass);
  // After pass `pass` of `loop`, shown or not; may not return (a seek).
  void (*after_pass)(long long pass, Loop loop, bool shown);
};
void SetPassWatcher(const PassWatcher& watcher);
// Sets the buttons of the first pass and hands PresentPass and
// LeaveForLauncher to the title and pause loops (draw/loop.h).
void HarnessStart();
// Presents the screen, writes the harness's records of this pass (with a
// check of the game state every 60 passes of a recording) and reads the
// buttons of the next one. Ends the program cleanly when the run is over
// (--frames), the window is closed or a stop signal arrived, and with status
// 3 when a replay no longer matches the checks of its recording.
//
// Every output is checked as it is written. A trace or screenshot that cannot
// be written ends the run at once with "korvozap: cannot write FILE: REASON"
// and status 1, as does a recording in a headless run; in a window a failed
// recording is reported once and play goes on, to end with status 1.
void PresentPass(Loop loop);
// The one way out of the program, whatever ends it (a failed start-up, the
// end of the run, a stop signal, the window closed, EXIT): the harness's
// files closed first (the recording synced to disk), so that they are
// complete whatever happens while the machine shuts down; the music halted,
// the assets freed; then, for EXIT on a machine with a launcher, the
// launcher started in the game's place; otherwise, or when it cannot be
// started, the machine shut down and the program ended with the status.
// Status 0 becomes 1 when an output was lost on the way.
enum class Exit { kEnd, kToLauncher };
[[noreturn]] void Shutdown(int status, Exit exit = Exit::kEnd);
// Shutdown(0) that, with the files closed and the machine shut down, calls
// `then` in place of ending (to start another program); ends with status 1
// if it returns.
[[noreturn]] void ShutdownThen(void (*then)());
// The window's display is gone: says so, closes the harness's files (complete
// to the last presented pass) and ends the process with status 1 without
// shutting the machine down. Set as the backend's DisplayLostHandler.
[[noreturn]] void DisplayLost(const char* reason);
// EXIT on the title menu: Shutdown(0, Exit::kToLauncher).
[[noreturn]] void LeaveForLauncher();
// Closes the harness's files (also done by Shutdown), reporting any that
// cannot be finished.
void HarnessClose();
// Lets a tool supply the buttons of each pass instead of the keyboard or an
// input script (a computer player, say). The source is asked once per pass,
// with the number of the pass whose buttons it gives.
using ButtonSource = uint32_t (*)(long long pass);
void SetButtonSource(ButtonSource source);
// Asks the present step to end the program (from a signal handler).
void RequestStop();
// True once a stop was asked for.
bool StopRequested();
// A step the shell takes on the way out, before the machine shuts down
// (Shutdown and DisplayLost): saving what the player changed while playing.
void SetLeavingStep(void (*step)());
// A step taken when a replay no longer matches its checks, before the
// program ends with status 3 (--watch marks the kept run).
void SetDivergedStep(void (*step)());
// The program's step that frees the assets, in Shutdown after the music is
// halted.
void SetFreeingStep(void (*step)());
// The program's step that shows the hall of fame over the frozen game (Tab in
// a window), taken by frame advance; no pass runs while it is open.
void SetHallOfFameStep(void (*step)(long long pass));
void OpenHallOfFame(long long pass);

// Thrown by the present step after it has put a saved state back
// (ResumeFrom): the frame loop catches it and goes on from the loop the
// state was saved in (shell/state.h's ResumeStateHandler).
struct ResumeAt {
  Loop loop;
};

// ---- for the replay player (harness/replay.cpp)
// Where the harness stands after a pass of a replay: the script's place, the
// next check to compare, the music.
struct HarnessPlace {
  InputPlayer player;
  size_t next_check = 0;
  MusicPlace music;
};
HarnessPlace SaveHarnessPlace();
// Goes on from a saved state: the game record is already back as it was
// after pass `pass`; puts the harness's place back, plays the passes before
// `show` unseen and unheard and sets the buttons of the pass after `pass`,
// then unwinds to the frame loop, which resumes in `loop`.
[[noreturn]] void ResumeFrom(const HarnessPlace& place, long long pass, Loop loop, long long show);
// Hands the controls to the player after pass `pass`: the recording
// (--record, or NAME-from-PASS.txt beside the replay) gets the replayed
// passes with their checks, then whatever is played live.
bool TakeOverAt(long long pass, const std::vector<uint64_t>& checks, Error* error);
