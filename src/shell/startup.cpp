#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/platform.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "shell/assets.h"
#include "shell/harness.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "shell/stop_signals.h"

#ifndef KZ_BUILD_ASSETS
#define KZ_BUILD_ASSETS ""
#endif
#ifndef KZ_INSTALL_DATA
#define KZ_INSTALL_DATA "/usr/local/share/korvozap"
#endif
#ifndef KZ_DATA_FROM_BIN
#define KZ_DATA_FROM_BIN "../share/korvozap"
#endif

namespace {

bool HoldsAssets(const std::string& dir) {
  struct stat st;
  return stat((dir + "/gfx").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && stat((dir + "/sfx").c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// The data folder of an installed game, found from the program file itself,
// so that the installation works wherever it was put.
std::string InstalledBesideProgram() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = '\0';
  std::string dir(exe);
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return "";
  return dir.substr(0, slash + 1) + KZ_DATA_FROM_BIN;
}

// The folder with gfx/ and sfx/: the one asked for, else the working
// directory, else the one installed with the program, else the build tree's,
// else the installed one named at build time.
std::string FindDataFolder(const std::string& asked) {
  if (!asked.empty()) return asked;
  if (HoldsAssets(".")) return ".";
  std::string beside = InstalledBesideProgram();
  if (!beside.empty() && HoldsAssets(beside)) return beside;
  std::string build = KZ_BUILD_ASSETS;
  if (!build.empty() && HoldsAssets(build)) return build;
  return KZ_INSTALL_DATA;
}

// Reads the player's settings file into *settings, reporting each line it
// cannot take. True when there is no file yet.
bool ReadSettings(const std::string& path, Settings* settings) {
  std::vector<std::string> messages;
  SettingsRead read = LoadSettings(path, KeyNames(), settings, &messages);
  for (const std::string& m : messages) std::fprintf(stderr, "korvozap: %s\n", m.c_str());
  return read == SettingsRead::kMissing;
}

}  // namespace

int RunGame(const Options& options) {
  InstallStopSignals();
  // Screenshots go to the folder the game was started in.
  char cwd[PATH_MAX];
  std::string start_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::string error;
  if (int status = HarnessInit(options, &error)) {
    std::fprintf(stderr, "%s%s\n", status == 2 ? "" : "korvozap: ", error.c_str());
    return status;
  }
  std::string data = FindDataFolder(options.data);
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "korvozap: cannot use the data folder %s: %s\n", data.c_str(), std::strerror(errno));
    HarnessClose();
    return 1;
  }

  // The player's settings in a window, never headless; the command line wins.
  std::string settings_path = options.headless ? "" : SettingsPath();
  Settings settings;
  bool first_run = !settings_path.empty() && ReadSettings(settings_path, &settings);
  settings = ApplyCommandLine(settings, options);

  PlatformOptions platform;
  platform.headless = options.headless;
  platform.pads = !options.headless;
  platform.scale = settings.scale;
  platform.fullscreen = settings.fullscreen;
  platform.volume_music = settings.volume_music;
  platform.volume_effects = settings.volume_effects;
  platform.pause_on_focus_loss = settings.pause_on_focus_loss;
  platform.bindings = settings.bindings;
  platform.screenshot_dir = start_dir;
  platform.unpaced = options.timedemo;
  SetDisplayLostHandler(DisplayLost);
  if (!PlatformInit(platform)) {
    HarnessClose();
    return 1;
  }
  if (!PlatformOpenScreen()) {
    std::fprintf(stderr, "Couldn't set video mode: %s\n", PlatformError());
    HarnessClose();
    return 1;
  }
  // The first run in a window leaves the defaults for the player to change.
  if (first_run && !WriteDefaultSettings(settings_path, &error)) std::fprintf(stderr, "korvozap: %s\n", error.c_str());
  if (!PlatformOpenAudio()) std::fprintf(stderr, "korvozap: no sound device, playing silently: %s\n", PlatformError());
  PlatformOpenControls();

  char message[512];
  if (!LoadAssets(message, sizeof message)) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvozap: %s\n", message);
    FreeAssets();
    HarnessClose();
    PlatformQuit();
    return 1;
  }
  SetWindowIcon(Sprites, 0, 128, 32, 32);  // the ship
  SetStartValues(play);
  init_starfield();
  InitExplosion();
  HarnessStart();

  for (;;) {
    RunStateHandler(play);
    Present(Loop::kFrame);
  }
}
