#include "harness/harness.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/audio.h"
#include "draw/backend.h"
#include "draw/file_output.h"
#include "draw/input.h"
#include "harness/build_id.h"
#include "harness/checksum.h"
#include "harness/export_run.h"
#include "harness/input_script.h"
#include "harness/kept_run.h"
#include "harness/pacing_log.h"
#include "harness/quiet.h"
#include "harness/timedemo.h"
#include "harness/trace.h"

namespace {

InputScript g_script;
std::string g_input_name;
size_t g_next_check = 0;
InputPlayer g_player(&g_script);
bool g_replaying = false;
InputRecorder g_recorder;
std::string g_record_path;
std::FILE* g_trace = nullptr;
std::string g_trace_path;
bool g_headless = false;
// An output failed during play in a window, where play goes on: the run then
// ends with status 1.
bool g_output_lost = false;
long long g_frames = -1;
bool g_timedemo = false;
std::vector<ScreenshotRequest> g_screenshots;
volatile std::sig_atomic_t g_stop = 0;
ButtonSource g_source = nullptr;
void (*g_leaving_step)() = nullptr;
void (*g_freeing_step)() = nullptr;
void (*g_hall_of_fame_step)(long long pass) = nullptr;
const PassWatcher* g_watcher = nullptr;

void TakeLeavingStep() {
  void (*step)() = g_leaving_step;
  g_leaving_step = nullptr;  // once, whichever way out comes first
  if (step) step();
}
// Passes before this one are played unseen and unheard (--start-at, seeks).
long long g_show_from = 1;
// --replay: the replay player decides what is shown; a recording starts when
// the player takes over.
bool g_watching = false;
std::string g_replay_path;  // its input, as an absolute path

// The buttons of the given pass from the script, the tool or the keyboard.
uint32_t ButtonsFor(long long pass) {
  if (g_replaying) return g_player.Next();
  if (g_source) return g_source(pass);
  return Machine().buttons();
}

// "korvozap 1.0.0 build 0123456789ab": the build, as recordings name it.
std::string ThisBuild() { return std::string("korvozap ") + kVersion + " build " + kBuildId; }

void (*g_diverged_step)() = nullptr;

[[noreturn]] void ReplayDiverged(long long pass) {
  if (g_diverged_step) g_diverged_step();
  std::string mine = ThisBuild();
  const std::string& recorded = g_script.recorded_by;
  if (recorded == mine) {
    std::fprintf(stderr, "korvozap: %s: replay diverged at pass %lld (recorded by this same build, %s)\n",
                 g_input_name.c_str(), pass, mine.c_str());
  } else {
    std::fprintf(stderr, "korvozap: %s: replay diverged at pass %lld (recorded by %s, this is %s)\n",
                 g_input_name.c_str(), pass, recorded.empty() ? "an unnamed build" : recorded.c_str(), mine.c_str());
    std::fprintf(stderr, "korvozap: the recording was made by another build, which played it differently\n");
  }
  Shutdown(3);
}

void CannotWrite(const std::string& path, const char* reason) {
  std::fprintf(stderr, "korvozap: cannot write %s: %s\n", path.c_str(), reason);
}

// The recording could not be written: a headless run ends at once, a game in
// a window plays on without it.
void RecordingFailed() {
  CannotWrite(g_record_path, g_recorder.Reason());
  if (g_headless) Shutdown(1);
  g_output_lost = true;
}

// Writes the trace's line of this pass and hands it to the system at once,
// so that a failure shows now and a run cut short leaves whole lines. A
// trace that cannot be written ends the run.
void WriteTrace(long long pass, Loop loop) {
  errno = 0;
  WriteTraceLine(g_trace, pass, loop);
  if (std::fflush(g_trace) == 0 && !std::ferror(g_trace)) return;
  CannotWrite(g_trace_path, std::strerror(errno != 0 ? errno : EIO));
  std::fclose(g_trace);  // what is left in its buffer cannot be written either
  g_trace = nullptr;
  Shutdown(1);
}

// Writes this pass's check into the recording and compares it with the
// replayed script's own.
void CheckPass(long long pass) {
  bool record = g_recorder.IsOpen() && pass % kCheckInterval == 0;
  bool keep = KeepingRun() && pass % kCheckInterval == 0;
  const std::vector<InputCheck>& checks = g_script.checks;
  while (g_replaying && g_next_check < checks.size() && checks[g_next_check].pass < pass) ++g_next_check;
  bool verify = g_replaying && g_next_check < checks.size() && checks[g_next_check].pass == pass;
  if (!record && !verify && !keep) return;
  uint64_t sum = StateChecksum();
  if (keep) KeepRunCheck(pass, sum);
  if (record && !g_recorder.Check(pass, sum)) RecordingFailed();
  for (; verify && g_next_check < checks.size() && checks[g_next_check].pass == pass; ++g_next_check) {
    if (checks[g_next_check].checksum != sum) ReplayDiverged(pass);
  }
}

}  // namespace

