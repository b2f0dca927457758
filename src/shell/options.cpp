#include "shell/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "draw/volume.h"
#include "export/video.h"
#include "shell/build_id.h"
#include "shell/input_script.h"
#include "shell/settings.h"

namespace {

enum OptionId {
  kOptHeadless = 256,
  kOptInput,
  kOptRecord,
  kOptFrames,
  kOptTrace,
  kOptScreenshot,
  kOptData,
  kOptScale,
  kOptFullscreen,
  kOptWindowed,
  kOptTimedemo,
  kOptPacingLog,
  kOptHelp,
  kOptVersion,
  kOptExportAudio,
  kOptExportFrames,
  kOptExportVideo,
  kOptStartAt,
  kOptReplay,
  kOptReplayCommands,
  kOptKeepRuns,
  kOptDataHome,
  kOptScores,
  kOptJson,
  kOptWatch,
  kOptSubmit,
};

const option kLongOptions[] = {
    {"headless", no_argument, nullptr, kOptHeadless},
    {"input", required_argument, nullptr, kOptInput},
    {"record", required_argument, nullptr, kOptRecord},
    {"frames", required_argument, nullptr, kOptFrames},
    {"trace", required_argument, nullptr, kOptTrace},
    {"screenshot", required_argument, nullptr, kOptScreenshot},
    {"data", required_argument, nullptr, kOptData},
    {"scale", required_argument, nullptr, kOptScale},
    {"fullscreen", no_argument, nullptr, kOptFullscreen},
    {"windowed", no_argument, nullptr, kOptWindowed},
    {"timedemo", no_argument, nullptr, kOptTimedemo},
    {"pacing-log", required_argument, nullptr, kOptPacingLog},
    {"help", no_argument, nullptr, kOptHelp},
    {"version", no_argument, nullptr, kOptVersion},
    {"export-audio", required_argument, nullptr, kOptExportAudio},
    {"export-frames", required_argument, nullptr, kOptExportFrames},
    {"export-video", required_argument, nullptr, kOptExportVideo},
    {"start-at", required_argument, nullptr, kOptStartAt},
    {"replay", required_argument, nullptr, kOptReplay},
    {"replay-commands", required_argument, nullptr, kOptReplayCommands},
    {"keep-runs", no_argument, nullptr, kOptKeepRuns},
    {"data-home", required_argument, nullptr, kOptDataHome},
    {"scores", no_argument, nullptr, kOptScores},
    {"json", no_argument, nullptr, kOptJson},
    {"watch", required_argument, nullptr, kOptWatch},
    {"submit", required_argument, nullptr, kOptSubmit},
    {nullptr, 0, nullptr, 0},
};

bool ParseCount(const char* text, long long* value) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1) return false;
  *value = v;
  return true;
}

}  // namespace

