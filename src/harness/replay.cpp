#include "harness/replay.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/backend.h"
#include "draw/file_output.h"
#include "export/pcm.h"
#include "harness/checksum.h"
#include "harness/harness.h"
#include "state/display.h"
#include "state/game.h"

namespace {

// A state saved every 2 seconds of play: a seek plays at most this many
// passes unseen.
constexpr long long kSaveInterval = 2 * kPassesPerSecond;
// The longest recording the player takes: a day of play (a window reads it
// ahead in about a minute).
constexpr long long kMaxReplayPasses = 24LL * 60 * 60 * kPassesPerSecond;
// The most states saved (an hour of play at one every 2 seconds, about 12
// MB): a longer recording has them further apart, a multiple of
// kSaveInterval passes.
constexpr long long kMostSaved = 1800;
// What a back or forward seek moves: 10 seconds.
constexpr long long kSeekPasses = 10 * kPassesPerSecond;
// While a window reads the recording ahead, it answers after every this many
// passes (a few milliseconds).
constexpr long long kReadingStep = 10 * kPassesPerSecond;

struct Saved {
  long long pass;
  Loop loop;
  HarnessPlace place;
  Game game;
};

// The saved states, one per g_save_every passes from pass 0, in order; room
// for all of them is set aside at start-up.
std::vector<Saved> g_saved;
long long g_save_every = kSaveInterval;
std::vector<uint64_t> g_checks;  // the state check of every 60th pass played
long long g_total = 0;
bool g_taken_over = false;
bool g_paused = false;
bool g_slow = false;
bool g_step = false;
long long g_paced_at = 0;
char g_shown_title[128] = "";
bool g_frozen = false;      // frame advance holds the loop
long long g_frozen_at = 0;  // the pass the title names

// --replay-commands: one command a line.
enum class Verb { kPlay, kSeek, kBack, kForward, kStart, kEnd, kShot, kTakeOver };
struct Command {
  Verb verb;
  long long count;
  std::string path;
};
bool g_scripted = false;
bool g_headless = false;
// A window first plays the whole recording unseen, saving its states (and
// checking its checks), then shows this pass: every seek is then short.
bool g_reading = false;
long long g_first = 1;
std::vector<Command> g_commands;
size_t g_next_command = 0;
long long g_play_left = 0;

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t\r\v\f", at)) != std::string::npos) {
    size_t end = line.find_first_of(" \t\r\v\f", at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

// A whole number from lo to hi written in digits (at most 18 of them, no
// sign), or -1.
long long NumberIn(const std::string& word, long long lo, long long hi) {
  if (word.size() > 18) return -1;
  unsigned long long n = 0;
  const char* end = word.data() + word.size();
  auto [stop, fault] = std::from_chars(word.data(), end, n);
  if (word.empty() || fault != std::errc() || stop != end) return -1;
  return static_cast<long long>(n) >= lo && static_cast<long long>(n) <= hi ? static_cast<long long>(n) : -1;
}

// What a command takes after its word.
enum class Takes { kNothing, kPasses, kPass, kFile };
struct CommandWord {
  const char* word;
  Verb verb;
  Takes takes;
  long long count;
};
constexpr CommandWord kCommandWords[] = {
    {"play", Verb::kPlay, Takes::kPasses, 0},        {"step", Verb::kPlay, Takes::kNothing, 1},
    {"seek", Verb::kSeek, Takes::kPass, 0},          {"back", Verb::kBack, Takes::kNothing, 0},
    {"forward", Verb::kForward, Takes::kNothing, 0}, {"start", Verb::kStart, Takes::kNothing, 0},
    {"end", Verb::kEnd, Takes::kNothing, 0},         {"takeover", Verb::kTakeOver, Takes::kNothing, 0},
    {"shot", Verb::kShot, Takes::kFile, 0},
};

// The commands of --replay-commands, a line at a time; false at the first
// line that is not one, naming it.
bool ReadCommandLines(std::FILE* in, const std::string& path, Error* error) {
  char buffer[4096];
  for (int line_no = 1; std::fgets(buffer, sizeof buffer, in); ++line_no) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
    } else if (!std::feof(in)) {
      return Fail(error, "%s:%d: the line is longer than %zu characters", path.c_str(), line_no, sizeof buffer - 2);
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    std::string said;  // the line as it reads without its blanks, for the messages
    for (const std::string& word : words) said += (said.empty() ? "" : " ") + word;
    const CommandWord* w = nullptr;
    for (const CommandWord& known : kCommandWords) {
      if (words[0] == known.word) w = &known;
    }
    if (!w) return Fail(error, "%s:%d: unknown command '%s'", path.c_str(), line_no, said.c_str());
    Command c{w->verb, w->count, ""};
    if ((w->takes == Takes::kPasses || w->takes == Takes::kPass) && words.size() <= 2) {
      // play: up to the longest recording the player takes; seek: a pass of
      // this recording.
      long long most = w->takes == Takes::kPasses ? kMaxReplayPasses : g_total;
      c.count = words.size() == 2 ? NumberIn(words[1], 1, most) : -1;
      if (c.count < 0 && w->takes == Takes::kPasses) {
        return Fail(error, "%s:%d: '%s' needs a number of passes from 1 to %lld, not '%s'", path.c_str(), line_no,
                    w->word, most, said.c_str());
      }
      if (c.count < 0) {
        return Fail(error, "%s:%d: '%s' needs a pass from 1 to %lld (the recording's last), not '%s'", path.c_str(),
                    line_no, w->word, most, said.c_str());
      }
    }
    if (words.size() != (w->takes == Takes::kNothing ? 1u : 2u)) {
      const char* wanted = w->takes == Takes::kNothing ? "nothing"
                           : w->takes == Takes::kFile  ? "one file name"
                                                       : "one number";
      return Fail(error, "%s:%d: %s after '%s', not '%s'", path.c_str(), line_no, wanted, w->word, said.c_str());
    }
    // Relative to the folder the game was started in, as --screenshot's.
    if (w->takes == Takes::kFile) c.path = AbsolutePath(words[1]);
    g_commands.push_back(c);
  }
  return true;
}

bool ReadCommands(const std::string& path, Error* error) {
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return Fail(error, "korvozap: cannot read %s: %s", path.c_str(), std::strerror(errno));
  bool ok = ReadCommandLines(in, path, error);
  if (ok && std::ferror(in)) ok = Fail(error, "korvozap: cannot read %s: %s", path.c_str(), std::strerror(errno));
  std::fclose(in);
  return ok;
}

// Lands on pass `target` (1 to the last): the saved state nearest before it
// is put back and the passes up to it are played unseen.
[[noreturn]] void Seek(long long target) {
  if (target < 1) target = 1;
  if (target > g_total) target = g_total;
  size_t i = static_cast<size_t>((target - 1) / g_save_every);
  if (i >= g_saved.size()) i = g_saved.size() - 1;  // beyond what was played: from the furthest state
  const Saved& s = g_saved[i];
  game = s.game;
  ResumeFrom(s.place, s.pass, s.loop, target);
}

void TakeOver(long long pass) {
  Error error;
  if (!TakeOverAt(pass, g_checks, &error)) {
    std::fprintf(stderr, "korvozap: %s\n", error.text);
    return;
  }
  g_taken_over = true;
  g_paused = false;
  g_slow = false;
  Machine().set_title(kGameName);
}

// The speed in half steps: 1 (½×), 2 (1×) or 8 (4×).
int Speed() { return Machine().fast_forward_held() ? 8 : g_slow ? 1 : 2; }
int g_speed = 2;

// "Replay 01:23.45 · pass 5007 of 18000 · 2×", as the window's title.
void ShowTitle(long long pass) {
  long long hundredths = pass * 100 / kPassesPerSecond;
  int half_steps = Speed();
  const char* speed = half_steps == 8 ? "4\u00d7" : half_steps == 1 ? "\u00bd\u00d7" : "1\u00d7";
  char text[128];
  std::snprintf(text, sizeof text, "Replay %02lld:%02lld.%02lld \u00b7 pass %lld of %lld \u00b7 %s%s",
                hundredths / 6000, hundredths / 100 % 60, hundredths % 100, pass, g_total, speed,
                g_paused ? " \u00b7 paused" : "");
  if (std::strcmp(g_shown_title, text) == 0) return;
  std::memcpy(g_shown_title, text, sizeof text);
  Machine().set_title(text);
}

// The keys pressed since the last pass.
void FollowKeys(long long pass) {
  for (PlayerCommand c = Machine().next_command(); c != PlayerCommand::kNone; c = Machine().next_command()) {
    switch (c) {
      case PlayerCommand::kPauseResume: g_paused = !g_paused; break;
      case PlayerCommand::kStep:
      case PlayerCommand::kFrameAdvance:
        g_paused = true;
        g_step = pass < g_total;
        break;
      case PlayerCommand::kFrameRun: g_paused = false; break;
      case PlayerCommand::kBack: Seek(pass - kSeekPasses);
      case PlayerCommand::kForward: Seek(pass + kSeekPasses);
      case PlayerCommand::kToStart: Seek(1);
      case PlayerCommand::kToEnd: Seek(g_total);
      case PlayerCommand::kSlower: g_slow = !g_slow; break;
      case PlayerCommand::kTakeOver: TakeOver(pass); return;
      case PlayerCommand::kHallOfFame:  // a live game's
      case PlayerCommand::kNone: break;
    }
  }
}

// The commands of --replay-commands, read whenever the player stands.
void FollowCommands(long long pass) {
  if (g_play_left > 0 && --g_play_left > 0 && (g_taken_over || pass < g_total)) return;
  g_play_left = 0;
  for (;;) {
    if (g_next_command >= g_commands.size()) Shutdown(0);
    const Command& c = g_commands[g_next_command++];
    if (g_taken_over && c.verb != Verb::kPlay && c.verb != Verb::kShot) {
      std::fprintf(stderr, "korvozap: no seeking after taking over\n");
      Shutdown(2);
    }
    switch (c.verb) {
      case Verb::kPlay:
        if (!g_taken_over && pass >= g_total) break;  // the recording is over
        g_play_left = c.count;
        return;
      case Verb::kSeek: Seek(c.count);
      case Verb::kBack: Seek(pass - kSeekPasses);
      case Verb::kForward: Seek(pass + kSeekPasses);
      case Verb::kStart: Seek(1);
      case Verb::kEnd: Seek(g_total);
      case Verb::kShot: {
        Error error;
        if (!Machine().save_screen_bmp(c.path.c_str(), &error)) {
          std::fprintf(stderr, "korvozap: cannot write %s: %s\n", c.path.c_str(), error.text);
          Shutdown(1);
        }
        break;
      }
      case Verb::kTakeOver:
        TakeOver(pass);
        if (!g_taken_over) Shutdown(1);
        break;
    }
  }
}

void Save(long long pass, Loop loop) {
  if (pass % g_save_every == 0 && static_cast<size_t>(pass / g_save_every) == g_saved.size() &&
      g_saved.size() < g_saved.capacity()) {
    g_saved.push_back(Saved{pass, loop, SaveHarnessPlace(), game});
  }
}

}  // namespace

