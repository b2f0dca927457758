// The player's bindings as a machine reads them: a table from the machine's
// own keys (numbered as the machine numbers them) to the game's buttons, and
// the pad controls to look at with the buttons each gives. Made once when the
// machine starts; reading them allocates nothing. The desktop and the browser
// both read their controls through it.
#pragma once

#include <cstdint>

#include "draw/bindings.h"

// The most keys a machine may number (0 to kMaxMachineKeys - 1).
constexpr int kMaxMachineKeys = 512;
// A stick counts as pushed half way: no steering from a resting stick.
constexpr int kStickThreshold = 16384;

// Looks the bound key names up among the machine's keys, 0 to key_count - 1,
// named by key_name (null or "" for a number that names no key), and the
// bound pad controls among kPadControls; a name that names nothing is left
// out.
void MapControls(const Bindings& bindings, int key_count, const char* (*key_name)(int key));
// The game's buttons bound to a key (0: none, or a number out of range).
uint32_t MappedKeyButtons(int key);

// A pad as the machine reads it, by the game-controller numbering (PadButton
// and PadAxis): a button held, an axis from -32768 to 32767.
struct PadReader {
  bool (*button)(const void* pad, int index);
  int (*axis)(const void* pad, int index);
};
// The game's buttons held on a pad.
uint32_t MappedPadButtons(const void* pad, const PadReader& reader);
