// The controls of the desktop: the keyboard and every game pad, read
// together. Game pads come through the SDL 1.2 compatibility layer in its
// game-controller mode, which numbers a pad's buttons by their role whatever
// the make of the pad. The 1.2 interface has no hot-plugging, so the layer's
// own SDL 2 library is asked (through dlsym on the copy already loaded, never
// by linking a second SDL) whether pads came or went; the joystick subsystem
// is then started afresh.
#include <dlfcn.h>

#include <cstdio>

#include "backends/desktop/desktop.h"
#include "backends/desktop/key_bindings.h"
#include "backends/desktop/pads.h"

namespace {

bool g_return_taken = false;  // Return was part of Alt+Enter: not its button until released
// Buttons whose key went down since the keyboard was last read: a tap shorter
// than a pass still counts for one pass.
uint32_t g_tapped = 0;

// ---- game pads --------------------------------------------------------------

// Back and Start held together on one pad this long end the game as a closed
// window would: the way out on a handheld, which has no keyboard and no
// window to close.
constexpr Uint32 kQuitChordMs = 1000;
Uint32 g_chord_since = 0;  // when the chord was first seen held (0: it is not)

// Every pad opened, read by the layer's game-controller numbering (PadButton
// and PadAxis in draw/bindings.h).
constexpr int kMaxPads = 8;
SDL_Joystick* g_pads[kMaxPads];
int g_pad_count = 0;
bool g_pads_wanted = false;

// The SDL 2 library under the compatibility layer, for hot-plugging.
using NumJoysticksFn = int (*)();
using DeviceInstanceFn = int32_t (*)(int);
void* g_sdl2 = nullptr;
NumJoysticksFn g_sdl2_num_joysticks = nullptr;
DeviceInstanceFn g_sdl2_instance = nullptr;
long long g_pad_signature = 0;

// The devices SDL 2 sees right now: their number and instance ids, which are
// new for every device plugged in.
long long PadSignature() {
  if (!g_sdl2_num_joysticks || !g_sdl2_instance) return 0;
  int n = g_sdl2_num_joysticks();
  long long signature = n;
  for (int i = 0; i < n; ++i) signature = signature * 1000003 + g_sdl2_instance(i);
  return signature;
}

void FindSdl2() {
  g_sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (!g_sdl2) return;
  g_sdl2_num_joysticks = reinterpret_cast<NumJoysticksFn>(dlsym(g_sdl2, "SDL_NumJoysticks"));
  g_sdl2_instance = reinterpret_cast<DeviceInstanceFn>(dlsym(g_sdl2, "SDL_JoystickGetDeviceInstanceID"));
}

void OpenPads() {
  g_pad_count = 0;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n && g_pad_count < kMaxPads; ++i) {
    SDL_Joystick* pad = SDL_JoystickOpen(i);
    if (pad) g_pads[g_pad_count++] = pad;
  }
  SDL_JoystickEventState(SDL_IGNORE);
  g_pad_signature = PadSignature();
}

void ClosePads() {
  for (int i = 0; i < g_pad_count; ++i) SDL_JoystickClose(g_pads[i]);
  g_pad_count = 0;
}

// A pad came or went: the joystick subsystem is started again, which lists
// the pads afresh, and every pad is opened.
void ReopenPads() {
  ClosePads();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  OpenPads();
  for (int i = 0; i < g_pad_count; ++i) {
    const char* name = SDL_JoystickName(SDL_JoystickIndex(g_pads[i]));
    std::fprintf(stderr, "korvozap: game pad ready: %s\n", name ? name : "(no name)");
  }
}