bool ReplayInit(const HarnessOptions& options, long long total_passes, Error* error) {
  g_total = total_passes;
  if (g_total < 1) return Fail(error, "korvozap: %s holds no passes to replay", options.input.c_str());
  if (g_total > kMaxReplayPasses) {
    return Fail(error,
                "korvozap: %s is %lld passes long; the replay player takes recordings of up to 24 hours (%lld "
                "passes): play it with --input instead",
                options.input.c_str(), g_total, kMaxReplayPasses);
  }
  long long spans = kSaveInterval * kMostSaved;
  g_save_every = kSaveInterval * ((g_total + spans - 1) / spans);
  g_scripted = !options.replay_commands.empty();
  g_headless = options.headless;
  g_reading = !g_headless && !g_scripted;
  g_first = options.start_at < g_total ? options.start_at : g_total;
  if (g_scripted && !ReadCommands(options.replay_commands, error)) return false;
  g_paused = g_scripted;
  g_saved.reserve(static_cast<size_t>(g_total / g_save_every + 1));
  g_checks.reserve(static_cast<size_t>(g_total / kCheckInterval + 1));
  g_checks.push_back(0);  // pass 0 has none
  return true;
}

void ReplayStart() { Save(0, Loop::kFrame); }

void ReplayCheck(long long pass) {
  if (g_taken_over || pass % kCheckInterval != 0) return;
  if (static_cast<size_t>(pass / kCheckInterval) == g_checks.size()) g_checks.push_back(StateChecksum());
}

