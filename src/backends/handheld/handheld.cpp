// The handheld console: the game as it was made for it. Its controls are the
// buttons of joystick 0 with the console's own numbering, which is the
// game's; there is no keyboard, no window to scale, no pacing (passes run as
// fast as they are presented), and EXIT starts the console's launcher.
#include <time.h>

#include "backends/sdl/sdl_backend.h"

namespace {

SDL_Joystick* g_joy = nullptr;

void BeforeInit(const BackendOptions&) {}
Uint32 VideoFlags() { return SDL_SWSURFACE; }
void Nothing() {}
void Event(const SDL_Event&) {}

void OpenControls() {
  if (SDL_NumJoysticks() > 0) g_joy = SDL_JoystickOpen(0);
  SDL_JoystickEventState(SDL_IGNORE);
}

void RefreshControls() { SDL_JoystickUpdate(); }

uint32_t Buttons() {
  if (!g_joy) return 0;
  int count = SDL_JoystickNumButtons(g_joy);
  uint32_t mask = 0;
  for (int b = 0; b < count && b < 32; ++b) {
    if (SDL_JoystickGetButton(g_joy, b)) mask |= 1u << b;
  }
  return mask;
}

// Both shoulder buttons pressed together (L and R: 10 and 11 in the
// console's numbering, which the game leaves alone) open the hall of fame,
// once for each time they are pressed.
constexpr uint32_t kShoulders = 1u << 10 | 1u << 11;
uint32_t g_shoulders_held = 0;

PlayerCommand NextCommand() {
  const uint32_t held = Buttons() & kShoulders;
  const bool pressed = held == kShoulders && g_shoulders_held != kShoulders;
  g_shoulders_held = held;
  return pressed ? PlayerCommand::kHallOfFame : PlayerCommand::kNone;
}

void NoIcon(const char*, int, int, int, int) {}

// No pacing: the time a pass is let through is now.
long long Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The console's screen is its own: there is no display to lose.
void NoDisplayToLose(DisplayLostHandler) {}

Backend MakeBackend() {
  SdlDevice device;
  device.before_init = BeforeInit;
  device.video_flags = VideoFlags;
  device.screen_opened = Nothing;
  device.open_controls = OpenControls;
  device.event = Event;
  device.after_events = RefreshControls;
  device.quit = Nothing;
  // The mixer as the console's game opened it: 4096 samples a chunk.
  device.audio_chunk = 4096;
  Backend b = SdlBackend(device);
  b.has_launcher = true;
  b.pace = Now;
  b.buttons = Buttons;
  b.next_command = NextCommand;
  b.set_icon = NoIcon;
  b.set_display_lost_handler = NoDisplayToLose;
  return b;
}

}  // namespace

const Backend& BuiltInBackend() {
  static const Backend backend = MakeBackend();
  return backend;
}
