// The keyboard as the desktop reads it: SDL's keys looked up by the names
// bound to each of the game's buttons.
#include <gtest/gtest.h>

#include "backends/desktop/key_bindings.h"

namespace {

// Installs a set of key bindings, then looks up SDL keys one at a time and compares each button
// mask with a table. The lookup takes only a key, so the bindings are state shared between the
// tests: SetBindings must run before the lookups, and the test that changes the bindings puts the
// defaults back when it is done.
constexpr uint32_t Bit(int button) { return 1u << button; }
constexpr uint32_t kUp = Bit(0), kLeft = Bit(2), kDown = Bit(4), kRight = Bit(6), kStart = Bit(8), kSelect = Bit(9),
                   kFire = Bit(14);

struct KeyCase {
  SDLKey key;
  uint32_t buttons;
};

void ExpectKeys(const KeyCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(BoundKeyButtons(cases[i].key), cases[i].buttons) << SDL_GetKeyName(cases[i].key);
  }
}

TEST(KeyBindings, TheDefaultsAreTheKeyboardMap) {
  SetBindings(DefaultBindings());
  const KeyCase cases[] = {
      {SDLK_UP, kUp},
      {SDLK_DOWN, kDown},
      {SDLK_LEFT, kLeft},
      {SDLK_RIGHT, kRight},
      {SDLK_RETURN, kStart},
      {SDLK_ESCAPE, kSelect},
      {SDLK_BACKSPACE, kSelect},
      {SDLK_SPACE, kFire},
      {SDLK_LCTRL, kFire},
      {SDLK_x, kFire},
      {SDLK_RCTRL, 0},
      {SDLK_z, 0},
      {SDLK_KP_ENTER, 0},
      {SDLK_F11, 0},
      {SDLK_KP8, 0},
      {SDLK_LAST, 0},
  };
  ExpectKeys(cases, sizeof cases / sizeof cases[0]);
}

TEST(KeyBindings, EachBoundNameGivesItsButtons) {
  Bindings b = DefaultBindings();
  // Names match in either case and can be SDL's own, such as "[2]" for keypad 2. "Z" here and "z"
  // under fire are one key, so it must give both bits: 0x100 | 0x4000 = 0x4100.
  b.keys[kBindUp] = {"w", "UP"};
  b.keys[kBindDown] = {"[2]"};
  b.keys[kBindStart] = {"Return", "Z"};
  // An empty list unbinds the button, so Escape and Backspace must both give 0 below.
  b.keys[kBindSelect] = {};
  b.keys[kBindFire] = {"z", "Left Shift", "page down"};
  SetBindings(b);
  const KeyCase cases[] = {
      {SDLK_w, kUp},         {SDLK_UP, kUp},       {SDLK_KP2, kDown},      {SDLK_DOWN, 0},  {SDLK_z, kStart | kFire},
      {SDLK_RETURN, kStart}, {SDLK_LSHIFT, kFire}, {SDLK_PAGEDOWN, kFire}, {SDLK_SPACE, 0}, {SDLK_ESCAPE, 0},
      {SDLK_BACKSPACE, 0},   {SDLK_LEFT, kLeft},
  };
  ExpectKeys(cases, sizeof cases / sizeof cases[0]);
  SetBindings(DefaultBindings());
}

}  // namespace