long long ReplayPace(long long pass) {
  const Backend& machine = Machine();
  if (g_taken_over) return machine.pace();
  if (machine.fast_forward_held()) {
    if (pass % 4 == 0 || g_paced_at == 0) g_paced_at = machine.pace();
    return g_paced_at;
  }
  if (g_slow) machine.pace();
  g_paced_at = machine.pace();
  return g_paced_at;
}

long long ReplayShowFrom(long long asked) { return g_reading ? g_total + 1 : asked; }

void ReplayAfterPass(long long pass, Loop loop, bool shown) {
  if (!g_taken_over) Save(pass, loop);
  if (g_reading && pass % kReadingStep == 0 && !Machine().show_busy("reading the recording", pass, g_total)) {
    Shutdown(0);  // the window was closed
  }
  if (g_reading && pass >= g_total) {
    g_reading = false;
    Seek(g_first);
  }
  if (!shown) return;
  if (g_scripted) {
    FollowCommands(pass);
    return;
  }
  if (g_taken_over) {
    FrameAdvance(pass);
    return;
  }
  if (g_headless) {  // nothing to watch: the recording played to its end
    if (pass >= g_total) Shutdown(0);
    return;
  }
  if (g_step) {
    g_step = false;
    g_paused = true;
  }
  if (pass >= g_total) g_paused = true;
  FollowKeys(pass);
  const Backend& machine = Machine();
  int speed = Speed();
  if (g_paused && !g_taken_over && !g_step) {
    // The music waits with the picture, and goes on from its place.
    machine.halt_music();
    while (g_paused && !g_taken_over && !g_step) {
      ShowTitle(pass);
      machine.pace();
      if (!machine.present() || StopRequested()) Shutdown(0);
      FollowKeys(pass);
      if (pass >= g_total && !g_paused) g_paused = true;  // nothing left to play
    }
    // A step goes on without music; play and a take-over go on with it.
    if (!g_step) EndQuiet(pass + 1);
  } else if (speed != g_speed && speed == 2) {
    EndQuiet(pass + 1);  // back to the full speed: the music where the picture is
  }
  g_speed = Speed();
  if (!g_taken_over) ShowTitle(pass);
}

