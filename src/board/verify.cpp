#include "board/verify.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "draw/audio.h"
#include "draw/backend.h"
#include "draw/input.h"
#include "draw/loop.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "harness/checksum.h"
#include "harness/game_log.h"
#include "harness/harness.h"
#include "harness/input_script.h"
#include "play/world.h"
#include "shell/assets.h"
#include "shell/state.h"
#include "state/assets.h"

namespace {

// ---- the machine: nothing shown, nothing heard, no files read -------------
// Every picture is made blank at the size its layout needs: what the game
// draws never decides what it does, so the checks come out as on any machine.

bool Init(const BackendOptions&, Error*) { return true; }
bool Open(Error*) { return true; }
void Nothing() {}
std::vector<std::string> NoKeys() { return {}; }
void NoHandler(DisplayLostHandler) {}

Picture* BlankPicture(const char* path, Error* error) {
  for (const AssetInfo& row : kAssetList) {
    if (row.kind != AssetKind::Picture || std::string(row.path) != path) continue;
    Picture* p = NewPicture(std::max(row.min_width, 1), std::max(row.min_height, 1));
    if (!p) Fail(error, "no room for %s", path);
    return p;
  }
  Fail(error, "%s is not one of the game's pictures", path);
  return nullptr;
}

bool NoDevice(const char*, void** device, Error*) {
  *device = nullptr;
  return true;
}
void NoSound(void*) {}
void NoMusic(void*, int) {}
long long NoPace() { return 0; }
bool Present() { return true; }
uint32_t NoButtons() { return 0; }
bool NoScreenshot(const char*, Error* error) { return Fail(error, "no screenshots while verifying"); }
void NoIcon(const char*, int, int, int, int) {}

const Backend& VerifyingMachine() {
  static const Backend machine = [] {
    Backend b;
    b.init = Init;
    b.open_screen = Open;
    b.open_audio = Open;
    b.open_controls = Nothing;
    b.quit = Nothing;
    b.has_launcher = false;
    b.key_names = NoKeys;
    b.set_display_lost_handler = NoHandler;
    b.load_picture = BlankPicture;
    b.load_sound = NoDevice;
    b.load_music = NoDevice;
    b.free_sound = NoSound;
    b.free_music = NoSound;
    b.play_sound = NoSound;
    b.play_music = NoMusic;
    b.halt_music = Nothing;
    b.pace = NoPace;
    b.present = Present;
    b.buttons = NoButtons;
    b.save_screen_bmp = NoScreenshot;
    b.set_icon = NoIcon;
    return b;
  }();
  return machine;
}

// ---- the fingerprints of the play (verify.h) --------------------------------

// The last step of SplitMix64: every bit of the result depends on every bit
// of x.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// FNV-1a over 32-bit words, fed field by field in a fixed order, so that it
// does not depend on how the compiler lays the record out.
class Words {
 public:
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Word(bits);
  }
  void Word(uint32_t w) { hash_ = (hash_ ^ w) * 0x100000001b3ULL; }
  uint64_t value() const { return Mix(hash_); }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The play context as the player made it: neither the clock nor the random
// numbers drawn, nor the title screen (the stars, the animations).
uint64_t PlayHash(const PlayContext& pc) {
  Words w;
  for (int32_t v : {pc.world,        pc.score,       pc.lives,           pc.bonus_lives,     pc.cols,
                    pc.rows,         pc.alive,       pc.form_x,          pc.form_y,          pc.form_dir,
                    pc.march_tick,   pc.march_speed, pc.grid_min_col,    pc.grid_min_row,    pc.grid_max_col,
                    pc.grid_max_row, pc.ship_dead,   pc.respawn_timer,   pc.landed,          pc.max_shots,
                    pc.rapid_fire,   pc.shot_tick,   pc.max_enemy_shots, pc.enemy_fire_rate, pc.world_cleared,
                    pc.clear_timer,  pc.intro_timer, pc.over_timer}) {
    w.Int(v);
  }
  w.Float(pc.ship_x);
  w.Float(pc.ship_vx);
  uint32_t cells = 0;
  for (size_t i = 0; i < sizeof pc.grid; ++i) {
    cells = cells << 8 | pc.grid[i];
    if (i % 4 == 3 || i + 1 == sizeof pc.grid) w.Word(cells), cells = 0;
  }
  for (int i = 0; i < kPlayerShotSlots; ++i) {
    const PlayerShot& s = pc.shots[i];
    if (!s.active) continue;
    w.Int(i);
    w.Int(s.x);
    w.Int(s.y);
    w.Int(s.active);
  }
  for (int i = 0; i < kEnemyShotSlots; ++i) {
    const EnemyShot& s = pc.enemy_shots[i];
    if (!s.active) continue;
    w.Int(1000 + i);
    w.Float(s.x);
    w.Float(s.y);
    w.Float(s.speed);
    w.Int(s.active);
  }
  return w.value();
}

// The windows of counted passes and their hashes: a polynomial hash over the
// last kCopyWindow counted passes, rolled on by each.
class Fingerprinter {
 public:
  Fingerprinter() {
    for (int i = 1; i < kCopyWindow; ++i) top_power_ *= kBase;
  }

