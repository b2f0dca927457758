#include "board/verify.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "draw/audio.h"
#include "draw/backend.h"
#include "draw/input.h"
#include "draw/loop.h"
#include "effects/explosion.h"
#include "effects/starfield.h"
#include "play/world.h"
#include "shell/assets.h"
#include "harness/checksum.h"
#include "harness/game_log.h"
#include "harness/input_script.h"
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

// ---- the present step of a verification ------------------------------------

const InputScript* g_script = nullptr;
InputPlayer g_player;
size_t g_next_check = 0;
GameLog g_log;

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
  if (pass >= g_script->total_passes) throw RunOver{pass, false};
  SetButtons(g_player.Next());
}

[[noreturn]] void VerifyingExit() { throw RunOver{PresentCount(), false}; }

Verdict Refused(const std::string& reason) {
  Verdict v;
  v.reason = reason;
  return v;
}

}  // namespace

Verdict PlayRecording(const std::string& recording) {
  InputScript script;
  Error error;
  if (!ParseInputScript(recording, "recording", &script, &error))
    return Refused(std::string("malformed: ") + error.text);
  if (script.total_passes == 0) return Refused("no game: the recording holds no passes");
  if (script.total_passes > kMaxRunPasses) {
    return Refused("longer than 2 hours: " + std::to_string(script.total_passes) + " passes, at most " +
                   std::to_string(kMaxRunPasses));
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
    std::string reason = "a check fails at pass " + std::to_string(over.pass);
    if (!script.recorded_by.empty()) reason += " (recorded by " + script.recorded_by + ")";
    return Refused(reason);
  }
  if (over.pass < script.total_passes) {
    return Refused("malformed: EXIT was chosen at pass " + std::to_string(over.pass) + ", before the recording's end");
  }
  Verdict verdict;
  for (int i = 0; i < g_log.Count(); ++i) {
    const GameEntry& e = g_log.Get(i);
    verdict.games.push_back(
        BoardGame{static_cast<long long>(e.score), e.world, GameEndText(e.ended), e.first_pass, e.last_pass});
  }
  if (verdict.games.empty()) return Refused("no game: PLAY is never chosen");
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
  nlohmann::json j = {{"verified", verdict.verified}, {"reason", verdict.reason}, {"games", games}};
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
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}
