#include "draw/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/asset_check.h"
#include "draw/device.h"
#include "draw/file_output.h"
#include "draw/sdl_handles.h"

Picture* screen = nullptr;

namespace {

// Handles are kept in fixed pools: the game loads its 21 assets once, and the
// tests make a handful of pictures of their own.
constexpr int kMaxPictures = 64;
constexpr int kMaxSounds = 32;
constexpr int kMaxMusic = 16;
Picture g_pictures[kMaxPictures];
Sound g_sounds[kMaxSounds];
Music g_music[kMaxMusic];
Picture g_screen_handle;

bool g_headless = false;
bool g_driver_chosen = false;  // SDL_VIDEODRIVER was set by the user
bool g_audio_open = false;
char g_error[512] = "";

constexpr int kMaxAudioLog = 256;
AudioRequest g_audio_log[kMaxAudioLog];
int g_audio_log_count = 0;

void SetError(const char* text) { SetPlatformError(text); }

void LogAudio(const char* name, int loops) {
  if (g_audio_log_count < kMaxAudioLog) {
    g_audio_log[g_audio_log_count].name = name;
    g_audio_log[g_audio_log_count].loops = loops;
    ++g_audio_log_count;
  }
}

template <typename T, int N>
T* TakeSlot(T (&pool)[N], bool (*is_free)(const T&)) {
  for (T& slot : pool) {
    if (is_free(slot)) return &slot;
  }
  return nullptr;
}

// The reason a file cannot be read: the system's own words when it cannot
// even be opened, otherwise the loader's.
bool CheckReadable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    SetError(std::strerror(errno));
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  if (size <= 0) {
    SetError("the file is empty");
    return false;
  }
  return true;
}

}  // namespace

void SetPlatformError(const char* text) { std::snprintf(g_error, sizeof g_error, "%s", text); }

bool PlatformInit(const PlatformOptions& options) {
  g_headless = options.headless;
  g_driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (g_headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  DeviceBeforeInit(options);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) < 0) {
    SetError(SDL_GetError());
    return false;
  }
  // SDL goes down before the libraries are unloaded at exit, whoever started
  // it: otherwise the mixer's thread may still be calling into them.
  static bool quit_registered = false;
  if (!quit_registered) quit_registered = std::atexit(PlatformQuitAtExit) == 0;
  return true;
}

// True when a window build would open its window on a video driver that
// shows nothing (SDL falls back to one when there is no display), unless the
// user chose that driver.
static bool NoDisplay() {
  if (g_headless || g_driver_chosen) return false;
  char name[64] = "";
  if (!SDL_VideoDriverName(name, sizeof name)) return false;
  if (std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "evdev") != 0) {
    return false;
  }
  char reason[256];
  std::snprintf(reason, sizeof reason,
                "no display to open a window on (the only video driver available, '%s', shows nothing; "
                "set SDL_VIDEODRIVER to use it anyway)",
                name);
  SetError(reason);
  return true;
}

bool PlatformOpenScreen() {
  if (NoDisplay()) return false;
  Uint32 flags = DeviceVideoFlags();
  SDL_Surface* s = SDL_SetVideoMode(320, 240, 16, flags);
  if (!s) {
    SetError(SDL_GetError());
    return false;
  }
  g_screen_handle.surface = s;
  screen = &g_screen_handle;
  SDL_ShowCursor(SDL_DISABLE);
  if (!g_headless) SDL_WM_SetCaption("Korvo Zap", "Korvo Zap");
  DeviceScreenOpened();
  return true;
}

bool PlatformOpenAudio() {
  if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 4096) < 0) {
    SetError(Mix_GetError());
    g_audio_open = false;
    return false;
  }
  g_audio_open = true;
  return true;
}

bool AudioAvailable() { return g_audio_open; }

void PlatformOpenControls() { DeviceOpenControls(); }

void PlatformQuitAtExit() { SDL_Quit(); }

const char* PlatformError() { return g_error; }

void PlatformQuit() {
  DeviceQuit();
  if (g_audio_open) {
    Mix_HaltMusic();
    Mix_CloseAudio();
    g_audio_open = false;
  }
  SDL_Quit();
  screen = nullptr;
}

Picture* LoadPicture(const char* path) {
  if (!CheckReadable(path) || !CheckBmpFile(path)) return nullptr;
  Picture* slot = TakeSlot(
      g_pictures, +[](const Picture& p) { return p.surface == nullptr; });
  if (!slot) {
    SetError("too many pictures");
    return nullptr;
  }
  SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
  if (!s) {
    SetError(SDL_GetError());
    return nullptr;
  }
  slot->surface = s;
  return slot;
}

Sound* LoadSound(const char* path, const char* name) {
  if (!CheckReadable(path) || !CheckWavFile(path)) return nullptr;
  Sound* slot = TakeSlot(
      g_sounds, +[](const Sound& s) { return s.name == nullptr; });
  if (!slot) {
    SetError("too many sounds");
    return nullptr;
  }
  Mix_Chunk* chunk = nullptr;
  if (g_audio_open) {
    chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
    if (!chunk) {
      SetError(Mix_GetError());
      return nullptr;
    }
  }
  slot->chunk = chunk;
  slot->name = name;
  return slot;
}

Music* LoadMusic(const char* path, const char* name) {
  if (!CheckReadable(path) || !CheckOggFile(path)) return nullptr;
  Music* slot = TakeSlot(
      g_music, +[](const Music& m) { return m.name == nullptr; });
  if (!slot) {
    SetError("too many music pieces");
    return nullptr;
  }
  Mix_Music* music = nullptr;
  if (g_audio_open) {
    music = Mix_LoadMUS(path);
    if (!music) {
      SetError(Mix_GetError());
      return nullptr;
    }
  }
  slot->music = music;
  slot->name = name;
  return slot;
}