  // After each pass: counted says whether it counts (a game in play with a
  // score), hash is its PlayHash then.
  void AfterPass(bool counted, uint64_t hash) {
    if (!counted) {
      End();
      return;
    }
    if (filled_ > 0 && hash == last_) return;  // still, or paused
    last_ = hash;
    uint64_t& slot = ring_[static_cast<size_t>(filled_ % kCopyWindow)];
    if (filled_ >= kCopyWindow) rolling_ -= slot * top_power_;
    rolling_ = rolling_ * kBase + hash;
    slot = hash;
    ++filled_;
    if (filled_ == kCopyWindow || (filled_ > kCopyWindow && hash >> (64 - kCopyAnchorBits) == 0)) Emit();
  }

  // A game ends (or the run): a game shorter than the window gives its whole.
  void End() {
    if (filled_ > 0 && filled_ < kCopyWindow) Emit();
    filled_ = 0;
    rolling_ = 0;
  }

  std::vector<uint64_t> Take() {
    std::sort(prints_.begin(), prints_.end());
    prints_.erase(std::unique(prints_.begin(), prints_.end()), prints_.end());
    return std::move(prints_);
  }

 private:
  static constexpr uint64_t kBase = 0x9e3779b97f4a7c15ULL;
  void Emit() {
    long long length = std::min<long long>(filled_, kCopyWindow);
    if (prints_.size() < kMaxFingerprints) prints_.push_back(Mix(rolling_ ^ Mix(static_cast<uint64_t>(length))));
  }

