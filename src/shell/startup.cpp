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

#include "draw/audio.h"
#include "draw/backend.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "harness/harness.h"
#include "harness/kept_run.h"
#include "harness/replay.h"
#include "play/world.h"
#include "shell/assets.h"
#include "shell/board_client.h"
#include "shell/hall_window.h"
#include "shell/options.h"
#include "shell/scores_command.h"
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
  SettingsRead read = LoadSettings(path, Machine().key_names(), settings, &messages);
  for (const std::string& m : messages) std::fprintf(stderr, "korvozap: %s\n", m.c_str());
  return read == SettingsRead::kMissing;
}

// The settings file, and the settings the run started with (after the
// command line): what differs from them at the end was changed while
// playing.
std::string g_settings_path;
Settings g_settings_at_start;

// Saves into the settings file what the player changed while playing: the
// volumes and full screen. A file that cannot be written is one message.
void SaveChangedSettings() {
  const Backend& machine = Machine();
  if (g_settings_path.empty() || !machine.player_choices) return;
  PlayerChoices choices;
  choices.volume_music = g_settings_at_start.volume_music;
  choices.volume_effects = g_settings_at_start.volume_effects;
  choices.fullscreen = g_settings_at_start.fullscreen;
  machine.player_choices(&choices);
  Settings now = g_settings_at_start;
  now.volume_music = choices.volume_music;
  now.volume_effects = choices.volume_effects;
  now.fullscreen = choices.fullscreen;
  Error reason;
  if (!SaveSettings(g_settings_path, g_settings_at_start, now, &reason)) {
    std::fprintf(stderr, "korvozap: %s\n", reason.text);
  }
}

}  // namespace

int RunGame(const Options& asked) {
  Options options = asked;
  // The board's settings (board_url, board_name) for the board's commands.
  auto board_settings = [] {
    Settings settings;
    std::vector<std::string> messages;
    LoadSettings(SettingsPath(), BuiltInBackend().key_names(), &settings, &messages);
    for (const std::string& m : messages) std::fprintf(stderr, "korvozap: %s\n", m.c_str());
    return settings;
  };
  // Sent to the board, or the board printed; nothing is played.
  if (!options.submit.empty()) return SubmitRun(options, board_settings());
  if (options.world) return PrintWorld(options, board_settings());
  if (options.scores) return PrintScores(options);
  if (options.watch > 0) {
    if (int status = ResolveWatch(&options)) return status;
  }
  if (options.watch_world > 0) {
    if (int status = ResolveWorldWatch(&options, board_settings())) return status;
  }
  InstallStopSignals();
  Error reason;
  SetFreeingStep(FreeAssets);
  if (int status = HarnessInit(options, &reason)) {
    std::fprintf(stderr, "korvozap: %s\n", reason.text);
    return status;
  }
  // Runs are kept in a window, and headless when asked; a replay is not a run.
  std::string data_home;
  bool keep =
      (!options.headless || options.keep_runs) && !options.replay && options.watch == 0 && options.watch_world == 0;
  if (keep) data_home = DataHomeFor(options.data_home);
  SetHallWindowOptions(options);
  SetHallOfFameStep(ShowHallOfFame);
  if (options.replay) {
    if (!ReplayInit(options, ScriptPasses(), &reason)) {
      HarnessClose();
      std::fprintf(stderr, "%s\n", reason.text);
      return 2;
    }
    SetPassWatcher(ReplayWatcher());
  } else if (!options.headless) {
    SetPassWatcher(FrameAdvanceWatcher());
  }
  std::string data = FindDataFolder(options.data);
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "korvozap: cannot use the data folder %s: %s\n", data.c_str(), std::strerror(errno));
    Shutdown(1);
  }

  UseBackend(BuiltInBackend());
  const Backend& machine = Machine();

  // The player's settings in a window, never headless; the command line wins.
  std::string settings_path = options.headless ? "" : SettingsPath();
  Settings settings;
  bool first_run = !settings_path.empty() && ReadSettings(settings_path, &settings);
  settings = ApplyCommandLine(settings, options);

  BackendOptions machine_options;
  machine_options.headless = options.headless;
  machine_options.pads = !options.headless;
  machine_options.scale = settings.scale;
  machine_options.fullscreen = settings.fullscreen;
  machine_options.volume_music = settings.volume_music;
  machine_options.volume_effects = settings.volume_effects;
  machine_options.pause_on_focus_loss = settings.pause_on_focus_loss;
  machine_options.audio_chunk = settings.audio_chunk;
  machine_options.bindings = settings.bindings;
  machine_options.screenshot_dir = ScreenshotFolder(settings.screenshot_folder);
  machine_options.unpaced = options.timedemo;
  machine_options.stop_requested = StopRequested;
  machine.set_display_lost_handler(DisplayLost);
  if (!machine.init(machine_options, &reason)) Shutdown(1);
  if (!machine.open_screen(&reason)) {
    std::fprintf(stderr, "korvozap: %s\n", reason.text);
    Shutdown(1);
  }
  // The first run in a window leaves the defaults for the player to change.
  if (first_run && !WriteDefaultSettings(settings_path, &reason)) std::fprintf(stderr, "korvozap: %s\n", reason.text);
  // From here on, what the player changes is saved on the way out.
  g_settings_path = settings_path;
  g_settings_at_start = settings;
  SetLeavingStep(SaveChangedSettings);
  if (!machine.open_audio(&reason)) {
    std::fprintf(stderr, "korvozap: no sound device, playing silently: %s\n", reason.text);
  }
  machine.open_controls();

  const bool loaded = LoadAssets(&reason);
  // The count ends its line where a person reads it, so that what follows
  // (a message, the shell's prompt) starts on a line of its own; a pipe or a
  // file gets the count as it always was.
  if (isatty(STDOUT_FILENO) == 1) std::fputc('\n', stdout);
  if (!loaded) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvozap: %s\n", reason.text);
    Shutdown(1);
  }
  const SheetRect ship = sheet::kShip.Frame(0);
  machine.set_icon(AssetOf("Sprites").path, ship.x, ship.y, ship.w, ship.h);
  SetStartValues(play);
  init_starfield();
  InitExplosion();
  if (keep) KeepRunStart(data_home);
  // The player's board: the world's page, and new personal bests sent to it
  // (board_submit = best).
  if (keep && !options.headless) StartBoardClient(options, settings);
  HarnessStart();

  // A replay that seeks puts a saved state back from inside the present step
  // and comes back here, to go on from the loop that state was saved in.
  Loop resume = Loop::kFrame;
  for (;;) {
    try {
      for (;;) {
        ResumeStateHandler(play, resume);
        resume = Loop::kFrame;
        PresentPass(Loop::kFrame);
      }
    } catch (const ResumeAt& at) {
      resume = at.loop;
    }
  }
}