void FreePicture(Picture* picture) {
  if (!picture || !picture->surface) return;
  SDL_FreeSurface(picture->surface);
  picture->surface = nullptr;
}

void FreeSound(Sound* sound) {
  if (!sound) return;
  if (sound->chunk) Mix_FreeChunk(sound->chunk);
  sound->chunk = nullptr;
  sound->name = nullptr;
}

void FreeMusic(Music* music) {
  if (!music) return;
  if (music->music) Mix_FreeMusic(music->music);
  music->music = nullptr;
  music->name = nullptr;
}

int PictureWidth(const Picture* picture) { return picture->surface->w; }
int PictureHeight(const Picture* picture) { return picture->surface->h; }

void PlaySound(Sound* sound) {
  LogAudio(sound->name, kIsSound);
  if (!sound->chunk) return;
  // With every mixer channel busy the sound is dropped either way, but the
  // mixer would first format an error message for it, an allocation on every
  // such call. The check and the start are made under one audio lock, so a
  // channel that is free is the one the sound gets, as before.
  SDL_LockAudio();
  if (Mix_GroupAvailable(-1) != -1) Mix_PlayChannelTimed(-1, sound->chunk, 0, -1);
  SDL_UnlockAudio();
}

void PlayMusic(Music* music, int loops) {
  LogAudio(music->name, loops);
  if (music->music) Mix_PlayMusic(music->music, loops);
}

void HaltMusic() {
  LogAudio(nullptr, 0);
  if (g_audio_open) Mix_HaltMusic();
}

int AudioLogCount() { return g_audio_log_count; }
const AudioRequest& AudioLogEntry(int i) { return g_audio_log[i]; }
void ClearAudioLog() { g_audio_log_count = 0; }

bool FlipScreen() {
  SDL_Flip(screen->surface);
  bool open = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) open = false;
    DeviceEvent(event);
  }
  DeviceAfterEvents();
  return open;
}

bool SaveScreenBmp(const char* path) {
  // SDL encodes the picture into memory; the file is then written with every
  // step checked, which SDL's own file writing does not quite do.
  static Uint8 bmp[320 * 240 * 4 + 1024];
  SDL_RWops* out = SDL_RWFromMem(bmp, sizeof bmp);
  if (!out) {
    SetError(SDL_GetError());
    return false;
  }
  bool encoded = SDL_SaveBMP_RW(screen->surface, out, 0) == 0;
  int size = SDL_RWtell(out);
  SDL_RWclose(out);
  if (!encoded || size <= 0) {
    SetError(SDL_GetError());
    return false;
  }
  if (!WriteWholeFile(path, bmp, static_cast<size_t>(size))) {
    SetError(std::strerror(errno));
    return false;
  }
  return true;
}

void ReadScreenRgb(uint8_t* rgb) {
  SDL_Surface* s = screen->surface;
  const SDL_PixelFormat* f = s->format;
  // A 16-bit screen's colours come from a table of every pixel value, made
  // by the library's own conversion when the screen's format is first seen:
  // the same colours, without a library call per pixel.
  static uint8_t table[65536][3];
  static Uint32 table_masks[3] = {0, 0, 0};
  const bool sixteen = f->BytesPerPixel == 2;
  if (sixteen && (table_masks[0] != f->Rmask || table_masks[1] != f->Gmask || table_masks[2] != f->Bmask)) {
    for (Uint32 v = 0; v < 65536; ++v) SDL_GetRGB(v, s->format, &table[v][0], &table[v][1], &table[v][2]);
    table_masks[0] = f->Rmask;
    table_masks[1] = f->Gmask;
    table_masks[2] = f->Bmask;
  }
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  // The screen is always opened at 320 x 240; a smaller one leaves black.
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x, rgb += 3) {
      rgb[0] = rgb[1] = rgb[2] = 0;
      if (x >= s->w || y >= s->h) continue;
      const uint32_t pixel = ReadPixel(screen, x, y);
      if (sixteen) {
        rgb[0] = table[pixel][0];
        rgb[1] = table[pixel][1];
        rgb[2] = table[pixel][2];
      } else {
        SDL_GetRGB(pixel, s->format, &rgb[0], &rgb[1], &rgb[2]);
      }
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

Picture* CreatePicture(int width, int height, int bits_per_pixel) {
  Picture* slot = TakeSlot(
      g_pictures, +[](const Picture& p) { return p.surface == nullptr; });
  if (!slot) return nullptr;
  Uint32 r = 0, g = 0, b = 0;
  switch (bits_per_pixel) {
    case 16:
      r = 0xF800;
      g = 0x07E0;
      b = 0x001F;
      break;
    case 24:
    case 32:
      r = 0xFF0000;
      g = 0x00FF00;
      b = 0x0000FF;
      break;
    default: break;
  }
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, bits_per_pixel, r, g, b, 0);
  if (!s) return nullptr;
  slot->surface = s;
  return slot;
}

int BytesPerPixel(const Picture* picture) { return picture->surface->format->BytesPerPixel; }

uint32_t ReadPixel(const Picture* picture, int x, int y) {
  const SDL_Surface* s = picture->surface;
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return p[0];
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    case 4: return *reinterpret_cast<const Uint32*>(p);
    default: return 0;
  }
}

uint32_t MapRGB(const Picture* picture, uint8_t r, uint8_t g, uint8_t b) {
  return SDL_MapRGB(picture->surface->format, r, g, b);
}

void GetRGB(const Picture* picture, uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
  SDL_GetRGB(pixel, picture->surface->format, r, g, b);
}