// Ends the game (as a closed window) once a pad has held Back and Start
// together for kQuitChordMs.
void WatchQuitChord() {
  bool held = false;
  for (int i = 0; i < g_pad_count && !held; ++i) {
    held = SDL_JoystickGetButton(g_pads[i], kPadBack) && SDL_JoystickGetButton(g_pads[i], kPadStart);
  }
  if (!held) {
    g_chord_since = 0;
    return;
  }
  Uint32 now = SDL_GetTicks();
  if (g_chord_since == 0) g_chord_since = now ? now : 1;
  if (now - g_chord_since >= kQuitChordMs) {
    g_chord_since = 0;
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

uint32_t PadButtons() {
  uint32_t mask = 0;
  for (int i = 0; i < g_pad_count; ++i) mask |= BoundPadButtons(g_pads[i]);
  return mask;
}

// The keyboard's part of the buttons.
uint32_t KeyboardButtons() {
  int count = 0;
  const Uint8* k = SDL_GetKeyState(&count);
  uint32_t mask = g_tapped;
  g_tapped = 0;
  if (count > SDLK_RETURN && !k[SDLK_RETURN]) g_return_taken = false;
  for (int key = 0; key < count; ++key) {
    if (k[key] && !(key == SDLK_RETURN && g_return_taken)) mask |= BoundKeyButtons(static_cast<SDLKey>(key));
  }
  return mask;
}

bool g_pads_break_quit = false;

}  // namespace

// SDL 2 before 2.26 on a system without libudev (some handheld firmwares):
// its Linux joystick driver finds pads only through libudev and fails to
// start, yet the joystick subsystem starts (its other drivers do), and at
// SDL_Quit that driver's teardown (LINUX_JoystickQuit) asks udev to forget a
// callback it never registered: SDL_UDEV_DelCallback reads through udev's
// null state, and the game dies of SIGSEGV after its files are closed. No
// pad is found there anyway, so the subsystem stays off. (SDL 2.26 goes on
// without udev and ends cleanly.)
bool PadsBreakQuit() {
  g_pads_break_quit = false;
  if (!DesktopOptions().pads) return false;
  struct Version {
    Uint8 major, minor, patch;
  } v{};
  auto get_version = Sdl2<void (*)(Version*)>("SDL_GetVersion");
  if (!get_version) return false;
  get_version(&v);
  if (v.major != 2 || v.minor >= 26) return false;
  for (const char* udev_name : {"libudev.so.1", "libudev.so.0"}) {
    void* udev = dlopen(udev_name, RTLD_LAZY | RTLD_LOCAL);
    if (udev) {
      dlclose(udev);
      return false;
    }
  }
  std::fprintf(stderr,
               "korvozap: game pads are off: SDL %d.%d.%d reads them only through libudev, which this system lacks "
               "(install libudev or SDL 2.26 or later to play with a pad)\n",
               v.major, v.minor, v.patch);
  g_pads_break_quit = true;
  return true;
}

void OpenControls() {
  // Only the compatibility layer (1.2.50 and later) offers the role
  // numbering; the pads of a genuine SDL 1.2 would be read wrongly.
  const SDL_version* v = SDL_Linked_Version();
  g_pads_wanted = DesktopOptions().pads && !g_pads_break_quit && v && v->major == 1 && v->minor == 2 && v->patch >= 50;
  if (!g_pads_wanted) {
    SDL_JoystickEventState(SDL_IGNORE);
    return;
  }
  FindSdl2();
  OpenPads();
}

void KeyEvent(const SDL_Event& event) {
  if (DesktopOptions().headless || event.type != SDL_KEYDOWN) return;
  SDLKey key = event.key.keysym.sym;
  bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
  if (key == SDLK_F11 || (key == SDLK_RETURN && alt)) {
    if (key == SDLK_RETURN) g_return_taken = true;
    ToggleFullscreen();
  } else if (key == SDLK_F12) {
    ScreenshotKey();
  } else if (!PlayerKey(key)) {
    g_tapped |= BoundKeyButtons(key);
  }
}

void RefreshControls() {
  SDL_JoystickUpdate();
  if (g_pads_wanted && g_sdl2_num_joysticks && PadSignature() != g_pad_signature) ReopenPads();
  if (g_pads_wanted) {
    PlayerPads(g_pads, g_pad_count);
    WatchQuitChord();
  }
}

void CloseControls() {
  if (g_pads_wanted) ClosePads();
}

uint32_t ControlButtons() { return KeyboardButtons() | (g_pads_wanted ? PadButtons() : 0u); }

int OpenPadCount() { return g_pad_count; }

void* Sdl2Library() {
  if (!g_sdl2) FindSdl2();
  return g_sdl2;
}
