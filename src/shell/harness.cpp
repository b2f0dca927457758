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
#include "shell/trace.h"

namespace {

InputScript g_script;
InputPlayer g_player(&g_script);
bool g_replaying = false;
InputRecorder g_recorder;
std::FILE* g_trace = nullptr;
long long g_frames = -1;
std::vector<ScreenshotRequest> g_screenshots;
volatile std::sig_atomic_t g_stop = 0;
ButtonSource g_source = nullptr;

// The buttons of the given pass from the script, the tool or the keyboard.
uint32_t ButtonsFor(long long pass) {
  if (g_replaying) return g_player.Next();
  if (g_source) return g_source(pass);
  return KeyboardButtons();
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
  }
  if (!options.record.empty() && !g_recorder.Open(options.record.c_str(), error)) return 1;
  if (!options.trace.empty()) {
    g_trace = std::fopen(options.trace.c_str(), "w");
    if (!g_trace) {
      *error = options.trace + ": " + std::strerror(errno);
      return 1;
    }
    static char buffer[1 << 16];
    std::setvbuf(g_trace, buffer, _IOFBF, sizeof buffer);
  }
  g_frames = options.frames;
  g_screenshots = options.screenshots;
  for (ScreenshotRequest& s : g_screenshots) s.path = Absolute(s.path);
  return 0;
}

void SetButtonSource(ButtonSource source) { g_source = source; }

void HarnessStart() { SetButtons(g_replaying || g_source ? ButtonsFor(1) : 0); }

void RequestStop() { g_stop = 1; }

void Present(Loop loop) {
  long long pass = PresentCount() + 1;
  int ticks = GetTicks();
  for (const ScreenshotRequest& s : g_screenshots) {
    if (s.pass == pass && !SaveScreenBmp(s.path.c_str())) {
      std::fprintf(stderr, "korvozap: cannot write screenshot %s: %s\n", s.path.c_str(), PlatformError());
    }
  }
  PaceFrame();
  bool open = FlipScreen();
  if (g_trace) WriteTraceLine(g_trace, pass, loop, ticks);
  ClearAudioLog();
  g_recorder.Add(CurrentButtons());
  CountPresent();
  if ((g_frames > 0 && pass >= g_frames) || !open || g_stop) Shutdown(0);
  SetButtons(ButtonsFor(pass + 1));
}

void HarnessClose() {
  g_recorder.Close();
  if (g_trace) {
    std::fclose(g_trace);
    g_trace = nullptr;
  }
  std::fflush(stdout);
}

void Shutdown(int status) {
  HaltMusic();
  FreeAssets();
  HarnessClose();
  PlatformQuit();
  std::exit(status);
}

void ExitToLauncher() {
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