int HarnessInit(const HarnessOptions& options, Error* error) {
  if (!options.input.empty()) {
    if (!LoadInputScript(options.input.c_str(), &g_script, error)) return 2;
    g_replaying = true;
    g_input_name = options.input;
  }
  g_headless = options.headless;
  g_watching = options.replay;
  if (g_watching) g_replay_path = AbsolutePath(options.input);
  g_show_from = options.start_at;
  // The player opens its recording when it takes over, after the data folder
  // has become the working directory.
  if (!options.record.empty()) g_record_path = g_watching ? AbsolutePath(options.record) : options.record;
  if (!options.record.empty() && !g_watching) {
    if (!g_recorder.Open(options.record.c_str()) || !g_recorder.Comment(("recorded by " + ThisBuild()).c_str())) {
      Fail(error, "cannot write %s: %s", options.record.c_str(), g_recorder.Reason());
      return 1;
    }
  }
  if (!options.trace.empty()) {
    g_trace_path = options.trace;
    g_trace = std::fopen(options.trace.c_str(), "w");
    if (!g_trace) {
      Fail(error, "cannot write %s: %s", options.trace.c_str(), std::strerror(errno));
      HarnessClose();
      return 1;
    }
    static char buffer[1 << 16];
    std::setvbuf(g_trace, buffer, _IOFBF, sizeof buffer);
  }
  if (!options.pacing_log.empty() && !OpenPacingLog(options.pacing_log, error)) return 1;
  g_frames = options.frames;
  g_timedemo = options.timedemo;
  // A timedemo plays its script to the end, or to --frames if that comes first.
  if (g_timedemo && (g_frames < 0 || g_frames > g_script.total_passes)) {
    g_frames = g_script.total_passes > 0 ? g_script.total_passes : 1;
  }
  g_screenshots = options.screenshots;
  for (ScreenshotRequest& s : g_screenshots) s.path = AbsolutePath(s.path);
  if (int status = ExportRunInit(options, g_script.total_passes, &g_frames, error)) {
    HarnessClose();
    return status;
  }
  return 0;
}

long long ScriptPasses() { return g_script.total_passes; }

void SetPassWatcher(const PassWatcher& watcher) {
  g_watcher = &watcher;
  if (watcher.show_from) g_show_from = watcher.show_from(g_show_from);
}

void SetButtonSource(ButtonSource source) { g_source = source; }

void HarnessStart() {
  SetLoopHooks(LoopHooks{PresentPass, LeaveForLauncher});
  if (g_watcher && g_watcher->start) g_watcher->start();
  if (g_show_from > 1) BeginQuiet();
  SetButtons(g_replaying || g_source ? ButtonsFor(1) : 0);
  if (!ExportRunStart()) Shutdown(1);
  if (g_timedemo) TimedemoStart();
}

void RequestStop() { g_stop = 1; }
bool StopRequested() { return g_stop != 0; }
void SetLeavingStep(void (*step)()) { g_leaving_step = step; }
void SetDivergedStep(void (*step)()) { g_diverged_step = step; }
void SetFreeingStep(void (*step)()) { g_freeing_step = step; }
void SetHallOfFameStep(void (*step)(long long pass)) { g_hall_of_fame_step = step; }
void OpenHallOfFame(long long pass) {
  if (g_hall_of_fame_step) g_hall_of_fame_step(pass);
}

void PresentPass(Loop loop) {
  long long pass = PresentCount() + 1;
  const Backend& machine = Machine();
  bool shown = pass >= g_show_from;
  bool open = true;
  if (shown) {
    for (const ScreenshotRequest& s : g_screenshots) {
      Error error;
      if (s.pass == pass && !machine.save_screen_bmp(s.path.c_str(), &error)) {
        CannotWrite(s.path, error.text);
        Shutdown(1);
      }
    }
    if (!ExportRunPresent()) Shutdown(1);
    if (!LogPresentTime(g_watcher && g_watcher->pace ? g_watcher->pace(pass) : machine.pace())) Shutdown(1);
    open = machine.present();
    if (g_trace) WriteTrace(pass, loop);
  }
  NoteMusic(pass);
  ClearAudioLog();
  if (!g_recorder.Add(CurrentButtons())) RecordingFailed();
  KeepRunPass(pass, CurrentButtons());
  CheckPass(pass);
  if (g_watcher && g_watcher->check) g_watcher->check(pass);
  CountPresent();
  if (g_timedemo) TimedemoPresented();
  if ((g_frames > 0 && pass >= g_frames) || !open || g_stop) Shutdown(0);
  if (pass + 1 == g_show_from) EndQuiet(pass + 1);
  if (g_watcher && g_watcher->after_pass) g_watcher->after_pass(pass, loop, shown);
  // The player's buttons are read as late as the next pass allows.
  if (!g_replaying && !g_source && pass + 1 >= g_show_from) machine.await_buttons();
  SetButtons(ButtonsFor(pass + 1));
}