std::string Usage(const char* program) {
  std::string p = program ? program : "korvozap";
  const std::string settings = std::string("korvozap/") + kSettingsFile;
  return "Usage: " + p +
         " [OPTION]...\n"
         "Korvo Zap, a fixed-screen arcade shoot-'em-up.\n"
         "\n"
         "Start it without options to play in a window; on the title, choose PLAY with\n"
         "Return. To quit, choose EXIT on the title or close the window; Ctrl+C (or\n"
         "SIGTERM) also ends the game cleanly.\n"
         "\n"
         "Options:\n"
         "  --scale N            window N times the 320 x 240 picture, N from 1 to " +
         std::to_string(kMaxScale) +
         "\n"
         "                       (default: the settings file's, else the largest that fits)\n"
         "  --fullscreen         start in full screen\n"
         "  --windowed           start in a window, whatever the settings file says\n"
         "  --replay FILE        watch a recording (--record's) in the window; keys below\n"
         "  --scores             print the hall of fame, the ten best games kept, and exit;\n"
         "                       --json: the same as JSON\n"
         "  --watch N            watch the N-th best game in the replay player (headless too:\n"
         "                       its passes only, numbered as in its run)\n"
         "  --data-home DIR      the folder of kept runs and the hall of fame (default\n"
         "                       $XDG_DATA_HOME/korvozap, else ~/.local/share/korvozap)\n"
         "  --submit N|FILE      send the N-th best game's run, or a recording, to the score\n"
         "                       board of the settings (board_url, board_name) and print its\n"
         "                       verdict\n"
         "  --help               show this help and exit\n"
         "  --version            show the version and build id, and exit\n"
         "\n"
         "Keys (keyboard / game pad; the settings file can bind others to the game's buttons):\n"
         "  arrow keys / d-pad, left stick     UP, DOWN: move the menu cursor; LEFT, RIGHT: steer\n"
         "  Return / Start                     START: choose on the title; pause and resume\n"
         "  Escape, Backspace / Back           SELECT: leave the game for the title\n"
         "  Space, Left Ctrl, X / A, X         fire (the X button); also chooses on the title\n"
         "  F11, Alt+Enter                     full screen on and off\n"
         "  F12                                screenshot: korvozap-NNNN.png in the working directory\n"
         "  M                                  sound off and on\n"
         "  - / + (also =, keypad - and +)     volume of the music and effects down / up, by " +
         std::to_string(kVolumeStep) +
         "\n"
         "  F10, then F10 again / F9           freeze the game, then one pass per press / run again\n"
         "  Tab / both shoulder buttons        the hall of fame: Up/Down choose, Return or fire\n"
         "                                     watches, Escape or Tab closes\n"
         "While the window is in the background the game freezes (pause_on_focus_loss).\n"
         "\n"
         "Keys of the replay player (--replay):\n"
         "  P           pause and go on            .            one pass on\n"
         "  F (held)    fast forward, 4x           S            half speed on and off\n"
         "  Page Up     10 seconds back            Page Down    10 seconds on\n"
         "  Home        the first pass             End          the last pass\n"
         "  T           take over: play on from this pass, recording to --record's FILE or to\n"
         "              REPLAY-from-PASS.txt beside the replay (the replayed passes included)\n"
         "\n"
         "Settings are kept in $XDG_CONFIG_HOME/" +
         settings + ", by default\n~/.config/" + settings + ": the scale, full screen, the volumes (0 to " +
         std::to_string(kMaxVolume) +
         "),\n"
         "pausing when the window loses the focus, and the keys and pad controls of the\n"
         "game's buttons. The first run in a window writes the file with every setting at\n"
         "its default, each explained; the options above win over it. The volumes and full\n"
         "screen changed while playing are saved into it when the game ends.\n"
         "\n"
         "Test and tool options:\n"
         "  --record FILE        record the buttons of every pass, with checks of the game state\n"
         "  --input FILE         replay a recording or input script instead of the keyboard;\n"
         "                       a replay that no longer matches its checks stops with status 3\n"
         "  --headless           no window, no sound device and no settings; passes run as fast\n"
         "                       as they can\n"
         "  --frames N           end cleanly after the N-th presented pass\n"
         "  --trace FILE         write one JSON line describing the game after each pass\n"
         "  --screenshot N:FILE  write the screen of pass N to FILE as a BMP (repeatable)\n"
         "  --timedemo           with --input: play the script as fast as possible (no pacing)\n"
         "                       and report the passes per second and the CPU time per pass\n"
         "  --start-at N         with --input: play the passes before N unseen and unheard, then\n"
         "                       go on as usual (traces and screenshots from pass N on)\n"
         "  --replay-commands FILE  with --replay: the player's commands from FILE, one a line\n"
         "                       (play N, step, seek N, back, forward, start, end, shot BMP,\n"
         "                       takeover); the run ends after the last\n"
         "  --data DIR           the folder that holds gfx/ and sfx/\n"
         "  --keep-runs          headless: keep the run in the hall of fame as a window does\n"
         "  --export-audio FILE  with --input: write the run's sound as a WAV file\n"
         "  --export-frames DIR  with --input: write the screen of every pass as DIR/pass-NNNNNN.png\n"
         "  --export-video FILE  with --input: write the run as a 60 fps video with its sound through\n"
         "                       ffmpeg: FILE.mkv lossless (FFV1, FLAC), .webm (VP9, Opus), .mp4\n"
         "                       (H.264, AAC). The exports run headless, as long as --frames or the\n"
         "                       script, and show their progress on a terminal\n"
         "  --pacing-log FILE    write the time of every present (seconds on the monotonic\n"
         "                       clock), one line each, to see how evenly a window is paced\n"
         "\n"
         "Input scripts have one 'COUNT BUTTONS' line per run of passes; BUTTONS is '-' or\n"
         "names joined by '+' from UP LEFT DOWN RIGHT START SELECT X; '#' starts a comment.\n"
         "A line may hold up to " +
         std::to_string(kMaxScriptLine) + " bytes and a script up to " + std::to_string(kMaxScriptBytes >> 20) +
         " MiB.\n";
}

