// Which keys and game pad controls give the game's buttons: the player may
// bind others in the settings file. Plain data, no SDL: the names are those
// the player writes, and the desktop machine looks them up when it starts.
#pragma once

#include <string>
#include <vector>

// The game's buttons that keys and pad controls are bound to, in the order
// the settings file lists them.
enum BoundButton : int { kBindUp, kBindDown, kBindLeft, kBindRight, kBindStart, kBindSelect, kBindFire, kBoundButtons };

struct BoundButtonInfo {
  const char* role;  // "up": the settings are keys_up and pad_up
  int number;        // the game's button number (bit n of the button mask)
};
extern const BoundButtonInfo kBoundButtonInfo[kBoundButtons];

struct Bindings {
  std::vector<std::string> keys[kBoundButtons];  // key names, as SDL names the keys
  std::vector<std::string> pad[kBoundButtons];   // pad control names (kPadControls)
};

// The arrow keys, Return, Escape and Backspace, Space, Left Ctrl and X; the
// d-pad and the left stick, Start, Back, A and X.
Bindings DefaultBindings();

// A game pad's buttons and axes, by their place on the pad (the numbering of
// the SDL layer's game-controller mode, which is the same whatever the make
// of the pad).
enum PadButton : int {
  kPadSouth = 0,
  kPadEast = 1,
  kPadWest = 2,
  kPadNorth = 3,
  kPadBack = 4,
  kPadGuide = 5,
  kPadStart = 6,
  kPadLeftShoulder = 9,
  kPadRightShoulder = 10,
  kPadUp = 11,
  kPadDown = 12,
  kPadLeft = 13,
  kPadRight = 14,
  kPadButtonCount = 15,  // the number of PadButton numbers (a pad's record in the browser)
};
enum PadAxis : int { kPadLeftX = 0, kPadLeftY = 1, kPadRightX = 2, kPadRightY = 3, kPadAxisCount = 4 };

// A control of a game pad as the settings name it: a button by its place on
// the pad, or a stick pushed half way in one direction.
struct PadControl {
  const char* name;  // "a", "dpup", "leftx-", ...
  bool axis;         // a stick's axis rather than a button
  int index;         // the PadButton or PadAxis number
  int direction;     // for an axis: -1 (left, up) or +1 (right, down)
};
extern const PadControl kPadControls[];
extern const int kPadControlCount;
// The control of that name (case does not matter), or null.
const PadControl* FindPadControl(const std::string& name);

// Keys the game keeps for itself, whatever the bindings say.
struct ReservedKey {
  const char* name;  // as SDL names the key
  const char* use;   // "full screen"
};
extern const ReservedKey kReservedKeys[];
extern const int kReservedKeyCount;
// The reserved key of that name (case does not matter), or null.
const ReservedKey* FindReservedKey(const std::string& name);

// Key names are compared without regard to case: "Left Ctrl" is SDL's
// "left ctrl".
bool SameKeyName(const std::string& a, const char* b);

// The loudest volume: volumes run from 0 (silent) to this.
constexpr int kMaxVolume = 100;
