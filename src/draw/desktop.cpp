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
// is then started afresh. The X library that SDL loaded is reached the same
// way: to end the program when the display goes away, and to see whether a
// switch to full screen really happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "draw/desktop_bindings.h"
#include "draw/device.h"
#include "draw/png.h"
#include "draw/sdl_handles.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

PlatformOptions g_options;
bool g_return_taken = false;  // Return was part of Alt+Enter: not its button until released
// Buttons whose key went down since the keyboard was last read: a tap shorter
// than a pass still counts for one pass.
uint32_t g_tapped = 0;

// ---- pacing ---------------------------------------------------------------

// 60 passes a second on a schedule counted from a fixed start, so that a pass
// let through a little late does not push every later one back. Lateness is
// made up gently: no pass follows the one before sooner than kMinGapNs, so the
// picture never races through passes to catch up. A pass more than a whole
// pass late (a busy or suspended machine, a dragged window) starts the
// schedule afresh from itself: the game slows for that moment instead.
constexpr long long kSecondNs = 1000000000LL;
constexpr long long kPassNs = kSecondNs / 60;
constexpr long long kMinGapNs = kPassNs * 3 / 4;
bool g_pacing_started = false;
long long g_pace_start = 0;  // nanoseconds on the monotonic clock
long long g_paced_frames = 0;
long long g_last_present = 0;

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecondNs + now.tv_nsec;
}

void SleepUntil(long long ns) {
  timespec until{static_cast<time_t>(ns / kSecondNs), static_cast<long>(ns % kSecondNs)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// ---- game pads --------------------------------------------------------------

// Every pad opened, read by the layer's game-controller numbering (PadButton
// and PadAxis in platform.h).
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

// A function of the layer's SDL 2 library, or null.
template <typename Fn>
Fn Sdl2(const char* name) {
  if (!g_sdl2) FindSdl2();
  return g_sdl2 ? reinterpret_cast<Fn>(dlsym(g_sdl2, name)) : nullptr;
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
  for (int i = 0; i < g_pad_count; ++i) mask |= BoundPadButtons(g_pads[i]);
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

// ---- the X display ---------------------------------------------------------

// The X library SDL loaded for the window, and the few calls the game makes
// of it (Display and Window are Xlib's opaque pointer and XID).
using XIOErrorHandler = int (*)(void* display);
using XSetIOErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler handler);
using XDisplayStringFn = char* (*)(void* display);
using XGetGeometryFn = int (*)(void* display, unsigned long drawable, unsigned long* root, int* x, int* y,
                               unsigned* width, unsigned* height, unsigned* border, unsigned* depth);
XDisplayStringFn g_x_display_string = nullptr;
XGetGeometryFn g_x_get_geometry = nullptr;
DisplayLostHandler g_display_lost = nullptr;

// Xlib calls this when the connection to the X server breaks. Had it
// returned, Xlib would call exit(), and the exit handlers would try to shut
// SDL down over the dead connection, which never finishes.
int OnDisplayLost(void* display) {
  int error = errno;
  const char* name = display && g_x_display_string ? g_x_display_string(display) : nullptr;
  // Xlib leaves errno as the last read or write left it; "try again" says
  // nothing here.
  bool telling = error != 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR;
  char reason[256];
  std::snprintf(reason, sizeof reason, "the connection to the X server %s broke%s%s%s", name ? name : "",
                telling ? " (" : "", telling ? std::strerror(error) : "", telling ? ")" : "");
  if (g_display_lost) g_display_lost(reason);
  std::fprintf(stderr, "korvozap: lost the display: %s\n", reason);
  _exit(1);
}

// Once the window is open (SDL has loaded the X library by then, if the
// window is on X, and does not set a handler of its own afterwards).
void WatchDisplay() {
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;  // another window system
  auto set_handler = reinterpret_cast<XSetIOErrorHandlerFn>(dlsym(x11, "XSetIOErrorHandler"));
  g_x_display_string = reinterpret_cast<XDisplayStringFn>(dlsym(x11, "XDisplayString"));
  g_x_get_geometry = reinterpret_cast<XGetGeometryFn>(dlsym(x11, "XGetGeometry"));
  if (set_handler) set_handler(OnDisplayLost);
}

// ---- full screen ------------------------------------------------------------

// SDL 2's own view of the window, and the X window beneath it, to tell
// whether the window system carried out a switch to full screen. Without a
// window manager nobody does; SDL then believes the window fills the screen
// and draws the picture for that size into the unchanged window, cropped.
using GetWindowFromIdFn = void* (*)(uint32_t id);
using GetWindowSizeFn = void (*)(void* window, int* w, int* h);
using SetWindowSizeFn = void (*)(void* window, int w, int h);
struct Sdl2Version {
  uint8_t major, minor, patch;
};
using GetVersionFn = void (*)(Sdl2Version* version);
struct Sdl2WmInfo {  // SDL_SysWMinfo
  Sdl2Version version;
  int subsystem;
  union {
    struct {
      void* display;
      unsigned long window;
    } x11;
    uint8_t dummy[64];
  } info;
};
using GetWindowWmInfoFn = int (*)(void* window, Sdl2WmInfo* info);
constexpr int kSdl2SysWmX11 = 2;
constexpr int kSwitchWaitMs = 100;  // on top of SDL's own wait for the window manager

int g_windowed_w = 0, g_windowed_h = 0;  // the scaled window, before full screen

// The layer's one SDL 2 window (SDL numbers windows from 1).
void* Sdl2Window() {
  auto from_id = Sdl2<GetWindowFromIdFn>("SDL_GetWindowFromID");
  for (uint32_t id = 1; from_id && id <= 16; ++id) {
    if (void* window = from_id(id)) return window;
  }
  return nullptr;
}

// The size the X server shows the window at; false when that cannot be told
// (no X, or no window on it).
bool RealWindowSize(void* window, int* w, int* h) {
  auto get_version = Sdl2<GetVersionFn>("SDL_GetVersion");
  auto get_info = Sdl2<GetWindowWmInfoFn>("SDL_GetWindowWMInfo");
  if (!g_x_get_geometry || !get_version || !get_info || !window) return false;
  Sdl2WmInfo info;
  std::memset(&info, 0, sizeof info);
  get_version(&info.version);
  if (!get_info(window, &info) || info.subsystem != kSdl2SysWmX11 || !info.info.x11.display) return false;
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!g_x_get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth)) {
    return false;
  }
  *w = static_cast<int>(width);
  *h = static_cast<int>(height);
  return true;
}