  uint64_t ring_[kCopyWindow] = {};
  uint64_t top_power_ = 1;  // kBase to the power kCopyWindow - 1
  uint64_t rolling_ = 0;
  uint64_t last_ = 0;
  long long filled_ = 0;  // passes counted since the game's first
  std::vector<uint64_t> prints_;
};

// ---- the present step of a verification ------------------------------------

const InputScript* g_script = nullptr;
InputPlayer g_player;
size_t g_next_check = 0;
GameLog g_log;
Fingerprinter g_prints;

// Thrown from the present step to leave the game's loops when the run is
// over (its last pass, EXIT chosen on the title) or a check failed.
struct RunOver {
  long long pass;
  bool diverged;
};

void VerifyingPresent(Loop) {
  long long pass = PresentCount() + 1;
  ClearAudioLog();
  const std::vector<InputCheck>& checks = g_script->checks;
  if (g_next_check < checks.size() && checks[g_next_check].pass == pass) {
    uint64_t sum = StateChecksum();
    for (; g_next_check < checks.size() && checks[g_next_check].pass == pass; ++g_next_check) {
      if (checks[g_next_check].checksum != sum) throw RunOver{pass, true};
    }
  }
  CountPresent();
  g_log.AfterPass(pass);
  bool counted = gamestate != 0 && play.score > 0;
  g_prints.AfterPass(counted, counted ? PlayHash(play) : 0);
  if (pass >= g_script->total_passes) throw RunOver{pass, false};
  SetButtons(g_player.Next());
}

[[noreturn]] void VerifyingExit() { throw RunOver{PresentCount(), false}; }

Verdict Refused(const std::string& reason) {
  Verdict v;
  v.reason = reason;
  return v;
}

// The text of a check line for pass `pass` whose sum has fewer than 16
// digits (the recording was cut off while the line was written); empty when
// there is none.
std::string CutShortCheck(const std::string& recording, long long pass) {
  const std::string head = "# check " + std::to_string(pass) + " ";
  for (size_t at = recording.find(head); at != std::string::npos; at = recording.find(head, at + 1)) {
    if (at > 0 && recording[at - 1] != '\n') continue;
    size_t end = recording.find_first_of("\r\n", at);
    std::string line = recording.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t digits = line.size() - head.size();
    if (digits < 16) return line;
  }
  return "";
}

// Line n (from 0) of text, without its newline; empty past the end.
std::string LineOf(const std::string& text, int n) {
  size_t at = 0;
  for (; n > 0 && at != std::string::npos; --n) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= text.size()) return "";
  size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::string BoardOf(const std::string& recording, const InputScript& script) {
  const std::string by = "# recorded by korvozap ";
  std::string second = LineOf(recording, 1);
  if (LineOf(recording, 0) != kRecordingHeader || second.compare(0, by.size(), by) != 0 ||
      second.find(" build ", by.size()) == std::string::npos) {
    return kToolsBoard;
  }
  // The checks are in order of pass; others than the recorder's are let be.
  long long next = kCheckInterval;
  for (const InputCheck& c : script.checks) {
    if (c.pass == next) next += kCheckInterval;
  }
  return next > script.total_passes ? kPlayedBoard : kToolsBoard;
}

Verdict PlayRecording(const std::string& recording) {
  InputScript script;
  Error error;
  if (!ParseInputScript(recording, "recording", &script, &error))
    return Refused(std::string("malformed: ") + error.text);
  Verdict verdict;
  verdict.board = BoardOf(recording, script);
  if (script.total_passes == 0) return Refused("no game: the recording holds no passes");
  if (script.total_passes > kMaxRunPasses) {
    return Refused("longer than " + std::to_string(kMaxRunPasses / (60 * 60 * 60)) + " hours: " +
                   std::to_string(script.total_passes) + " passes, at most " + std::to_string(kMaxRunPasses));
  }
  for (const InputCheck& c : script.checks) {
    if (c.pass < 1 || c.pass > script.total_passes) {
      return Refused("malformed: a check for pass " + std::to_string(c.pass) + ", outside the recording's " +
                     std::to_string(script.total_passes) + " passes");
    }
  }

  UseBackend(VerifyingMachine());
  if (!LoadAssets(&error)) return Refused(std::string("cannot set the game up: ") + error.text);
  g_script = &script;
  g_player = InputPlayer(&script);
  SetStartValues(play);
  init_starfield();
  InitExplosion();
  SetLoopHooks(LoopHooks{VerifyingPresent, VerifyingExit});
  SetButtons(g_player.Next());
  RunOver over{0, false};
  try {
    for (;;) {
      RunStateHandler(play);
      VerifyingPresent(Loop::kFrame);
    }
  } catch (const RunOver& end) {
    over = end;
  }
  if (over.diverged) {
    std::string cut = CutShortCheck(recording, over.pass);
    if (!cut.empty()) {
      return Refused("malformed: the check of pass " + std::to_string(over.pass) + " is cut short (" +
                     QuoteScriptText(cut.data(), cut.size()) +
                     ", fewer than 16 digits): the recording was cut off while it was written");
    }
    std::string reason = "a check fails at pass " + std::to_string(over.pass);
    if (!script.recorded_by.empty()) reason += " (recorded by " + script.recorded_by + ")";
    return Refused(reason);
  }
  if (over.pass < script.total_passes) {
    return Refused("malformed: EXIT was chosen at pass " + std::to_string(over.pass) + ", before the recording's end");
  }
  for (int i = 0; i < g_log.Count(); ++i) {
    const GameEntry& e = g_log.Get(i);
    verdict.games.push_back(
        BoardGame{static_cast<long long>(e.score), e.world, GameEndText(e.ended), e.first_pass, e.last_pass});
  }
  if (verdict.games.empty()) return Refused("no game: PLAY is never chosen");
  g_prints.End();
  verdict.fingerprints = g_prints.Take();
  verdict.verified = true;
  return verdict;
}

std::string VerdictToJson(const Verdict& verdict) {
  nlohmann::json games = nlohmann::json::array();
  for (const BoardGame& g : verdict.games) {
    games.push_back({{"score", g.score},
                     {"world", g.world},
                     {"ended", g.ended},
                     {"first_pass", g.first_pass},
                     {"last_pass", g.last_pass}});
  }
  nlohmann::json j = {{"verified", verdict.verified},
                      {"reason", verdict.reason},
                      {"games", games},
                      {"fingerprints", verdict.fingerprints},
                      {"board", verdict.board}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool VerdictFromJson(const std::string& text, Verdict* verdict) {
  try {
    nlohmann::json j = nlohmann::json::parse(text);
    verdict->verified = j.at("verified").get<bool>();
    verdict->reason = j.at("reason").get<std::string>();
    verdict->games.clear();
    for (const nlohmann::json& g : j.at("games")) {
      verdict->games.push_back(BoardGame{g.at("score").get<long long>(), g.at("world").get<int>(),
                                         g.at("ended").get<std::string>(), g.at("first_pass").get<long long>(),
                                         g.at("last_pass").get<long long>()});
    }
    verdict->fingerprints = j.at("fingerprints").get<std::vector<uint64_t>>();
    if (verdict->fingerprints.size() > kMaxFingerprints) return false;
    verdict->board = j.at("board").get<std::string>();
    if (verdict->board != kPlayedBoard && verdict->board != kToolsBoard) return false;
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}
