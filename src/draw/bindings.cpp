/*
 * Holds the tables of button numbers, default bindings, pad controls and reserved keys, and
 * searches the last two by name through SameKeyName. The searches return pointers into the static
 * tables, so callers never free them and may compare them by address.
 */
#include "draw/bindings.h"

#include <cctype>
#include <cstring>

// Rows follow the order of BoundButton, which indexes them; fire's number 14 becomes the mask 1 <<
// 14.
const BoundButtonInfo kBoundButtonInfo[kBoundButtons] = {
    {"up", 0}, {"down", 4}, {"left", 2}, {"right", 6}, {"start", 8}, {"select", 9}, {"fire", 14},
};

namespace {

struct DefaultBinding {
  std::vector<const char*> keys;
  std::vector<const char*> pad;
};

// Indexed by BoundButton too. Each row lists keys first, then pad controls, and every name in a
// row gives the same button.
const DefaultBinding kDefaults[kBoundButtons] = {
    {{"Up"}, {"dpup", "lefty-"}},
    {{"Down"}, {"dpdown", "lefty+"}},
    {{"Left"}, {"dpleft", "leftx-"}},
    {{"Right"}, {"dpright", "leftx+"}},
    {{"Return"}, {"start"}},
    {{"Escape", "Backspace"}, {"back"}},
    {{"Space", "Left Ctrl", "X"}, {"a", "x"}},
};

}  // namespace

// kDefaults holds vectors that are built during start-up, so call this only after static
// initialisation, which also rules out a global BackendOptions in another file.
Bindings DefaultBindings() {
  Bindings b;
  for (int i = 0; i < kBoundButtons; ++i) {
    b.keys[i].assign(kDefaults[i].keys.begin(), kDefaults[i].keys.end());
    b.pad[i].assign(kDefaults[i].pad.begin(), kDefaults[i].pad.end());
  }
  return b;
}

// Each direction of a stick has its own row, so one axis can give two buttons; plain buttons leave
// direction at 0.
const PadControl kPadControls[] = {
    {"a", false, kPadSouth, 0},
    {"b", false, kPadEast, 0},
    {"x", false, kPadWest, 0},
    {"y", false, kPadNorth, 0},
    {"back", false, kPadBack, 0},
    {"guide", false, kPadGuide, 0},
    {"start", false, kPadStart, 0},
    {"leftshoulder", false, kPadLeftShoulder, 0},
    {"rightshoulder", false, kPadRightShoulder, 0},
    {"dpup", false, kPadUp, 0},
    {"dpdown", false, kPadDown, 0},
    {"dpleft", false, kPadLeft, 0},
    {"dpright", false, kPadRight, 0},
    {"leftx-", true, kPadLeftX, -1},
    {"leftx+", true, kPadLeftX, 1},
    {"lefty-", true, kPadLeftY, -1},
    {"lefty+", true, kPadLeftY, 1},
};
// Counted here because the header declares the array without a size.
const int kPadControlCount = sizeof kPadControls / sizeof kPadControls[0];

const PadControl* FindPadControl(const std::string& name) {
  for (const PadControl& c : kPadControls) {
    if (SameKeyName(name, c.name)) return &c;
  }
  return nullptr;
}

// F11 and F12 are the window's keys; M, - and + (on the main keys, where +
// shares the = key, or on the keypad) set the sound.
const ReservedKey kReservedKeys[] = {
    {"F11", "full screen"}, {"F12", "screenshots"}, {"M", "muting the sound"}, {"-", "the volume"},
    {"=", "the volume"},    {"+", "the volume"},    {"[-]", "the volume"},     {"[+]", "the volume"},
};
const int kReservedKeyCount = sizeof kReservedKeys / sizeof kReservedKeys[0];

const ReservedKey* FindReservedKey(const std::string& name) {
  for (const ReservedKey& k : kReservedKeys) {
    if (SameKeyName(name, k.name)) return &k;
  }
  return nullptr;
}

bool SameKeyName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  // With equal lengths the loop stays inside both strings, and "-" cannot match "[-]".
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 may have, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
