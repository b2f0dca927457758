// The desktop machine: a window scaled by whole steps with square pixels,
// full screen on F11 or Alt+Enter, the keyboard and any game pad beside it,
// 60 passes a second, and PNG screenshots on F12. What its files share;
// private to src/backends/desktop.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "draw/backend.h"

// The options the machine was brought up with.
const BackendOptions& DesktopOptions();

// window.cpp: the scale and full screen, and the icon.
Uint32 WindowVideoFlags();
void WindowOpened();
void ToggleFullscreen();
void SetWindowIcon(const char* sheet_path, int x, int y, int w, int h);

// input.cpp: the keyboard and the pads. KeyEvent also takes F11 and
// Alt+Enter (full screen) and F12 (a screenshot).
void OpenControls();
void KeyEvent(const SDL_Event& event);
void RefreshControls();
void CloseControls();
uint32_t ControlButtons();

// pacing.cpp: 60 passes a second.
void PaceFrame();

// screenshots.cpp: F12.
void ScreenshotKey();
