// The desktop machine: a window scaled by whole steps with square pixels,
// full screen on F11 or Alt+Enter, the keyboard and any game pad beside it,
// 60 passes a second, and PNG screenshots on F12.
//
// The scaling is the SDL 1.2 compatibility layer's own (its window-scaling
// and scale-method settings). Game pads come through the same layer in its
// game-controller mode, which numbers a pad's buttons by their role whatever
// the make of the pad. The 1.2 interface has no hot-plugging, so the layer's
// own SDL 2 library is asked (through dlsym on the copy already loaded, never
// by linking a second SDL) whether pads came or went; the joystick subsystem
// is then started afresh.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "draw/device.h"
#include "draw/png.h"
#include "draw/sdl_handles.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

PlatformOptions g_options;
bool g_return_taken = false;  // Return was part of Alt+Enter: not START until released
// Buttons whose key went down since the keyboard was last read: a tap shorter
// than a pass still counts for one pass.
uint32_t g_tapped = 0;

// The game's button for a key, or 0.
uint32_t KeyButton(SDLKey key) {
  switch (key) {
    case SDLK_UP: return 1u << 0;
    case SDLK_LEFT: return 1u << 2;
    case SDLK_DOWN: return 1u << 4;
    case SDLK_RIGHT: return 1u << 6;
    case SDLK_RETURN: return 1u << 8;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE: return 1u << 9;
    case SDLK_SPACE:
    case SDLK_LCTRL:
    case SDLK_x: return 1u << 14;
    default: return 0;
  }
}

// ---- pacing ---------------------------------------------------------------

// 60 passes per second measured from a fixed start, so that late frames do
// not push every later frame back.
bool g_pacing_started = false;
timespec g_pace_start;
long long g_paced_frames = 0;

long long ElapsedNs(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000000000LL + (to.tv_nsec - from.tv_nsec);
}

// ---- game pads --------------------------------------------------------------

// Every pad opened, read by the layer's game-controller numbering (PadButton
// and PadAxis in platform.h).
constexpr int kStickThreshold = 16384;  // half way: no steering from a resting stick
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

uint32_t PadButtons() {
  uint32_t mask = 0;
  for (int i = 0; i < g_pad_count; ++i) {
    SDL_Joystick* pad = g_pads[i];
    auto held = [pad](PadButton b) { return SDL_JoystickGetButton(pad, b) != 0; };
    int x = SDL_JoystickGetAxis(pad, kPadLeftX);
    int y = SDL_JoystickGetAxis(pad, kPadLeftY);
    if (held(kPadUp) || y <= -kStickThreshold) mask |= 1u << 0;
    if (held(kPadLeft) || x <= -kStickThreshold) mask |= 1u << 2;
    if (held(kPadDown) || y >= kStickThreshold) mask |= 1u << 4;
    if (held(kPadRight) || x >= kStickThreshold) mask |= 1u << 6;
    if (held(kPadStart)) mask |= 1u << 8;
    if (held(kPadBack)) mask |= 1u << 9;
    if (held(kPadSouth) || held(kPadWest)) mask |= 1u << 14;
  }
  return mask;
}

// ---- window ---------------------------------------------------------------

// Room left around the window for its frame and title bar and for the
// desktop's panels, so that the window manager need not shrink it.
constexpr int kRoomAcross = 16;
constexpr int kRoomDown = 80;

// The largest whole scale at which the window fits the desktop.
int FittingScale() {
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  if (!info || info->current_w <= 0 || info->current_h <= 0) return 3;
  int across = (info->current_w - kRoomAcross) / kScreenWidth;
  int down = (info->current_h - kRoomDown) / kScreenHeight;
  int scale = across < down ? across : down;
  return scale < 1 ? 1 : scale;
}

void ToggleFullscreen() {
  SDL_Surface* s = screen->surface;
  if (SDL_WM_ToggleFullScreen(s)) return;
  // The layer could not switch in place: set the mode again the other way,
  // or as it was if that fails too.
  Uint32 was = s->flags & SDL_FULLSCREEN;
  SDL_Surface* again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | (was ^ SDL_FULLSCREEN));
  if (!again) again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | was);
  if (again) screen->surface = again;
}

