/*
 * Turns argv into a filled Options or a one-line reason for refusing it, and writes the help from
 * the same table the parser uses. ParseOptions hands argv to ParseArguments, which stores the
 * values as getopt_long meets them and checks the combinations once the whole line is read. A
 * misspelt long option gets a hint from Suggestion, and a reason passes through Printable on its
 * way to the caller. ApplyCommandLine is a separate, later step that lays the window choices over
 * the loaded settings.
 */
#include "shell/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "draw/volume.h"
#include "export/video.h"
#include "harness/build_id.h"
#include "harness/hall_of_fame.h"
#include "harness/input_script.h"
#include "shell/settings.h"

namespace {

// The ids start above the range of a char, so getopt_long's result cannot be mistaken for 'h', ':'
// or '?'. kOptHeadless has to stay the smallest: the parser takes an optopt from there upwards for
// a known long option.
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
  kOptWorld,
  kOptWatchWorld,
};

// Every option, once: its name, the name of its value in the help (null:
// it takes none), the group of the help it is listed in, and its help text,
// one line per element, wrapped to fit 80 columns with the name. The parser
// and the help are made from this; the manual page (dist/korvozap.6.in)
// describes each at more length, and the copies of the help in the docs are
// checked against it (tests/unit/test_options.cpp).
enum class Group { kPlaying, kTools };
// A row without a value becomes a no_argument option and shows its bare name in the help. The
// order of the rows is the order of the help lines within a group.
struct OptionRow {
  const char* name;
  const char* value;
  Group group;
  int id;
  std::vector<std::string> help;
};

