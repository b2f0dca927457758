#include "backends/desktop/key_bindings.h"

#include <cstring>

namespace {

constexpr int kStickThreshold = 16384;  // half way: no steering from a resting stick

uint32_t g_key_buttons[SDLK_LAST];

struct PadBinding {
  const PadControl* control;
  uint32_t button;  // the game's button mask
};
// One entry per control bound, with every button it gives.
constexpr int kMaxPadBindings = 64;
PadBinding g_pad_bindings[kMaxPadBindings];
int g_pad_binding_count = 0;

}  // namespace

void SetBindings(const Bindings& bindings) {
  for (uint32_t& b : g_key_buttons) b = 0;
  g_pad_binding_count = 0;
  for (int i = 0; i < kBoundButtons; ++i) {
    uint32_t button = 1u << kBoundButtonInfo[i].number;
    for (const std::string& name : bindings.keys[i]) {
      for (int key = SDLK_FIRST; key < SDLK_LAST; ++key) {
        const char* sdl_name = SDL_GetKeyName(static_cast<SDLKey>(key));
        if (sdl_name && std::strcmp(sdl_name, "unknown key") != 0 && SameKeyName(name, sdl_name)) {
          g_key_buttons[key] |= button;
        }
      }
    }
    for (const std::string& name : bindings.pad[i]) {
      const PadControl* control = FindPadControl(name);
      if (!control) continue;
      int at = 0;
      while (at < g_pad_binding_count && g_pad_bindings[at].control != control) ++at;
      if (at == g_pad_binding_count) {
        if (at == kMaxPadBindings) continue;
        g_pad_bindings[g_pad_binding_count++] = {control, 0};
      }
      g_pad_bindings[at].button |= button;
    }
  }
}

uint32_t BoundKeyButtons(SDLKey key) { return key >= 0 && key < SDLK_LAST ? g_key_buttons[key] : 0; }

uint32_t BoundPadButtons(SDL_Joystick* pad) {
  uint32_t mask = 0;
  for (int i = 0; i < g_pad_binding_count; ++i) {
    const PadControl& c = *g_pad_bindings[i].control;
    bool held;
    if (c.axis) {
      int value = SDL_JoystickGetAxis(pad, c.index);
      held = c.direction < 0 ? value <= -kStickThreshold : value >= kStickThreshold;
    } else {
      held = SDL_JoystickGetButton(pad, c.index) != 0;
    }
    if (held) mask |= g_pad_bindings[i].button;
  }
  return mask;
}
