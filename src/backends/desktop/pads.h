// Game pads through the SDL 1.2 compatibility layer's game-controller mode,
// which numbers a pad's buttons by their role whatever the make of the pad.
#pragma once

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
};
enum PadAxis : int { kPadLeftX = 0, kPadLeftY = 1, kPadRightX = 2, kPadRightY = 3 };

// The number of game pads being read.
int OpenPadCount();
