#include "harness/replay.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
// What a back or forward seek moves: 10 seconds.
constexpr long long kSeekPasses = 10 * kPassesPerSecond;

struct Saved {
  long long pass;
  Loop loop;
  HarnessPlace place;
  Game game;
};

// The saved states, one per kSaveInterval passes from pass 0, in order; room
// for all of them is set aside at start-up.
std::vector<Saved> g_saved;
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

// The commands of --replay-commands, a line at a time; false at the first
// line that is not one.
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
    char word[32] = "";
    char rest[4096] = "";
    int n = std::sscanf(line.c_str(), " %31s %4095s", word, rest);
    if (n <= 0) continue;
    Command c{Verb::kPlay, 0, ""};
    std::string w = word;
    bool needs_count = false;
    if (w == "play") {
      needs_count = true;
    } else if (w == "step") {
      c.count = 1;
    } else if (w == "seek") {
      c.verb = Verb::kSeek;
      needs_count = true;
    } else if (w == "back") {
      c.verb = Verb::kBack;
    } else if (w == "forward") {
      c.verb = Verb::kForward;
    } else if (w == "start") {
      c.verb = Verb::kStart;
    } else if (w == "end") {
      c.verb = Verb::kEnd;
    } else if (w == "takeover") {
      c.verb = Verb::kTakeOver;
    } else if (w == "shot" && n == 2) {
      c.verb = Verb::kShot;
      c.path = rest;
      // Relative to the folder the game was started in, as --screenshot's.
      c.path = AbsolutePath(c.path);
    } else {
      return Fail(error, "%s:%d: unknown command '%s'", path.c_str(), line_no, line.c_str());
    }
    if (needs_count) {
      char* end = nullptr;
      c.count = n == 2 ? std::strtoll(rest, &end, 10) : 0;
      if (n != 2 || *end != '\0' || c.count < 1) {
        return Fail(error, "%s:%d: '%s' needs a number of passes of at least 1", path.c_str(), line_no, word);
      }
    }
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
  size_t i = static_cast<size_t>((target - 1) / kSaveInterval);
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
  if (pass % kSaveInterval == 0 && static_cast<size_t>(pass / kSaveInterval) == g_saved.size() &&
      g_saved.size() < g_saved.capacity()) {
    g_saved.push_back(Saved{pass, loop, SaveHarnessPlace(), game});
  }
}

}  // namespace

bool ReplayInit(const HarnessOptions& options, long long total_passes, Error* error) {
  g_total = total_passes;
  if (g_total < 1) return Fail(error, "korvozap: %s holds no passes to replay", options.input.c_str());
  g_scripted = !options.replay_commands.empty();
  g_headless = options.headless;
  g_reading = !g_headless && !g_scripted;
  g_first = options.start_at < g_total ? options.start_at : g_total;
  if (g_scripted && !ReadCommands(options.replay_commands, error)) return false;
  g_paused = g_scripted;
  g_saved.reserve(static_cast<size_t>(g_total / kSaveInterval + 1));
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
    if (!g_taken_over && !g_step) EndQuiet(pass + 1);  // a step goes on without music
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
