// The desktop machine: a window scaled by whole steps with square pixels,
// full screen on F11 or Alt+Enter, the keyboard and any game pad beside it,
// 60 passes a second, and PNG screenshots on F12. What its files share;
// private to src/backends/desktop.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>

#include "draw/backend.h"

// The options the machine was brought up with.
const BackendOptions& DesktopOptions();

// window.cpp: the scale and full screen, the icon, and the display watched.
Uint32 WindowVideoFlags();
void WindowOpened();
void ToggleFullscreen();
// Full screen as started or as the player last switched it (a switch the
// window system refused leaves it).
bool FullscreenChosen();
// The window's title with a short note after its name ("Korvo Zap - volume
// 70"), or the name alone when note is null or empty.
void SetTitleNote(const char* note);
// The window's name in its title ("Korvo Zap", or where the replay player
// stands); a note shown after it stays.
void SetWindowTitle(const char* text);
void SetWindowIcon(const char* sheet_path, int x, int y, int w, int h);
void SetDisplayLostHandler(DisplayLostHandler handler);

// input.cpp: the keyboard and the pads. KeyEvent also takes F11 and
// Alt+Enter (full screen) and F12 (a screenshot).
void OpenControls();
// Before SDL_Init: true when SDL's joystick subsystem would crash the game
// at its end; it then stays off (and no pad is read), with one line saying so.
bool PadsBreakQuit();
void KeyEvent(const SDL_Event& event);
void RefreshControls();
void CloseControls();
uint32_t ControlButtons();

// pacing.cpp: 60 passes a second, on the monotonic clock (nanoseconds).
// PaceFrame waits before a present; AwaitNextPass, before the buttons of the
// next pass are read, waits until that pass has just the time it needs
// before its present.
long long PaceFrame();
void AwaitNextPass();
long long MonotonicNs();
void SleepUntil(long long ns);

// The SDL 2 library under the compatibility layer (input.cpp): pads come and
// go through it, and the window's real size is asked of it. A function of
// it, or null.
void* Sdl2Library();
template <typename Fn>
Fn Sdl2(const char* name) {
  void* sdl2 = Sdl2Library();
  return sdl2 ? reinterpret_cast<Fn>(dlsym(sdl2, name)) : nullptr;
}

// screenshots.cpp: F12.
void ScreenshotKey();

// sound_keys.cpp: M, - and + (= and the keypad's - and + too) set the
// mixer's volumes and say so in the window's title for a moment.
void StartSoundLevels(const BackendOptions& options);
// True when the event was a sound key, which it then carried out.
bool SoundKeyEvent(const SDL_Event& event);
// Takes the note of the volume out of the title once its time is up.
void SoundKeysTick();
// The player's volumes (as kept while muted).
int ChosenMusicVolume();
int ChosenEffectsVolume();

// notice.cpp: short notices over the picture the window shows (never on
// the game's screen), in the game's font, for two seconds. Lines are split
// at " \u00b7 " and at newlines.
void ClearNotices();  // a machine brought up shows none
void ShowNotice(const char* text);
// The replay player's or frame advance's place (null or empty: none). It
// shows when it begins and for a moment after each of the player's keys.
void SetPlayerNotice(const char* text);
void PlayerNoticeAgain();
// Draws what is shown now onto the window's surface, after the game's screen
// was copied into it.
void DrawNotices(SDL_Surface* surface);

// focus.cpp: the loop freezes while the window has no focus.
void StartFocus();  // a new window has not lost the focus
void FocusEvent(const SDL_Event& event);
// Before a pass is let through: waits, with the sound paused, while the
// window is in the background (when the settings ask for it).
void WaitWhileInBackground();

// player_keys.cpp: the replay player's and frame advance's keys (P, period,
// F held, S, Page Up, Page Down, Home, End, T, F9, F10). PlayerKey takes a
// key that went down and is true when it was one of them.
bool PlayerKey(SDLKey key);
// The pads' player controls, looked at once per pass (edges only).
void PlayerPads(SDL_Joystick* const* pads, int count);
PlayerCommand NextPlayerCommand();
bool FastForwardHeld();
