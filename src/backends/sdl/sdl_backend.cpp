#include "backends/sdl/sdl_backend.h"

#include <SDL_mixer.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "draw/asset_check.h"
#include "draw/file_output.h"
#include "state/display.h"

namespace {

SdlDevice g_device;
bool g_headless = false;
bool g_driver_chosen = false;   // SDL_VIDEODRIVER was set by the user
bool g_no_display_set = false;  // a window was asked for with DISPLAY and WAYLAND_DISPLAY unset
bool g_audio_open = false;
int g_audio_chunk = kDefaultAudioChunk;
int g_volume_music = kMaxVolume;
int g_volume_effects = kMaxVolume;
SDL_Surface* g_screen_surface = nullptr;
bool g_closed = false;  // a close was taken from the window's events

void QuitAtExit() { SDL_Quit(); }

bool Init(const BackendOptions& options, Error* error) {
  g_headless = options.headless;
  g_closed = false;
  g_audio_chunk = g_device.audio_chunk > 0 ? g_device.audio_chunk : options.audio_chunk;
  g_volume_music = options.volume_music;
  g_volume_effects = options.volume_effects;
  g_driver_chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  // Neither X nor Wayland to show a window on: SDL would try each and let
  // their libraries print their own complaints before falling back to a
  // driver that shows nothing. It is brought up on that driver at once, and
  // OpenScreen says in one line what is wrong.
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  g_no_display_set = !g_headless && !g_driver_chosen && !(x && *x) && !(wayland && *wayland);
  if (g_no_display_set) setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (g_headless) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  g_device.before_init(options);
  Uint32 pads = g_device.without_pads && g_device.without_pads() ? 0 : SDL_INIT_JOYSTICK;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | pads) < 0) return Fail(error, "%s", SDL_GetError());
  // SDL goes down before the libraries are unloaded at exit, whoever started
  // it: otherwise the mixer's thread may still be calling into them.
  static bool quit_registered = false;
  if (!quit_registered) quit_registered = std::atexit(QuitAtExit) == 0;
  return true;
}

// True when a window build would open its window on a video driver that
// shows nothing (SDL falls back to one when there is no display), unless the
// user chose that driver (SDL_VIDEODRIVER=dummy plays in no window at all).
bool NoDisplay(Error* error) {
  if (g_no_display_set) {
    return !Fail(error, "no display to open a window on (DISPLAY is not set); run it on a desktop, or use --headless");
  }
  if (g_headless || g_driver_chosen) return false;
  char name[64] = "";
  if (!SDL_VideoDriverName(name, sizeof name)) return false;
  if (std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "evdev") != 0) {
    return false;
  }
  Fail(error,
       "no display to open a window on (SDL found no window system to show it); use --headless to run without one");
  return true;
}

bool OpenScreen(Error* error) {
  if (NoDisplay(error)) return false;
  Uint32 flags = g_device.video_flags();
  SDL_Surface* s = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, flags);
  if (!s) return Fail(error, "Couldn't set video mode: %s", SDL_GetError());
  g_screen_surface = s;
  SDL_ShowCursor(SDL_DISABLE);
  if (!g_headless) SDL_WM_SetCaption(kGameName, kGameName);
  g_device.screen_opened();
  return true;
}

// The mixer's volumes run from 0 to MIX_MAX_VOLUME; every channel of the
// sound effects gets the same.
void SetVolumes(int music, int effects) {
  g_volume_music = music < 0 ? 0 : music > kMaxVolume ? kMaxVolume : music;
  g_volume_effects = effects < 0 ? 0 : effects > kMaxVolume ? kMaxVolume : effects;
  if (!g_audio_open) return;
  Mix_VolumeMusic(g_volume_music * MIX_MAX_VOLUME / kMaxVolume);
  Mix_Volume(-1, g_volume_effects * MIX_MAX_VOLUME / kMaxVolume);
}

bool OpenAudio(Error* error) {
  if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, g_audio_chunk) < 0) {
    g_audio_open = false;
    return Fail(error, "%s", Mix_GetError());
  }
  g_audio_open = true;
  SetVolumes(g_volume_music, g_volume_effects);
  return true;
}

std::vector<std::string> KeyNames() {
  std::vector<std::string> names;
  for (int key = SDLK_FIRST; key < SDLK_LAST; ++key) {
    const char* name = SDL_GetKeyName(static_cast<SDLKey>(key));
    if (name && *name && std::strcmp(name, "unknown key") != 0) names.push_back(name);
  }
  return names;
}

void OpenControls() { g_device.open_controls(); }

void Quit() {
  g_device.quit();
  if (g_audio_open) {
    Mix_HaltMusic();
    Mix_CloseAudio();
    g_audio_open = false;
  }
  SDL_Quit();
  // g_screen_surface is left as it is: the SDL 1.2 compatibility layer does
  // not free the screen surface at SDL_Quit (a program that only sets a video
  // mode and quits leaks it too), and the pointer kept here is what tells the
  // leak checker that the surface is not the game's leak.
}