void FrameAdvance(long long pass) {
  const Backend& machine = Machine();
  for (;;) {
    bool step = false;
    for (PlayerCommand c = machine.next_command(); c != PlayerCommand::kNone; c = machine.next_command()) {
      if (c == PlayerCommand::kFrameAdvance) {
        step = g_frozen;
        g_frozen = true;
      } else if (c == PlayerCommand::kFrameRun && g_frozen) {
        g_frozen = false;
        g_frozen_at = 0;
        machine.set_title(kGameName);
      } else if (c == PlayerCommand::kHallOfFame) {
        OpenHallOfFame(pass);  // no pass runs while it is open
        g_frozen_at = 0;
        if (!g_frozen) machine.set_title(kGameName);
      }
    }
    if (!g_frozen || step) return;
    if (g_frozen_at != pass) {
      g_frozen_at = pass;
      char title[96];
      std::snprintf(title, sizeof title, "%s \u00b7 frame advance \u00b7 pass %lld", kGameName, pass);
      machine.set_title(title);
    }
    machine.pace();
    if (!machine.present() || StopRequested()) Shutdown(0);
  }
}

const PassWatcher& ReplayWatcher() {
  static const PassWatcher watcher{ReplayStart, ReplayShowFrom, ReplayPace, ReplayCheck, ReplayAfterPass};
  return watcher;
}

const PassWatcher& FrameAdvanceWatcher() {
  static const PassWatcher watcher{nullptr, nullptr, nullptr, nullptr, [](long long pass, Loop, bool shown) {
                                     if (shown) FrameAdvance(pass);
                                   }};
  return watcher;
}
