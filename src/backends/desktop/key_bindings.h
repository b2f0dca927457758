// The player's bindings as the desktop reads them: a table from SDL's keys to
// the game's buttons, and the pad controls to look at. Made once before SDL
// starts; reading them allocates nothing. Private to src/backends/desktop.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "draw/bindings.h"

// Looks the bound names up among SDL's key names and the pad controls; a name
// that names nothing is left out.
void SetBindings(const Bindings& bindings);
// The game's buttons bound to a key (0: none).
uint32_t BoundKeyButtons(SDLKey key);
// The game's buttons held on a pad, read by the layer's game-controller
// numbering (PadButton and PadAxis in draw/bindings.h).
uint32_t BoundPadButtons(SDL_Joystick* pad);