Picture* LoadPicture(const char* path, Error* error) {
  if (!CheckReadable(path, error) || !CheckBmpFile(path, error)) return nullptr;
  SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
  if (!s) {
    Fail(error, "%s", SDL_GetError());
    return nullptr;
  }
  Picture* p = PictureFromSurface(s, error);
  SDL_FreeSurface(s);
  return p;
}

bool LoadSound(const char* path, void** device, Error* error) {
  *device = nullptr;
  if (!CheckReadable(path, error) || !CheckWavFile(path, error)) return false;
  if (!g_audio_open) return true;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1);
  if (!chunk) return Fail(error, "%s", Mix_GetError());
  *device = chunk;
  return true;
}

bool LoadMusic(const char* path, void** device, Error* error) {
  *device = nullptr;
  if (!CheckReadable(path, error) || !CheckOggFile(path, error)) return false;
  if (!g_audio_open) return true;
  Mix_Music* music = Mix_LoadMUS(path);
  if (!music) return Fail(error, "%s", Mix_GetError());
  *device = music;
  return true;
}

void FreeSound(void* device) { Mix_FreeChunk(static_cast<Mix_Chunk*>(device)); }
void FreeMusic(void* device) { Mix_FreeMusic(static_cast<Mix_Music*>(device)); }

void PlaySound(void* device) {
  // With every mixer channel busy the sound is dropped either way, but the
  // mixer would first format an error message for it, an allocation on every
  // such call. The check and the start are made under one audio lock, so a
  // channel that is free is the one the sound gets, as before.
  SDL_LockAudio();
  if (Mix_GroupAvailable(-1) != -1) Mix_PlayChannelTimed(-1, static_cast<Mix_Chunk*>(device), 0, -1);
  SDL_UnlockAudio();
}

void PlayMusic(void* device, int loops) { Mix_PlayMusic(static_cast<Mix_Music*>(device), loops); }

// Ogg Vorbis music can be started part of the way in; the mixer ignores the
// position for other kinds.
void PlayMusicAt(void* device, int loops, double seconds) {
  Mix_PlayMusic(static_cast<Mix_Music*>(device), loops);
  if (seconds > 0) Mix_SetMusicPosition(seconds);
}

void HaltMusic() {
  if (g_audio_open) Mix_HaltMusic();
}

// The game's screen into the machine's.
void ShowScreen() {
  SDL_Surface* s = g_screen_surface;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < kScreenHeight; ++y) {
    std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, screen->pixels + y * kScreenWidth,
                kScreenWidth * sizeof(uint16_t));
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

bool Present() {
  ShowScreen();
  if (g_device.overlay && !g_headless) g_device.overlay(g_screen_surface);
  SDL_Flip(g_screen_surface);
  TakeEvents();
  return !g_closed;
}

bool SaveScreenBmp(const char* path, Error* error) {
  ShowScreen();
  // SDL encodes the picture into memory; the file is then written with every
  // step checked, which SDL's own file writing does not quite do.
  static Uint8 bmp[kScreenWidth * kScreenHeight * 4 + 1024];
  SDL_RWops* out = SDL_RWFromMem(bmp, sizeof bmp);
  if (!out) return Fail(error, "%s", SDL_GetError());
  bool encoded = SDL_SaveBMP_RW(g_screen_surface, out, 0) == 0;
  int size = SDL_RWtell(out);
  SDL_RWclose(out);
  if (!encoded || size <= 0) return Fail(error, "%s", SDL_GetError());
  if (!WriteWholeFile(path, bmp, static_cast<size_t>(size))) return Fail(error, "%s", std::strerror(errno));
  return true;
}

}  // namespace

void SetMixerVolumes(int music, int effects) { SetVolumes(music, effects); }

void PauseSound(bool paused) {
  if (!g_audio_open) return;
  if (paused) {
    Mix_PauseMusic();
    Mix_Pause(-1);
  } else {
    Mix_ResumeMusic();
    Mix_Resume(-1);
  }
}

void TakeEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) g_closed = true;
    g_device.event(event);
  }
  g_device.after_events();
}

SDL_Surface* ScreenSurface() { return g_screen_surface; }
void SetScreenSurface(SDL_Surface* surface) { g_screen_surface = surface; }

Backend SdlBackend(const SdlDevice& device) {
  g_device = device;
  Backend b;
  b.init = Init;
  b.open_screen = OpenScreen;
  b.open_audio = OpenAudio;
  b.open_controls = OpenControls;
  b.quit = Quit;
  b.has_launcher = false;
  b.key_names = KeyNames;
  b.set_display_lost_handler = nullptr;
  b.load_picture = LoadPicture;
  b.load_sound = LoadSound;
  b.load_music = LoadMusic;
  b.free_sound = FreeSound;
  b.free_music = FreeMusic;
  b.play_sound = PlaySound;
  b.play_music = PlayMusic;
  b.halt_music = HaltMusic;
  b.play_music_at = PlayMusicAt;
  b.pace = nullptr;
  b.present = Present;
  b.buttons = nullptr;
  b.save_screen_bmp = SaveScreenBmp;
  b.set_icon = nullptr;
  return b;
}
