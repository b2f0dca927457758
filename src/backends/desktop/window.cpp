// The window: scaled by whole steps with square pixels, full screen and back,
// and the icon. The scaling is the SDL 1.2 compatibility layer's own (its
// window-scaling and scale-method settings). The X library that SDL loaded is
// reached through dlsym on the copy already loaded: to end the program when
// the display goes away, and to see whether a switch to full screen really
// happened.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"
#include "state/display.h"

namespace {

// The largest whole scale at which the window fits the desktop.
int FittingScale() {
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  if (!info || info->current_w <= 0 || info->current_h <= 0) return 3;
  int across = (info->current_w - kWindowRoomAcross) / kScreenWidth;
  int down = (info->current_h - kWindowRoomDown) / kScreenHeight;
  int scale = across < down ? across : down;
  return scale < 1 ? 1 : scale;
}

// A pixel of a surface as the library stores it.
Uint32 SurfacePixel(const SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return p[0];
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    case 4: return *reinterpret_cast<const Uint32*>(p);
    default: return 0;
  }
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

char g_plain_name[128] = "";             // the name the window opened with
int g_windowed_w = 0, g_windowed_h = 0;  // the scaled window, before full screen
// Full screen as the player chose it: as started, then as F11 or Alt+Enter
// left it. A switch the window system refused changes nothing.
bool g_fullscreen_chosen = false;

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

// Whole-number scales only: the layer fits the picture to the window or the
// screen, and SDL 2's renderer is told to round that down to a whole number
// of times (3x on 1280 x 720, 2x on 720 x 720), centred with black around.
using GetRendererFn = void* (*)(void* window);
using RenderSetIntegerScaleFn = int (*)(void* renderer, int enable);
void UseWholeScales() {
  auto get_renderer = Sdl2<GetRendererFn>("SDL_GetRenderer");
  auto set_integer_scale = Sdl2<RenderSetIntegerScaleFn>("SDL_RenderSetIntegerScale");
  void* window = Sdl2Window();
  void* renderer = window && get_renderer ? get_renderer(window) : nullptr;
  if (renderer && set_integer_scale) set_integer_scale(renderer, 1);
}

// The layer's switch; failing that, the mode set again the other way, or as
// it was if that fails too. False when nothing changed.
bool SwitchFullscreen() {
  SDL_Surface* s = ScreenSurface();
  if (SDL_WM_ToggleFullScreen(s)) return true;
  Uint32 was = s->flags & SDL_FULLSCREEN;
  SDL_Surface* again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | (was ^ SDL_FULLSCREEN));
  bool switched = again != nullptr;
  if (!again) again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | was);
  if (again) SetScreenSurface(again);
  return switched;
}

}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_display_lost = handler; }

Uint32 WindowVideoFlags() {
  const BackendOptions& options = DesktopOptions();
  if (options.headless) return SDL_SWSURFACE;
  // Read by the compatibility layer when the window is made, so the
  // desktop's size can be asked first. An explicit --scale wins; otherwise a
  // setting already in the environment is left alone.
  char scale[16];
  std::snprintf(scale, sizeof scale, "%d", options.scale > 0 ? options.scale : FittingScale());
  setenv("SDL12COMPAT_WINDOW_SCALING", scale, options.scale > 0 ? 1 : 0);
  // Full screen is reached from the window (WindowOpened), so that leaving
  // it later gives the scaled window back.
  return SDL_SWSURFACE;
}

void WindowOpened() {
  const BackendOptions& options = DesktopOptions();
  if (options.headless) return;
  char* title = nullptr;
  char* icon_title = nullptr;
  SDL_WM_GetCaption(&title, &icon_title);
  std::snprintf(g_plain_name, sizeof g_plain_name, "%s", title ? title : "");
  WatchDisplay();
  UseWholeScales();
  g_fullscreen_chosen = options.fullscreen;
  if (options.fullscreen) ToggleFullscreen();
}

