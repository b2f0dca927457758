// What differs between the machines the game is built for: the desktop
// (a scaled window, keyboard and game pads, frame pacing, screenshots) and the
// handheld console (joystick 0 by number, no pacing, the launcher on EXIT).
// platform.cpp calls these hooks; desktop.cpp or handheld.cpp supplies them.
// Private to src/draw.
#pragma once

#include <SDL.h>

#include "draw/platform.h"

// Before SDL_Init: environment settings for the SDL layer.
void DeviceBeforeInit(const PlatformOptions& options);
// After SDL_Init, before the video mode is set: the flags for
// SDL_SetVideoMode (window size settings are made here too).
Uint32 DeviceVideoFlags();
// Once the screen is open.
void DeviceScreenOpened();
// Opens the controls.
void DeviceOpenControls();
// One event of the window's queue, after a flip.
void DeviceEvent(const SDL_Event& event);
// After the queue is empty: refreshes the controls' snapshot.
void DeviceAfterEvents();
// Before SDL shuts down.
void DeviceQuit();

// Leaves a reason for PlatformError().
void SetPlatformError(const char* text);
// The machine's screen surface, which shows the game's screen picture; a
// switch to or from full screen may replace it.
SDL_Surface* ScreenSurface();
void SetScreenSurface(SDL_Surface* surface);
