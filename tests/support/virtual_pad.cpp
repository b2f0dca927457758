/*
 * Drives a simulated pad through SDL 2 functions looked up by name at run time, so the tests need
 * no link to that library. AttachVirtualPad must succeed before the setters have an effect, and
 * DetachVirtualPad undoes its steps in reverse. The open pad and its index are shared by all four
 * functions.
 */
#include "support/virtual_pad.h"

#include <dlfcn.h>

#include <cstdint>

namespace {

constexpr unsigned kSdl2InitJoystick = 0x200;
constexpr int kSdl2JoystickTypeGameController = 1;
using InitSubSystemFn = int (*)(unsigned);
using QuitSubSystemFn = void (*)(unsigned);
using AttachVirtualFn = int (*)(int, int, int, int);
using DetachVirtualFn = int (*)(int);
using OpenFn = void* (*)(int);
using CloseFn = void (*)(void*);
using SetVirtualButtonFn = int (*)(void*, int, uint8_t);
using SetVirtualAxisFn = int (*)(void*, int, int16_t);
void* g_virtual_pad = nullptr;
int g_virtual_index = -1;

// A function of the SDL 2 library already loaded under the layer.
template <typename Fn>
Fn Sdl2(const char* name) {
  static void* sdl2 = nullptr;
  // RTLD_NOLOAD yields a handle only if the library is already in the process; otherwise the next
  // call tries again. Each function type has its own copy of the static handle.
  if (!sdl2) sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return sdl2 ? reinterpret_cast<Fn>(dlsym(sdl2, name)) : nullptr;
}

}  // namespace

bool AttachVirtualPad() {
  auto init = Sdl2<InitSubSystemFn>("SDL_InitSubSystem");
  auto attach = Sdl2<AttachVirtualFn>("SDL_JoystickAttachVirtual");
  auto open_pad = Sdl2<OpenFn>("SDL_JoystickOpen");
  if (!init || !attach || !open_pad) return false;
  // Holding the SDL 2 joystick subsystem keeps the pad alive while the game
  // starts its joystick subsystem afresh.
  if (init(kSdl2InitJoystick) != 0) return false;
  // The numbers after the type are 6 axes, 21 buttons and no hats.
  g_virtual_index = attach(kSdl2JoystickTypeGameController, 6, 21, 0);
  if (g_virtual_index < 0) return false;
  // If opening fails the index stays set, so DetachVirtualPad can still remove the device.
  g_virtual_pad = open_pad(g_virtual_index);
  return g_virtual_pad != nullptr;
}

void SetVirtualPadButton(PadButton button, bool held) {
  auto set = Sdl2<SetVirtualButtonFn>("SDL_JoystickSetVirtualButton");
  if (set && g_virtual_pad) set(g_virtual_pad, button, held ? 1 : 0);
}

void SetVirtualPadAxis(PadAxis axis, int value) {
  auto set = Sdl2<SetVirtualAxisFn>("SDL_JoystickSetVirtualAxis");
  if (set && g_virtual_pad) set(g_virtual_pad, axis, static_cast<int16_t>(value));
}

void DetachVirtualPad() {
  auto close_pad = Sdl2<CloseFn>("SDL_JoystickClose");
  auto detach = Sdl2<DetachVirtualFn>("SDL_JoystickDetachVirtual");
  auto quit = Sdl2<QuitSubSystemFn>("SDL_QuitSubSystem");
  if (g_virtual_pad && close_pad) close_pad(g_virtual_pad);
  if (g_virtual_index >= 0 && detach) detach(g_virtual_index);
  // SDL counts subsystem starts, so this gives back the one taken in AttachVirtualPad. Clearing
  // the pad and index afterwards makes a second detach do nothing.
  if (g_virtual_index >= 0 && quit) quit(kSdl2InitJoystick);
  g_virtual_pad = nullptr;
  g_virtual_index = -1;
}
