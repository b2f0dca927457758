// The keys of the replay player and of frame advance: keys the game's
// buttons and the window's own keys leave free. A key the player's settings
// bind to a game button stays that button.
#include "backends/desktop/desktop.h"
#include "backends/desktop/key_bindings.h"

namespace {

constexpr int kQueued = 16;
PlayerCommand g_queue[kQueued];
int g_head = 0;
int g_count = 0;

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
    default: return PlayerCommand::kNone;
  }
}

}  // namespace

bool PlayerKey(SDLKey key) {
  if (BoundKeyButtons(key)) return false;
  PlayerCommand c = CommandOf(key);
  if (c == PlayerCommand::kNone) return false;
  if (g_count < kQueued) {
    g_queue[(g_head + g_count) % kQueued] = c;
    ++g_count;
  }
  return true;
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

void SetWindowTitle(const char* text) {
  if (!DesktopOptions().headless) SDL_WM_SetCaption(text, text);
}