void ScreenshotKey() {
  char path[PATH_MAX];
  if (SaveNumberedScreenshot(path, sizeof path)) {
    std::fprintf(stderr, "korvozap: screenshot written to %s\n", path);
  } else {
    std::fprintf(stderr, "korvozap: cannot write %s: %s\n", path, PlatformError());  // and play goes on
  }
}

// ---- screenshots ------------------------------------------------------------

uint8_t g_shot_pixels[kScreenWidth * kScreenHeight * 3];
int g_next_shot = 1;

bool WriteScreenPng(std::FILE* file) {
  SDL_Surface* s = screen->surface;
  if (s->w != kScreenWidth || s->h != kScreenHeight) {
    SetPlatformError("the screen is not 320 x 240");
    return false;
  }
  ReadScreenRgb(g_shot_pixels);
  char error[256];
  if (!WritePng(file, kScreenWidth, kScreenHeight, false, g_shot_pixels, error, sizeof error)) {
    SetPlatformError(error);
    return false;
  }
  return true;
}

// ---- virtual pad (test support) ----------------------------------------------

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

template <typename Fn>
Fn Sdl2(const char* name) {
  return g_sdl2 ? reinterpret_cast<Fn>(dlsym(g_sdl2, name)) : nullptr;
}

}  // namespace

// ---- hooks for platform.cpp ---------------------------------------------------

void DeviceBeforeInit(const PlatformOptions& options) {
  g_options = options;
  // Pads are numbered by their role, not by the make of the pad.
  if (options.pads) setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 1);
  // Square pixels: the layer reads this when it starts, a setting already
  // in the environment is left alone.
  if (!options.headless) setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

Uint32 DeviceVideoFlags() {
  if (g_options.headless) return SDL_SWSURFACE;
  // Read by the compatibility layer when the window is made, so the
  // desktop's size can be asked first. An explicit --scale wins; otherwise a
  // setting already in the environment is left alone.
  char scale[16];
  std::snprintf(scale, sizeof scale, "%d", g_options.scale > 0 ? g_options.scale : FittingScale());
  setenv("SDL12COMPAT_WINDOW_SCALING", scale, g_options.scale > 0 ? 1 : 0);
  // Full screen is reached from the window (DeviceScreenOpened), so that
  // leaving it later gives the scaled window back.
  return SDL_SWSURFACE;
}

void DeviceScreenOpened() {
  if (g_options.fullscreen && !g_options.headless) ToggleFullscreen();
}

void DeviceOpenControls() {
  // Only the compatibility layer (1.2.50 and later) offers the role
  // numbering; the pads of a genuine SDL 1.2 would be read wrongly.
  const SDL_version* v = SDL_Linked_Version();
  g_pads_wanted = g_options.pads && v && v->major == 1 && v->minor == 2 && v->patch >= 50;
  if (!g_pads_wanted) {
    SDL_JoystickEventState(SDL_IGNORE);
    return;
  }
  FindSdl2();
  OpenPads();
}

void DeviceEvent(const SDL_Event& event) {
  if (g_options.headless || event.type != SDL_KEYDOWN) return;
  SDLKey key = event.key.keysym.sym;
  bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
  if (key == SDLK_F11 || (key == SDLK_RETURN && alt)) {
    if (key == SDLK_RETURN) g_return_taken = true;
    ToggleFullscreen();
  } else if (key == SDLK_F12) {
    ScreenshotKey();
  } else {
    g_tapped |= KeyButton(key);
  }
}

void DeviceAfterEvents() {
  SDL_JoystickUpdate();
  if (g_pads_wanted && g_sdl2_num_joysticks && PadSignature() != g_pad_signature) ReopenPads();
}

void DeviceQuit() {
  if (g_pads_wanted) ClosePads();
}

// ---- the platform interface ---------------------------------------------------

bool PlatformHasLauncher() { return false; }