// Waits a little for the window to take the size SDL gave it; true at once
// when that cannot be told.
bool WindowTookItsSize(void* window) {
  auto get_size = Sdl2<GetWindowSizeFn>("SDL_GetWindowSize");
  if (!get_size || !window) return true;
  for (int waited = 0;; waited += 5) {
    int w = 0, h = 0, real_w = 0, real_h = 0;
    get_size(window, &w, &h);
    if (!RealWindowSize(window, &real_w, &real_h)) return true;
    if (w == real_w && h == real_h) return true;
    if (waited >= kSwitchWaitMs) return false;
    SleepUntil(MonotonicNs() + 5000000LL);
  }
}

// Back in the window: gives it its scaled size again, in SDL's view and on
// the screen, if either differs.
void RestoreWindowSize(void* window) {
  auto get_size = Sdl2<GetWindowSizeFn>("SDL_GetWindowSize");
  auto set_size = Sdl2<SetWindowSizeFn>("SDL_SetWindowSize");
  if (!get_size || !set_size || !window || g_windowed_w <= 0) return;
  int w = 0, h = 0, real_w = g_windowed_w, real_h = g_windowed_h;
  get_size(window, &w, &h);
  RealWindowSize(window, &real_w, &real_h);
  if (w != g_windowed_w || h != g_windowed_h || real_w != g_windowed_w || real_h != g_windowed_h) {
    set_size(window, g_windowed_w, g_windowed_h);
  }
}

// The layer's switch; failing that, the mode set again the other way, or as
// it was if that fails too. False when nothing changed.
bool SwitchFullscreen() {
  SDL_Surface* s = screen->surface;
  if (SDL_WM_ToggleFullScreen(s)) return true;
  Uint32 was = s->flags & SDL_FULLSCREEN;
  SDL_Surface* again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | (was ^ SDL_FULLSCREEN));
  bool switched = again != nullptr;
  if (!again) again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | was);
  if (again) screen->surface = again;
  return switched;
}

void ToggleFullscreen() {
  bool to_full = (screen->surface->flags & SDL_FULLSCREEN) == 0;
  void* window = Sdl2Window();
  auto get_size = Sdl2<GetWindowSizeFn>("SDL_GetWindowSize");
  if (to_full && window && get_size) get_size(window, &g_windowed_w, &g_windowed_h);
  if (!SwitchFullscreen()) return;
  if (!to_full) {
    RestoreWindowSize(window);
  } else if (!WindowTookItsSize(window)) {
    // The window system ignored the request (there is no window manager,
    // say): back to the window as it was.
    SwitchFullscreen();
    RestoreWindowSize(window);
    std::fprintf(stderr, "korvozap: the window system did not switch to full screen; staying in the window\n");
  }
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
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  uint8_t* out = g_shot_pixels;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      uint32_t pixel = ReadPixel(screen, x, y);
      SDL_GetRGB(pixel, s->format, &out[0], &out[1], &out[2]);
      out += 3;
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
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

}  // namespace

// ---- hooks for platform.cpp ---------------------------------------------------

void DeviceBeforeInit(const PlatformOptions& options) {
  g_options = options;
  SetBindings(options.bindings);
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
  if (g_options.headless) return;
  WatchDisplay();
  if (g_options.fullscreen) ToggleFullscreen();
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
    g_tapped |= BoundKeyButtons(key);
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

void SetDisplayLostHandler(DisplayLostHandler handler) { g_display_lost = handler; }

long long PaceFrame() {
  long long now = MonotonicNs();
  if (g_options.headless || g_options.unpaced) return now;
  if (g_pacing_started) {
    ++g_paced_frames;
    long long due = g_pace_start + g_paced_frames * kSecondNs / 60;
    long long at = due > g_last_present + kMinGapNs ? due : g_last_present + kMinGapNs;
    if (at > now) {
      SleepUntil(at);
      now = MonotonicNs();
    }
    // (Also late when the process was held up during the wait itself.)
    if (now - due <= kPassNs) {
      g_last_present = now;
      return now;
    }
  }
  // The first pass, or one more than a pass late: the schedule starts here.
  g_pacing_started = true;
  g_pace_start = now;
  g_paced_frames = 0;
  g_last_present = now;
  return now;
}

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
