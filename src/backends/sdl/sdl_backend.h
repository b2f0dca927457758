// What the machines built on SDL 1.2 share: the library brought up and shut
// down, the 16-bit screen surface that shows the game's screen, the mixer,
// and the loading of BMP, WAV and OGG files. A machine (desktop, handheld)
// adds its own steps through an SdlDevice and takes the rest as it is.
#pragma once

#include <SDL.h>

#include "draw/backend.h"
#include "draw/picture.h"
#include "state/error.h"

struct SdlDevice {
  // Before SDL_Init: environment settings for the SDL layer.
  void (*before_init)(const BackendOptions& options);
  // After SDL_Init, before the video mode is set: the flags for
  // SDL_SetVideoMode (window size settings are made here too).
  Uint32 (*video_flags)();
  // Once the screen is open.
  void (*screen_opened)();
  // Opens the controls.
  void (*open_controls)();
  // One event of the window's queue, after the screen was shown.
  void (*event)(const SDL_Event& event);
  // After the queue is empty: refreshes the controls' snapshot.
  void (*after_events)();
  // Before SDL shuts down.
  void (*quit)();
  // True when SDL's joystick subsystem must stay off (see the desktop's
  // PadsBreakQuit); null: it is started.
  bool (*without_pads)() = nullptr;
  // The mixer's chunk in samples; 0 takes the one the options give.
  int audio_chunk = 0;
  // After the game's screen was copied into the machine's surface and
  // before it is shown: what the machine draws over it (notices). Never
  // part of a screenshot.
  void (*overlay)(SDL_Surface* surface) = nullptr;
};

// A backend whose steps are SDL's, calling the device's own where it has
// them; the machine fills in pace, buttons, set_icon,
// set_display_lost_handler and has_launcher.
Backend SdlBackend(const SdlDevice& device);

// Takes the window's events (the device's event step for each, then its
// after_events); a close among them makes the next present return false.
void TakeEvents();

// The machine's screen surface, which shows the game's screen picture; a
// switch to or from full screen may replace it.
SDL_Surface* ScreenSurface();
void SetScreenSurface(SDL_Surface* surface);

// The mixer's volumes of the music and of every effect channel, 0 to
// kMaxVolume; kept for when the sound device opens.
void SetMixerVolumes(int music, int effects);
// Pauses the music and every sounding effect, or lets them go on.
void PauseSound(bool paused);

// A picture of the game made from a surface of any format, each pixel as the
// library converts it onto the 16-bit screen and its colour key noted. Null,
// with the reason, when no picture can be made.
Picture* PictureFromSurface(SDL_Surface* surface, Error* error);
