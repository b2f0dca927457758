// The handheld console: the game as it was made for it. Its controls are the
// buttons of joystick 0 with the console's own numbering, which is the
// game's; there is no keyboard, no window to scale, no pacing (passes run as
// fast as they are presented), and EXIT starts the console's launcher.
#include <time.h>

#include "draw/device.h"
#include "draw/sdl_handles.h"

namespace {

SDL_Joystick* g_joy = nullptr;

}  // namespace

void DeviceBeforeInit(const PlatformOptions&) {}
Uint32 DeviceVideoFlags() { return SDL_SWSURFACE; }
void DeviceScreenOpened() {}

void DeviceOpenControls() {
  if (SDL_NumJoysticks() > 0) g_joy = SDL_JoystickOpen(0);
  SDL_JoystickEventState(SDL_IGNORE);
}

void DeviceEvent(const SDL_Event&) {}
void DeviceAfterEvents() { SDL_JoystickUpdate(); }
void DeviceQuit() {}

bool PlatformHasLauncher() { return true; }
long long PaceFrame() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}
// The console's screen is its own: there is no display to lose.
void SetDisplayLostHandler(DisplayLostHandler) {}
uint32_t KeyboardButtons() { return 0; }

uint32_t ControlButtons() {
  if (!g_joy) return 0;
  int count = SDL_JoystickNumButtons(g_joy);
  uint32_t mask = 0;
  for (int b = 0; b < count && b < 32; ++b) {
    if (SDL_JoystickGetButton(g_joy, b)) mask |= 1u << b;
  }
  return mask;
}

bool SaveScreenPng(const char*) {
  SetPlatformError("no PNG screenshots on the handheld");
  return false;
}

bool SaveNumberedScreenshot(char* path, size_t size) {
  if (size > 0) path[0] = '\0';
  SetPlatformError("no PNG screenshots on the handheld");
  return false;
}

void SetWindowIcon(Picture*, int, int, int, int) {}

bool AttachVirtualPad() { return false; }
void SetVirtualPadButton(PadButton, bool) {}
void SetVirtualPadAxis(PadAxis, int) {}
void DetachVirtualPad() {}
int OpenPadCount() { return g_joy ? 1 : 0; }
