#include "shell/harness.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/input.h"
#include "draw/input_script.h"
#include "draw/platform.h"
#include "shell/assets.h"
#include "shell/build_id.h"
#include "shell/checksum.h"
#include "shell/pacing_log.h"
#include "shell/timedemo.h"
#include "shell/trace.h"

namespace {

// A recording writes a check of the game state after every 60th pass.
constexpr long long kCheckInterval = 60;

InputScript g_script;
std::string g_input_name;
size_t g_next_check = 0;
InputPlayer g_player(&g_script);
bool g_replaying = false;
InputRecorder g_recorder;
std::FILE* g_trace = nullptr;
long long g_frames = -1;
bool g_timedemo = false;
std::vector<ScreenshotRequest> g_screenshots;
volatile std::sig_atomic_t g_stop = 0;
ButtonSource g_source = nullptr;

// The buttons of the given pass from the script, the tool or the keyboard.
uint32_t ButtonsFor(long long pass) {
  if (g_replaying) return g_player.Next();
  if (g_source) return g_source(pass);
  return ControlButtons();
}

// "korvozap 1.0.0 build 0123456789ab": the build, as recordings name it.
std::string ThisBuild() { return std::string("korvozap ") + kVersion + " build " + kBuildId; }

[[noreturn]] void ReplayDiverged(long long pass) {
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

// Writes this pass's check into the recording and compares it with the
// replayed script's own.
void CheckPass(long long pass) {
  bool record = g_recorder.IsOpen() && pass % kCheckInterval == 0;
  const std::vector<InputCheck>& checks = g_script.checks;
  while (g_replaying && g_next_check < checks.size() && checks[g_next_check].pass < pass) ++g_next_check;
  bool verify = g_replaying && g_next_check < checks.size() && checks[g_next_check].pass == pass;
  if (!record && !verify) return;
  uint64_t sum = StateChecksum();
  if (record) {
    char text[64];
    std::snprintf(text, sizeof text, "check %lld %016llx", pass, static_cast<unsigned long long>(sum));
    g_recorder.Comment(text);
  }
  for (; verify && g_next_check < checks.size() && checks[g_next_check].pass == pass; ++g_next_check) {
    if (checks[g_next_check].checksum != sum) ReplayDiverged(pass);
  }
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

int HarnessInit(const Options& options, std::string* error) {
  if (!options.input.empty()) {
    if (!LoadInputScript(options.input.c_str(), &g_script, error)) return 2;
    g_replaying = true;
    g_input_name = options.input;
  }
  if (!options.record.empty()) {
    if (!g_recorder.Open(options.record.c_str(), error)) return 1;
    g_recorder.Comment(("recorded by " + ThisBuild()).c_str());
  }
  if (!options.trace.empty()) {
    g_trace = std::fopen(options.trace.c_str(), "w");
    if (!g_trace) {
      *error = options.trace + ": " + std::strerror(errno);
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
  for (ScreenshotRequest& s : g_screenshots) s.path = Absolute(s.path);
  return 0;
}

void SetButtonSource(ButtonSource source) { g_source = source; }

void HarnessStart() {
  SetButtons(g_replaying || g_source ? ButtonsFor(1) : 0);
  if (g_timedemo) TimedemoStart();
}

void RequestStop() { g_stop = 1; }

void Present(Loop loop) {
  long long pass = PresentCount() + 1;
  int ticks = GetTicks();
  for (const ScreenshotRequest& s : g_screenshots) {
    if (s.pass == pass && !SaveScreenBmp(s.path.c_str())) {
      std::fprintf(stderr, "korvozap: cannot write screenshot %s: %s\n", s.path.c_str(), PlatformError());
    }
  }
  if (!LogPresentTime(PaceFrame())) Shutdown(1);
  bool open = FlipScreen();
  if (g_trace) WriteTraceLine(g_trace, pass, loop, ticks);
  ClearAudioLog();
  g_recorder.Add(CurrentButtons());
  CheckPass(pass);
  CountPresent();
  if (g_timedemo) TimedemoPresented();
  if ((g_frames > 0 && pass >= g_frames) || !open || g_stop) Shutdown(0);
  SetButtons(ButtonsFor(pass + 1));
}

void HarnessClose() {
  ClosePacingLog();
  g_recorder.Close();
  if (g_trace) {
    std::fclose(g_trace);
    g_trace = nullptr;
  }
  std::fflush(stdout);
}

void Shutdown(int status) {
  if (g_timedemo) TimedemoReport(PresentCount());
  // The files first, so that they are complete whatever happens while the
  // machine shuts down.
  if (!ClosePacingLog() && status == 0) status = 1;
  HarnessClose();
  HaltMusic();
  FreeAssets();
  PlatformQuit();
  std::exit(status);
}

void DisplayLost(const char* reason) {
  std::fprintf(stderr, "korvozap: lost the display: %s\n", reason);
  HarnessClose();
  // Not exit(): SDL cannot be shut down over the dead connection.
  _exit(1);
}

void ExitToLauncher() {
  // Only the handheld has a launcher; elsewhere EXIT ends the program.
  if (!PlatformHasLauncher()) Shutdown(0);
  HaltMusic();
  FreeAssets();
  HarnessClose();
  // The launcher is started only from its own folder and by its full path.
  if (chdir("/usr/gp2x") == 0) {
    execl("/usr/gp2x/gp2xmenu", "gp2xmenu", static_cast<char*>(nullptr));
  }
  PlatformQuit();
  std::exit(0);
}