namespace {

// The reason of a refusal is put together here, in *error.
ParseResult ParseArguments(int argc, char** argv, Options* options, std::string* error) {
  optind = 0;  // full re-initialisation, so the parser can run more than once
  opterr = 0;
  while (true) {
    int index = 0;
    int c = getopt_long(argc, argv, ":", kLongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case kOptHeadless: options->headless = true; break;
      case kOptInput:
        if (options->replay) {
          *error = "--input does not go with --replay FILE, which is the recording played";
          return ParseResult::kError;
        }
        options->input = optarg;
        break;
      case kOptRecord: options->record = optarg; break;
      case kOptTrace: options->trace = optarg; break;
      case kOptData: options->data = optarg; break;
      case kOptFullscreen:
        options->fullscreen = true;
        options->windowed = false;
        break;
      case kOptWindowed:
        options->windowed = true;
        options->fullscreen = false;
        break;
      case kOptTimedemo: options->timedemo = true; break;
      case kOptPacingLog: options->pacing_log = optarg; break;
      case kOptExportAudio:
      case kOptExportFrames:
      case kOptExportVideo: {
        std::string* value = c == kOptExportAudio    ? &options->export_audio
                             : c == kOptExportFrames ? &options->export_frames
                                                     : &options->export_video;
        *value = optarg;
        if (value->empty()) {
          *error = std::string("--") + kLongOptions[index].name + " needs a name, not ''";
          return ParseResult::kError;
        }
        break;
      }
      case kOptHelp: return ParseResult::kHelp;
      case kOptVersion: return ParseResult::kVersion;
      case kOptScale: {
        long long scale = 0;
        if (!ParseCount(optarg, &scale) || scale > kMaxScale) {
          *error = std::string("--scale needs a whole number from 1 to ") + std::to_string(kMaxScale) + ", not '" +
                   optarg + "'";
          return ParseResult::kError;
        }
        options->scale = static_cast<int>(scale);
        break;
      }
      case kOptStartAt:
        if (!ParseCount(optarg, &options->start_at)) {
          *error = std::string("--start-at needs a whole number of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptReplay:
        if (!options->input.empty()) {
          *error = "--input does not go with --replay FILE, which is the recording played";
          return ParseResult::kError;
        }
        options->replay = true;
        options->input = optarg;
        break;
      case kOptReplayCommands: options->replay_commands = optarg; break;
      case kOptKeepRuns: options->keep_runs = true; break;
      case kOptDataHome:
        options->data_home = optarg;
        if (options->data_home.empty()) {
          *error = "--data-home needs a folder, not ''";
          return ParseResult::kError;
        }
        break;
      case kOptScores: options->scores = true; break;
      case kOptJson: options->json = true; break;
      case kOptWatch:
        if (!ParseCount(optarg, &options->watch)) {
          *error = std::string("--watch needs a rank of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptSubmit: options->submit = optarg; break;
      case kOptFrames:
        if (!ParseCount(optarg, &options->frames)) {
          *error = std::string("--frames needs a whole number of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptScreenshot: {
        std::string arg = optarg;
        size_t colon = arg.find(':');
        long long pass = 0;
        if (colon == std::string::npos || colon + 1 >= arg.size() || !ParseCount(arg.substr(0, colon).c_str(), &pass)) {
          *error = "--screenshot needs N:FILE with N at least 1, not '" + arg + "'";
          return ParseResult::kError;
        }
        options->screenshots.push_back(ScreenshotRequest{pass, arg.substr(colon + 1)});
        break;
      }
      case ':': *error = std::string("option '") + argv[optind - 1] + "' needs an argument"; return ParseResult::kError;
      default:
        // An unknown letter may sit inside a group ("-qz"), where argv has
        // not moved on yet; an unknown long option leaves optopt at 0, and a
        // known one given a value it does not take leaves its own id there.
        if (optopt >= kOptHeadless) {
          std::string word = argv[optind - 1];
          *error = "option '" + word.substr(0, word.find('=')) + "' takes no argument";
        } else if (optopt > 0) {
          *error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
        } else {
          *error = std::string("unknown option '") + argv[optind - 1] + "'";
        }
        return ParseResult::kError;
    }
  }
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "'";
    return ParseResult::kError;
  }
  if (options->json && !options->scores) {
    *error = "--json goes with --scores";
    return ParseResult::kError;
  }
  if (options->watch > 0 && (!options->input.empty() || options->start_at > 1 || Exporting(*options))) {
    *error = "--watch N plays a kept run: it takes no --input, --replay, --start-at or --export-...";
    return ParseResult::kError;
  }
  if (!options->submit.empty() &&
      (options->headless || !options->input.empty() || !options->record.empty() || !options->trace.empty() ||
       options->timedemo || Exporting(*options) || options->scores || options->watch > 0 || options->keep_runs)) {
    *error = "--submit sends a recording to the board and plays nothing: it takes no other option";
    return ParseResult::kError;
  }
  if (options->start_at > 1 && options->input.empty()) {
    *error = "--start-at needs --input FILE";
    return ParseResult::kError;
  }
  if (options->start_at > 1 && Exporting(*options)) {
    *error = "--start-at does not go with --export-...: an export holds the whole run";
    return ParseResult::kError;
  }
  if (!options->replay_commands.empty() && !options->replay) {
    *error = "--replay-commands needs --replay FILE";
    return ParseResult::kError;
  }
  if (options->replay && (options->timedemo || Exporting(*options))) {
    *error = "--replay plays in a window: it takes no --timedemo or --export-...";
    return ParseResult::kError;
  }
  if (options->timedemo && options->input.empty()) {
    *error = "--timedemo needs --input FILE";
    return ParseResult::kError;
  }
  if (Exporting(*options)) {
    if (options->input.empty()) {
      *error = std::string(!options->export_video.empty()   ? "--export-video"
                           : !options->export_audio.empty() ? "--export-audio"
                                                            : "--export-frames") +
               " needs --input FILE";
      return ParseResult::kError;
    }
    VideoKind kind;
    if (!options->export_video.empty() && !VideoKindOf(options->export_video, &kind)) {
      *error = "--export-video needs a file name ending in .mkv, .webm or .mp4, not '" + options->export_video + "'";
      return ParseResult::kError;
    }
    options->headless = true;  // an export is a replay without window or sound device
  }
  return ParseResult::kRun;
}

// An argument quoted in a message is shown with its control characters
// escaped, so that the message stays one line whatever was typed.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

ParseResult ParseOptions(int argc, char** argv, Options* options, Error* error) {
  std::string reason;
  ParseResult result = ParseArguments(argc, argv, options, &reason);
  if (result == ParseResult::kError) Fail(error, "%s", Printable(reason).c_str());
  return result;
}

std::string VersionText() { return std::string("korvozap ") + kVersion + " (build " + kBuildId + ")\n"; }

bool Exporting(const Options& options) {
  return !options.export_audio.empty() || !options.export_frames.empty() || !options.export_video.empty();
}
