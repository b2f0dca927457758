/*
 * Adapts SDL's key names and pad reads to the control map, which sees only plain ints and untyped
 * pads; SetBindings fills the map that both lookups then read.
 */
#include "backends/desktop/key_bindings.h"

#include <cstring>

#include "draw/control_map.h"

namespace {

static_assert(SDLK_LAST <= kMaxMachineKeys, "every SDL key fits the table");

const char* SdlKeyName(int key) {
  const char* name = SDL_GetKeyName(static_cast<SDLKey>(key));
  // SDL gives nameless keys this same text, so null keeps it from passing for a name.
  return name && std::strcmp(name, "unknown key") != 0 ? name : nullptr;
}

bool ReadButton(const void* pad, int index) {
  // The cast back is sound because BoundPadButtons passes in an SDL_Joystick.
  return SDL_JoystickGetButton(static_cast<SDL_Joystick*>(const_cast<void*>(pad)), index) != 0;
}
int ReadAxis(const void* pad, int index) {
  return SDL_JoystickGetAxis(static_cast<SDL_Joystick*>(const_cast<void*>(pad)), index);
}

}  // namespace

void SetBindings(const Bindings& bindings) { MapControls(bindings, SDLK_LAST, SdlKeyName); }

uint32_t BoundKeyButtons(SDLKey key) { return MappedKeyButtons(key); }

uint32_t BoundPadButtons(SDL_Joystick* pad) { return MappedPadButtons(pad, PadReader{ReadButton, ReadAxis}); }