void ToggleFullscreen() {
  bool to_full = (ScreenSurface()->flags & SDL_FULLSCREEN) == 0;
  void* window = Sdl2Window();
  auto get_size = Sdl2<GetWindowSizeFn>("SDL_GetWindowSize");
  if (to_full && window && get_size) get_size(window, &g_windowed_w, &g_windowed_h);
  if (!SwitchFullscreen()) return;
  UseWholeScales();
  if (!to_full) {
    RestoreWindowSize(window);
  } else if (!WindowTookItsSize(window)) {
    // The window system ignored the request (there is no window manager,
    // say): back to the window as it was.
    SwitchFullscreen();
    UseWholeScales();
    RestoreWindowSize(window);
    std::fprintf(stderr, "korvozap: the window system did not switch to full screen; staying in the window\n");
    ShowNotice("no full screen here \u00b7 staying in the window");
    return;
  }
  g_fullscreen_chosen = to_full;
}

bool FullscreenChosen() { return g_fullscreen_chosen; }

namespace {

// The window's title: its name (the one it opened with, or the replay
// player's) and a short note after it, each kept while the other changes.
char g_title_name[128] = "";
char g_title_note[64] = "";

void ShowTitle() {
  if (DesktopOptions().headless) return;
  if (!g_title_name[0]) {
    char* title = nullptr;
    char* icon_title = nullptr;
    SDL_WM_GetCaption(&title, &icon_title);
    std::snprintf(g_title_name, sizeof g_title_name, "%s", title ? title : "");
  }

  char title[200];
  if (g_title_note[0] && g_title_name[0]) {
    std::snprintf(title, sizeof title, "%s - %s", g_title_name, g_title_note);
  } else {
    std::snprintf(title, sizeof title, "%s", g_title_note[0] ? g_title_note : g_title_name);
  }
  SDL_WM_SetCaption(title, g_title_name);
}

}  // namespace

void SetTitleNote(const char* note) {
  std::snprintf(g_title_note, sizeof g_title_note, "%s", note ? note : "");
  ShowTitle();
}

void SetWindowTitle(const char* text) {
  std::snprintf(g_title_name, sizeof g_title_name, "%s", text);
  ShowTitle();
  // Any other name is where the replay player or frame advance stands, also
  // shown over the picture, without the window's own name before it.
  size_t plain = std::strlen(g_plain_name);
  // The hall of fame shows its own place in its heading: no notice.
  const bool hall = plain > 0 && std::strncmp(text, g_plain_name, plain) == 0 &&
                    std::strncmp(text + plain, " \u00b7 ", 4) == 0 &&
                    std::strncmp(text + plain + 4, kHallOfFameName, sizeof kHallOfFameName - 1) == 0;
  if (std::strcmp(text, g_plain_name) == 0 || hall) {
    SetPlayerNotice(nullptr);
  } else if (plain > 0 && std::strncmp(text, g_plain_name, plain) == 0 &&
             std::strncmp(text + plain, " \u00b7 ", 4) == 0) {
    SetPlayerNotice(text + plain + 4);
  } else {
    SetPlayerNotice(text);
  }
}

void SetWindowIcon(const char* sheet_path, int x, int y, int w, int h) {
  if (DesktopOptions().headless) return;
  SDL_Surface* src = SDL_LoadBMP_RW(SDL_RWFromFile(sheet_path, "rb"), 1);
  if (!src) return;
  SDL_Surface* icon = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  if (!icon) {
    SDL_FreeSurface(src);
    return;
  }
  if (SDL_MUSTLOCK(src)) SDL_LockSurface(src);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      Uint8 r = 255, g = 0, b = 255;
      if (x + i < src->w && y + j < src->h) SDL_GetRGB(SurfacePixel(src, x + i, y + j), src->format, &r, &g, &b);
      Uint32 a = (r == 255 && g == 0 && b == 255) ? 0 : 255;
      Uint32 pixel = a ? (r | (g << 8) | (b << 16) | (a << 24)) : 0;
      *reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + j * icon->pitch + i * 4) = pixel;
    }
  }
  if (SDL_MUSTLOCK(src)) SDL_UnlockSurface(src);
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
  SDL_FreeSurface(src);
}
