// The window: scaled by whole steps with square pixels, full screen and back,
// and the icon. The scaling is the SDL 1.2 compatibility layer's own (its
// window-scaling and scale-method settings).
#include <cstdio>
#include <cstdlib>

#include "backends/desktop/desktop.h"
#include "backends/sdl/sdl_backend.h"

namespace {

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

}  // namespace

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
  if (options.fullscreen && !options.headless) ToggleFullscreen();
}

void ToggleFullscreen() {
  SDL_Surface* s = ScreenSurface();
  if (SDL_WM_ToggleFullScreen(s)) return;
  // The layer could not switch in place: set the mode again the other way,
  // or as it was if that fails too.
  Uint32 was = s->flags & SDL_FULLSCREEN;
  SDL_Surface* again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | (was ^ SDL_FULLSCREEN));
  if (!again) again = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE | was);
  if (again) SetScreenSurface(again);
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