void PaceFrame() {
  if (g_options.headless || g_options.unpaced) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!g_pacing_started) {
    g_pacing_started = true;
    g_pace_start = now;
    g_paced_frames = 0;
    return;
  }
  ++g_paced_frames;
  long long target = g_paced_frames * 1000000000LL / 60;
  long long elapsed = ElapsedNs(g_pace_start, now);
  if (elapsed - target > 250000000LL) {
    // Far behind (the machine was suspended, the window dragged): start
    // counting afresh instead of racing to catch up.
    g_pace_start = now;
    g_paced_frames = 0;
    return;
  }
  if (target > elapsed) {
    long long wait = target - elapsed;
    timespec ts{static_cast<time_t>(wait / 1000000000LL), static_cast<long>(wait % 1000000000LL)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
}

uint32_t KeyboardButtons() {
  int count = 0;
  const Uint8* k = SDL_GetKeyState(&count);
  uint32_t mask = g_tapped;
  g_tapped = 0;
  for (int key = 0; key < count; ++key) {
    if (k[key]) mask |= KeyButton(static_cast<SDLKey>(key));
  }
  if (count > SDLK_RETURN && !k[SDLK_RETURN]) g_return_taken = false;
  if (g_return_taken) mask &= ~(1u << 8);
  return mask;
}

uint32_t ControlButtons() { return KeyboardButtons() | (g_pads_wanted ? PadButtons() : 0u); }

bool SaveScreenPng(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    SetPlatformError(std::strerror(errno));
    return false;
  }
  bool ok = WriteScreenPng(file);
  if (std::fclose(file) != 0 && ok) {
    SetPlatformError(std::strerror(errno));
    ok = false;
  }
  return ok;
}

bool SaveNumberedScreenshot(char* path, size_t size) {
  for (int n = g_next_shot; n <= 9999; ++n) {
    std::snprintf(path, size, "%s/korvozap-%04d.png", g_options.screenshot_dir.c_str(), n);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetPlatformError(std::strerror(errno));
      return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
      SetPlatformError(std::strerror(errno));
      close(fd);
      unlink(path);
      return false;
    }
    bool ok = WriteScreenPng(file);
    if (std::fclose(file) != 0 && ok) {
      SetPlatformError(std::strerror(errno));
      ok = false;
    }
    if (!ok) {
      unlink(path);
      return false;
    }
    g_next_shot = n + 1;
    return true;
  }
  std::snprintf(path, size, "%s/korvozap-NNNN.png", g_options.screenshot_dir.c_str());
  SetPlatformError("korvozap-0001.png to korvozap-9999.png all exist already");
  return false;
}

void SetWindowIcon(Picture* sheet, int x, int y, int w, int h) {
  if (g_options.headless || !sheet) return;
  SDL_Surface* icon = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  if (!icon) return;
  SDL_Surface* src = sheet->surface;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      Uint8 r = 255, g = 0, b = 255;
      if (x + i < src->w && y + j < src->h) SDL_GetRGB(ReadPixel(sheet, x + i, y + j), src->format, &r, &g, &b);
      Uint32 a = (r == 255 && g == 0 && b == 255) ? 0 : 255;
      Uint32 pixel = a ? (r | (g << 8) | (b << 16) | (a << 24)) : 0;
      *reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + j * icon->pitch + i * 4) = pixel;
    }
  }
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}

// ---- test support -------------------------------------------------------------

bool AttachVirtualPad() {
  if (!g_sdl2) FindSdl2();
  auto init = Sdl2<InitSubSystemFn>("SDL_InitSubSystem");
  auto attach = Sdl2<AttachVirtualFn>("SDL_JoystickAttachVirtual");
  auto open_pad = Sdl2<OpenFn>("SDL_JoystickOpen");
  if (!init || !attach || !open_pad) return false;
  // Holding the SDL 2 joystick subsystem keeps the pad alive while the game
  // starts its joystick subsystem afresh.
  if (init(kSdl2InitJoystick) != 0) return false;
  g_virtual_index = attach(kSdl2JoystickTypeGameController, 6, 21, 0);
  if (g_virtual_index < 0) return false;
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
  if (g_virtual_index >= 0 && quit) quit(kSdl2InitJoystick);
  g_virtual_pad = nullptr;
  g_virtual_index = -1;
}

int OpenPadCount() { return g_pad_count; }