// Built on the first call and kept until the program ends, so references to it stay good. The help
// lines are std::string because some of them hold numbers taken from constants.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = {
      {"scale",
       "N",
       Group::kPlaying,
       kOptScale,
       {"window N times the 320 x 240 picture, N from 1 to " + std::to_string(kMaxScale),
        "(default: the settings file's, else the largest that fits)"}},
      {"fullscreen", nullptr, Group::kPlaying, kOptFullscreen, {"start in full screen"}},
      {"windowed", nullptr, Group::kPlaying, kOptWindowed, {"start in a window, whatever the settings file says"}},
      {"replay", "FILE", Group::kPlaying, kOptReplay, {"watch a recording (--record's) in the window; keys below"}},
      {"scores", nullptr, Group::kPlaying, kOptScores, {"print the hall of fame, the ten best games kept, and exit"}},
      {"json", nullptr, Group::kPlaying, kOptJson, {"with --scores or --world: the same as JSON"}},
      {"watch",
       "N",
       Group::kPlaying,
       kOptWatch,
       {"watch the N-th best game in the replay player (headless too:", "its passes only, numbered as in its run)"}},
      {"data-home",
       "DIR",
       Group::kPlaying,
       kOptDataHome,
       {"the folder of kept runs and the hall of fame (default",
        "$XDG_DATA_HOME/korvozap, else ~/.local/share/korvozap)"}},
      {"submit",
       "N|FILE",
       Group::kPlaying,
       kOptSubmit,
       {"send the N-th best game's run, or a recording, to the score",
        "board of the settings (board_url, board_name) and print its", "verdict"}},
      {"world",
       nullptr,
       Group::kPlaying,
       kOptWorld,
       {"print the score board's top ten and your own entry (board_url,", "board_name; kept for offline use)"}},
      {"watch-world",
       "N",
       Group::kPlaying,
       kOptWatchWorld,
       {"watch the N-th game of the score board's top ten in the replay", "player (headless too, as --watch)"}},
      {"help", nullptr, Group::kPlaying, kOptHelp, {"show this help and exit"}},
      {"version", nullptr, Group::kPlaying, kOptVersion, {"show the version and build id, and exit"}},
      {"record",
       "FILE",
       Group::kTools,
       kOptRecord,
       {"record the buttons of every pass, with checks of the game state"}},
      {"input",
       "FILE",
       Group::kTools,
       kOptInput,
       {"replay a recording or input script instead of the keyboard;",
        "a replay that no longer matches its checks stops with status 3"}},
      {"headless",
       nullptr,
       Group::kTools,
       kOptHeadless,
       {"no window, no sound device and no settings; passes run as fast", "as they can"}},
      {"frames", "N", Group::kTools, kOptFrames, {"end cleanly after the N-th presented pass"}},
      {"trace", "FILE", Group::kTools, kOptTrace, {"write one JSON line describing the game after each pass"}},
      {"screenshot",
       "N:FILE",
       Group::kTools,
       kOptScreenshot,
       {"write the screen of pass N to FILE as a BMP (repeatable)"}},
      {"timedemo",
       nullptr,
       Group::kTools,
       kOptTimedemo,
       {"with --input: play the script as fast as possible (no pacing)",
        "and report the passes per second and the CPU time per pass"}},
      {"start-at",
       "N",
       Group::kTools,
       kOptStartAt,
       {"with --input: play the passes before N unseen and unheard, then",
        "go on as usual (traces and screenshots from pass N on)"}},
      {"replay-commands",
       "FILE",
       Group::kTools,
       kOptReplayCommands,
       {"with --replay: the player's commands from FILE, one a line",
        "(play N, step, seek N, back, forward, start, end, shot BMP,", "takeover); the run ends after the last"}},
      {"data", "DIR", Group::kTools, kOptData, {"the folder that holds gfx/ and sfx/"}},
      {"keep-runs",
       nullptr,
       Group::kTools,
       kOptKeepRuns,
       {"headless: keep the run in the hall of fame as a window does"}},
      {"export-audio", "FILE", Group::kTools, kOptExportAudio, {"with --input: write the run's sound as a WAV file"}},
      {"export-frames",
       "DIR",
       Group::kTools,
       kOptExportFrames,
       {"with --input: write the screen of every pass as DIR/pass-NNNNNN.png"}},
      {"export-video",
       "FILE",
       Group::kTools,
       kOptExportVideo,
       {"with --input: write the run as a " + std::to_string(kPassesPerSecond) + " fps video with its sound through",
        "ffmpeg: FILE.mkv lossless (FFV1, FLAC), .webm (VP9, Opus), .mp4",
        "(H.264, AAC). The exports run headless, as long as --frames or the",
        "script, and show their progress on a terminal"}},
      {"pacing-log",
       "FILE",
       Group::kTools,
       kOptPacingLog,
       {"write the time of every present (seconds on the monotonic",
        "clock), one line each, to see how evenly a window is paced"}},
  };
  return table;
}

// getopt's list, made from the table.
const option* LongOptions() {
  // The vector is static and is not changed after it is built, so the pointer handed out stays
  // valid between calls. A local vector would leave getopt_long and Suggestion with a dangling
  // one.
  static const std::vector<option> list = [] {
    std::vector<option> l;
    for (const OptionRow& row : OptionTable()) {
      // The null flag pointer makes getopt_long return row.id, which the parser's switch then
      // takes as its case; with a pointer there it would store the id and return 0.
      l.push_back(option{row.name, row.value ? required_argument : no_argument, nullptr, row.id});
    }
    // The entry of zeros ends the list. getopt_long stops there, and so do the loops in Suggestion
    // that test o->name.
    l.push_back(option{nullptr, 0, nullptr, 0});
    return l;
  }();
  return list.data();
}