HarnessPlace SaveHarnessPlace() { return HarnessPlace{g_player, g_next_check, CurrentMusicPlace()}; }

void ResumeFrom(const HarnessPlace& place, long long pass, Loop loop, long long show) {
  g_player = place.player;
  g_next_check = place.next_check;
  SetMusicPlace(place.music);
  ClearAudioLog();
  g_show_from = show;
  if (pass + 1 < show) {
    BeginQuiet();
  } else {
    EndQuiet(pass + 1);
  }
  SetButtons(ButtonsFor(pass + 1));
  throw ResumeAt{loop};
}

bool TakeOverAt(long long pass, const std::vector<uint64_t>& checks, Error* error) {
  if (g_record_path.empty()) {
    std::string name = g_replay_path;
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    g_record_path = name + "-from-" + std::to_string(pass) + ".txt";
  }
  if (!g_recorder.Open(g_record_path.c_str()) || !g_recorder.Comment(("recorded by " + ThisBuild()).c_str())) {
    return Fail(error, "cannot write %s: %s", g_record_path.c_str(), g_recorder.Reason());
  }
  // The replayed passes, with the checks a live recording would have written.
  InputPlayer from_start(&g_script);
  for (long long p = 1; p <= pass; ++p) {
    bool ok = g_recorder.Add(from_start.Next());
    if (ok && p % kCheckInterval == 0 && static_cast<size_t>(p / kCheckInterval) < checks.size()) {
      ok = g_recorder.Check(p, checks[static_cast<size_t>(p / kCheckInterval)]);
    }
    if (!ok) return Fail(error, "cannot write %s: %s", g_record_path.c_str(), g_recorder.Reason());
  }
  std::fprintf(stderr, "korvozap: taking over at pass %lld; recording to %s\n", pass, g_record_path.c_str());
  g_replaying = false;
  return true;
}

void HarnessClose() {
  KeepRunEnd();
  if (!ClosePacingLog()) g_output_lost = true;
  if (!ExportRunClose(StopRequested())) g_output_lost = true;
  if (!g_recorder.Close()) {
    CannotWrite(g_record_path, g_recorder.Reason());
    g_output_lost = true;
  }
  if (g_trace) {
    if (std::fclose(g_trace) != 0) {
      CannotWrite(g_trace_path, std::strerror(errno));
      g_output_lost = true;
    }
    g_trace = nullptr;
  }
  std::fflush(stdout);
}

void Shutdown(int status, Exit exit) {
  if (g_timedemo) TimedemoReport(PresentCount());
  // The files first, so that they are complete whatever happens while the
  // machine shuts down.
  HarnessClose();
  if (status == 0 && g_output_lost) status = 1;
  TakeLeavingStep();
  HaltMusic();
  if (g_freeing_step) g_freeing_step();
  const Backend& machine = Machine();
  // The launcher is started only from its own folder and by its full path;
  // if it cannot be, the program ends as anywhere else.
  if (exit == Exit::kToLauncher && machine.has_launcher && chdir("/usr/gp2x") == 0) {
    execl("/usr/gp2x/gp2xmenu", "gp2xmenu", static_cast<char*>(nullptr));
  }
  machine.quit();
  std::exit(status);
}

void ShutdownThen(void (*then)()) {
  HarnessClose();
  TakeLeavingStep();
  HaltMusic();
  if (g_freeing_step) g_freeing_step();
  Machine().quit();
  then();
  std::exit(1);
}

void DisplayLost(const char* reason) {
  std::fprintf(stderr, "korvozap: lost the display: %s\n", reason);
  HarnessClose();
  TakeLeavingStep();
  // Not exit(): the machine cannot be shut down over the dead connection.
  _exit(1);
}

void LeaveForLauncher() { Shutdown(0, Exit::kToLauncher); }
