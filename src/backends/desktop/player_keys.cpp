// The keys of the replay player and of frame advance: keys the game's
// buttons and the window's own keys leave free. A key the player's settings
// bind to a game button stays that button. On pads, the controls the
// default bindings leave free: Y (north) pause, B (east) one pass on, the
// shoulders 10 seconds back and on, Guide take over; both shoulders held
// together open the hall of fame in a live game.
#include "backends/desktop/desktop.h"
#include "backends/desktop/key_bindings.h"

namespace {

constexpr int kQueued = 16;
PlayerCommand g_queue[kQueued];
int g_head = 0;
int g_count = 0;

void Queue(PlayerCommand c) {
  if (g_count < kQueued) {
    g_queue[(g_head + g_count) % kQueued] = c;
    ++g_count;
  }
  PlayerNoticeAgain();  // where the player stands shows again for a moment
}

// The pads' controls the game's default bindings leave free.
struct PadCommand {
  int button;
  PlayerCommand command;
};
constexpr PadCommand kPadCommands[] = {
    {kPadNorth, PlayerCommand::kPauseResume}, {kPadEast, PlayerCommand::kStep},
    {kPadLeftShoulder, PlayerCommand::kBack}, {kPadRightShoulder, PlayerCommand::kForward},
    {kPadGuide, PlayerCommand::kTakeOver},
};
uint32_t g_pad_held = 0;  // bit i: kPadCommands[i] held on some pad at the last look

PlayerCommand CommandOf(SDLKey key) {
  switch (key) {
    case SDLK_p: return PlayerCommand::kPauseResume;
    case SDLK_PERIOD: return PlayerCommand::kStep;
    case SDLK_PAGEUP: return PlayerCommand::kBack;
    case SDLK_PAGEDOWN: return PlayerCommand::kForward;
    case SDLK_HOME: return PlayerCommand::kToStart;
    case SDLK_END: return PlayerCommand::kToEnd;
    case SDLK_s: return PlayerCommand::kSlower;
    case SDLK_t: return PlayerCommand::kTakeOver;
    case SDLK_F10: return PlayerCommand::kFrameAdvance;
    case SDLK_F9: return PlayerCommand::kFrameRun;
    case SDLK_TAB: return PlayerCommand::kHallOfFame;
    default: return PlayerCommand::kNone;
  }
}

}  // namespace

bool PlayerKey(SDLKey key) {
  if (BoundKeyButtons(key)) return false;
  PlayerCommand c = CommandOf(key);
  if (c == PlayerCommand::kNone) return false;
  Queue(c);
  return true;
}

void PlayerPads(SDL_Joystick* const* pads, int count) {
  uint32_t held = 0;
  for (int i = 0; i < count; ++i) {
    for (size_t b = 0; b < sizeof kPadCommands / sizeof kPadCommands[0]; ++b) {
      if (SDL_JoystickGetButton(pads[i], kPadCommands[b].button)) held |= 1u << b;
    }
  }
  for (size_t b = 0; b < sizeof kPadCommands / sizeof kPadCommands[0]; ++b) {
    if ((held & ~g_pad_held) & (1u << b)) Queue(kPadCommands[b].command);
  }
  constexpr uint32_t kShoulders = 1u << 2 | 1u << 3;  // kPadCommands' two shoulders
  if ((held & kShoulders) == kShoulders && (g_pad_held & kShoulders) != kShoulders) {
    Queue(PlayerCommand::kHallOfFame);
  }
  g_pad_held = held;
}

PlayerCommand NextPlayerCommand() {
  if (g_count == 0) return PlayerCommand::kNone;
  PlayerCommand c = g_queue[g_head];
  g_head = (g_head + 1) % kQueued;
  --g_count;
  return c;
}

bool FastForwardHeld() {
  if (BoundKeyButtons(SDLK_f)) return false;
  int count = 0;
  const Uint8* keys = SDL_GetKeyState(&count);
  return count > SDLK_f && keys[SDLK_f];
}