// The help's lines of one group: "  --NAME VALUE", the text from column 24
// (or two spaces after a longer name), its further lines below it.
std::string OptionLines(Group group) {
  // Text that begins in column 24 has 23 characters before it.
  constexpr size_t kTextColumn = 23;
  std::string out;
  for (const OptionRow& row : OptionTable()) {
    if (row.group != group) continue;
    // Only the help has a short form; it matches the 'h' in the parser's ":h".
    std::string line = std::string(row.id == kOptHelp ? "  -h, --" : "  --") + row.name +
                       (row.value ? std::string(" ") + row.value : "");
    // At least two spaces part the name from the text. "  --scale N" has 11 characters and gets 12
    // spaces; "  --screenshot N:FILE" has 21 and just fits with two; "  --replay-commands FILE"
    // has 24, so its text starts after two spaces, in column 27.
    line += line.size() + 2 <= kTextColumn ? std::string(kTextColumn - line.size(), ' ') : "  ";
    for (size_t i = 0; i < row.help.size(); ++i) {
      // The name stands before the first line of the text; the further lines get 23 blanks in its
      // place.
      out += (i == 0 ? line : std::string(kTextColumn, ' ')) + row.help[i] + "\n";
    }
  }
  return out;
}

// The edits (a letter left out, added, changed, or two side by side swapped)
// that make one word into the other.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits between the first i letters of a and the first j of b. The
  // extra row and column stand for the empty beginning of each word.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty word the distance is the length: each letter has to be left out or added.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The cheapest of leaving out a letter of a, adding one of b, and keeping or changing the
      // last pair. The three cells read were filled earlier in this order of the loops.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped count as one edit. For "sclae" and "scale" this holds at i = 4, j =
      // 4, where d[2][2] + 1 gives 1; without it the pair would cost two changes.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// What an unknown option was perhaps meant to be: the options it begins
// (when it begins more than one, getopt_long finds it ambiguous), else the
// one option it is nearest to, within a few slips; "" when none is near.
std::string Suggestion(const std::string& word) {
  // The word comes as typed, so the dashes and a value after '=' are taken off first: "--sclae=3"
  // is looked up as "sclae".
  std::string name = word;
  while (!name.empty() && name[0] == '-') name.erase(0, 1);
  // Without a '=' find gives npos, and substr then keeps the whole name.
  name = name.substr(0, name.find('='));
  // An empty name, as from "--=3", would count as the beginning of every option and list them all.
  if (name.empty()) return "";
  std::vector<std::string> begun;  // in alphabetical order
  for (const option* o = LongOptions(); o->name; ++o) {
    // rfind with position 0 can match only at the start, which makes it a test for a prefix.
    if (std::string(o->name).rfind(name, 0) == 0) begun.push_back(std::string("--") + o->name);
  }
  std::sort(begun.begin(), begun.end());
  // "--re" gives "it could be --record, --replay, --replay-commands". A single match needs no
  // list, since getopt_long takes an unambiguous beginning as the option itself.
  if (begun.size() > 1) {
    std::string list;
    for (const std::string& b : begun) list += (list.empty() ? "" : ", ") + b;
    return "it could be " + list;
  }
  const option* nearest = nullptr;
  size_t best = 0;
  for (const option* o = LongOptions(); o->name; ++o) {
    size_t d = EditDistance(name, o->name);
    // Only a smaller distance replaces the nearest, so among equals the first in the table is
    // kept.
    if (!nearest || d < best) {
      nearest = o;
      best = d;
    }
  }
  // A slip or two, fewer in a short word.
  size_t allowed = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
  // Names of up to 4 letters may be 1 edit off, up to 8 letters 2, longer ones 3. "sclae" has 5
  // letters and is 1 edit from "scale", so it gives "did you mean --scale?"; a word further off
  // than its limit gets no hint.
  return nearest && best <= allowed ? std::string("did you mean --") + nearest->name + "?" : "";
}

// A count of 1 or more written in digits alone (no sign, no blanks), within
// a long long.
bool ParseCount(const char* text, long long* value) {
  // from_chars takes no '+' and skips no blanks, but it does read a minus sign, which is refused
  // here.
  if (!text || *text == '-') return false;
  const char* end = text + std::strlen(text);
  long long v = 0;
  auto [stop, fault] = std::from_chars(text, end, v);
  // The number must reach the end of the text, so "12x" fails on stop; an empty text or one too
  // large for a long long fails on fault, and "0" on the last test. *value is written only after
  // all of them, so a refused text leaves it as it was.
  if (fault != std::errc() || stop != end || v < 1) return false;
  *value = v;
  return true;
}

}  // namespace

// A null program name falls back to "korvozap". The option lists and the limits come from the
// table and the constants, but the keys are plain text here and have to be edited along with the
// bindings. The script limit is shifted right by 20 to turn bytes into MiB: 1048576 would show as
// 1.
std::string Usage(const char* program) {
  std::string p = program ? program : "korvozap";
  // The same tail serves both places named below, under $XDG_CONFIG_HOME and under ~/.config.
  const std::string settings = std::string("korvozap/") + kSettingsFile;
  return "Usage: " + p +
         " [OPTION]...\n"
         "Korvo Zap, a fixed-screen arcade shoot-'em-up.\n"
         "\n"
         "Start it without options to play in a window; on the title, choose PLAY with\n"
         "Return. To quit, choose EXIT on the title or close the window; Ctrl+C (or\n"
         "SIGTERM) also ends the game cleanly.\n"
         "\n"
         "Options:\n" +
         OptionLines(Group::kPlaying) +
         "\n"
         "Keys (keyboard / game pad; the settings file can bind others to the game's buttons):\n"
         "  arrow keys / d-pad, left stick     UP, DOWN: move the menu cursor; LEFT, RIGHT: steer\n"
         "  Return / Start                     START: choose on the title; pause and resume\n"
         "  Escape, Backspace / Back           SELECT: leave the game for the title\n"
         "  Space, Left Ctrl, X / A, X         fire (the X button); also chooses on the title\n"
         "  F11, Alt+Enter                     full screen on and off\n"
         "  F12                                screenshot: korvozap-NNNN.png in ~/Pictures/Korvo Zap\n"
         "  M                                  sound off and on\n"
         "  - / + (also =, keypad - and +)     volume of the music and effects down / up, by " +
         std::to_string(kVolumeStep) +
         "\n"
         "  F10, then F10 again / F9           freeze the game, then one pass per press / run again\n"
         "  Tab / both shoulder buttons        the hall of fame: Up/Down choose, Left/Right turn\n"
         "                                     to the world's board and back, Return or fire\n"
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
         "Test and tool options:\n" +
         OptionLines(Group::kTools) +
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
  // Keeps getopt_long from printing messages of its own; the reasons go to the caller in *error
  // instead.
  opterr = 0;
  while (true) {
    // getopt_long sets this for long options only. The export cases use it to name the option in
    // their message, and they have no short form.
    int index = 0;
    // The leading ':' makes a missing argument come back as ':' instead of '?', so it can have its
    // own message. The 'h' is the one short option.
    int c = getopt_long(argc, argv, ":h", LongOptions(), &index);
    if (c == -1) break;
    switch (c) {
      case kOptHeadless: options->headless = true; break;
      case kOptInput:
        // --input and --replay fill the same field, so each refuses the other. Both cases need the
        // test because either option may come first.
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
        // Each of the two clears the other, so the later one wins and ApplyCommandLine meets at
        // most one of them set.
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
        // The pointer picks the field, so that the three exports share the test for an empty name.
        std::string* value = c == kOptExportAudio    ? &options->export_audio
                             : c == kOptExportFrames ? &options->export_frames
                                                     : &options->export_video;
        *value = optarg;
        // An empty field means that the export was not asked for, as the checks after the loop
        // read it, so an empty name has to be refused here.
        if (value->empty()) {
          *error = std::string("--") + LongOptions()[index].name + " needs a name, not ''";
          return ParseResult::kError;
        }
        break;
      }
      // Help and version return at once: what follows them on the line is not read and the checks
      // of combinations are skipped. A faulty option before them is still reported first.
      case 'h':
      case kOptHelp: return ParseResult::kHelp;
      case kOptVersion: return ParseResult::kVersion;
      case kOptScale: {
        long long scale = 0;
        // The range is tested while the number is still a long long, so the cast to int below
        // cannot cut it short.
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
        // A replay is an input shown in the player, so both fields are set. The later tests of an
        // empty input therefore cover --replay as well.
        options->replay = true;
        options->input = optarg;
        break;
      case kOptReplayCommands: options->replay_commands = optarg; break;
      case kOptKeepRuns: options->keep_runs = true; break;
      case kOptDataHome:
        options->data_home = optarg;
        // Empty is also the field's value when the option is not given, so the two could not be
        // told apart later.
        if (options->data_home.empty()) {
          *error = "--data-home needs a folder, not ''";
          return ParseResult::kError;
        }
        break;
      case kOptScores: options->scores = true; break;
      case kOptJson: options->json = true; break;
      case kOptWatch:
        // Only the lower bound can be checked here. How many games there are is known once the
        // hall of fame is loaded, and ResolveWatch checks the rank against that.
        if (!ParseCount(optarg, &options->watch)) {
          *error = std::string("--watch needs a rank of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptSubmit: options->submit = optarg; break;
      case kOptWorld: options->world = true; break;
      case kOptWatchWorld:
        // The board's list has a fixed length, so this rank gets its upper bound here, without
        // loading anything.
        if (!ParseCount(optarg, &options->watch_world) || options->watch_world > kHallOfFameSize) {
          *error = std::string("--watch-world needs a rank from 1 to 10, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptFrames:
        if (!ParseCount(optarg, &options->frames)) {
          *error = std::string("--frames needs a whole number of at least 1, not '") + optarg + "'";
          return ParseResult::kError;
        }
        break;
      case kOptScreenshot: {
        std::string arg = optarg;
        // The first colon parts the two, so a file name may hold colons itself: "12:a:b.bmp" is
        // pass 12 and the file "a:b.bmp".
        size_t colon = arg.find(':');
        long long pass = 0;
        // "12:" has no file and ":a.bmp" has no count; both are refused. The count is cut out as a
        // string of its own because ParseCount reads up to the terminating zero.
        if (colon == std::string::npos || colon + 1 >= arg.size() || !ParseCount(arg.substr(0, colon).c_str(), &pass)) {
          *error = "--screenshot needs N:FILE with N at least 1, not '" + arg + "'";
          return ParseResult::kError;
        }
        // Added to a list, so a repeated option asks for one more picture instead of replacing the
        // last.
        options->screenshots.push_back(ScreenshotRequest{pass, arg.substr(colon + 1)});
        break;
      }
      // An argument can only be missing at the end of the line. getopt_long has stepped past the
      // option by then, so it stands at optind - 1.
      case ':': *error = std::string("option '") + argv[optind - 1] + "' needs an argument"; return ParseResult::kError;
      default:
        // An unknown letter may sit inside a group ("-qz"), where argv has
        // not moved on yet; an unknown long option leaves optopt at 0, and a
        // known one given a value it does not take leaves its own id there.
        if (optopt >= kOptHeadless) {
          // For "--json=yes" the message names '--json', the part before the '='.
          std::string word = argv[optind - 1];
          *error = "option '" + word.substr(0, word.find('=')) + "' takes no argument";
        } else if (optopt > 0) {
          *error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
        } else {
          // Beginnings that fit several options end up here too, and Suggestion then lists the
          // candidates.
          std::string word = argv[optind - 1];
          std::string suggestion = Suggestion(word);
          *error = "unknown option '" + word + "'" + (suggestion.empty() ? "" : "; " + suggestion);
        }
        return ParseResult::kError;
    }
  }
  // getopt_long leaves optind at the first word that is not an option; the program takes none.
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "'";
    return ParseResult::kError;
  }
  // The combinations are checked after the loop, so that the order of the options does not matter:
  // "--json --scores" is as good as "--scores --json". When several rules are broken, the first
  // check below gives the reason.
  if (options->json && !options->scores && !options->world) {
    *error = "--json goes with --scores or --world";
    return ParseResult::kError;
  }
  if (options->world && (options->scores || options->watch > 0 || options->watch_world > 0 ||
                         !options->submit.empty() || !options->input.empty() || options->headless)) {
    *error = "--world prints the score board and plays nothing: it takes only --json and --data-home";
    return ParseResult::kError;
  }
  // --start-at 1 skips no pass, so here and below only a value above 1 counts as the option being
  // used.
  if (options->watch_world > 0 && (options->watch > 0 || !options->input.empty() || options->start_at > 1 ||
                                   Exporting(*options) || options->scores)) {
    *error =
        "--watch-world N plays a run of the board: it takes no --watch, --input, --replay, --start-at or --export-...";
    return ParseResult::kError;
  }
  // ResolveWatch fills input and start_at from the kept run, so values given on the command line
  // would be overwritten.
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
  // --replay satisfies this as well, since its file is in input.
  if (options->start_at > 1 && options->input.empty()) {
    *error = "--start-at needs --input FILE";
    return ParseResult::kError;
  }
  if (options->start_at > 1 && Exporting(*options)) {
    *error = "--start-at does not go with --export-...: an export holds the whole run";
    return ParseResult::kError;
  }
  // The replay flag is tested, not input: a plain --input has no player that could take commands.
  if (!options->replay_commands.empty() && !options->replay) {
    *error = "--replay-commands needs --replay FILE";
    return ParseResult::kError;
  }
  if (options->replay && (options->timedemo || Exporting(*options))) {
    *error = "--replay plays in a window: it takes no --timedemo or --export-...";
    return ParseResult::kError;
  }
  // --replay fills input too, but the check above has already refused it together with --timedemo.
  if (options->timedemo && options->input.empty()) {
    *error = "--timedemo needs --input FILE";
    return ParseResult::kError;
  }
  if (Exporting(*options)) {
    // With several exports asked for, the message names one: the video before the sound, the sound
    // before the frames.
    if (options->input.empty()) {
      *error = std::string(!options->export_video.empty()   ? "--export-video"
                           : !options->export_audio.empty() ? "--export-audio"
                                                            : "--export-frames") +
               " needs --input FILE";
      return ParseResult::kError;
    }
    VideoKind kind;
    // An unusable ending is refused here, before a run is started. The kind itself is not kept;
    // the call serves only as a test.
    if (!options->export_video.empty() && !VideoKindOf(options->export_video, &kind)) {
      *error = "--export-video needs a file name ending in .mkv, .webm or .mp4, not '" + options->export_video + "'";
      return ParseResult::kError;
    }
    // Set after the checks that read headless, so that they judge what was typed and not this
    // consequence.
    options->headless = true;  // an export is a replay without window or sound device
  }
  return ParseResult::kRun;
}

// An argument quoted in a message is shown with its control characters
// escaped, so that the message stays one line whatever was typed.
std::string Printable(const std::string& text) {
  std::string out;
  // Unsigned, because bytes of UTF-8 letters are 0x80 and above: as a signed char they would be
  // negative, fall below 0x20 and be escaped.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      // An escape byte, 27, becomes the four characters \x1B, which with the closing zero fit the
      // 8 bytes.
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
  // The reason may hold text the user typed, so it is passed as an argument to "%s"; used as the
  // format itself, a '%' in it would be read as a conversion.
  if (result == ParseResult::kError) Fail(error, "%s", Printable(reason).c_str());
  return result;
}

std::string HelpHint(const char* program) {
  return std::string("Try '") + (program ? program : "korvozap") + " --help' for more information.\n";
}

std::string VersionText() { return std::string("korvozap ") + kVersion + " (build " + kBuildId + ")\n"; }

Settings ApplyCommandLine(Settings settings, const Options& options) {
  // 0 means that no --scale was given, and the value from the settings stands.
  if (options.scale > 0) settings.scale = options.scale;
  if (options.fullscreen) settings.fullscreen = true;
  if (options.windowed) settings.fullscreen = false;
  return settings;
}
