// Numbers of the rules of play that more than one rule uses, each named
// once.
#pragma once

// The ship: where it starts and comes back, and the row it flies along.
constexpr float kShipStartX = 144.0f;
constexpr int kShipY = 192;
// Frames from a loss to the ship's return.
constexpr int kRespawnFrames = 200;

// Where the formation starts a world, and where a landing puts it back.
constexpr int kFormationStartX = 0;
constexpr int kFormationStartY = 9;
constexpr int kFormationStartDir = 1;

// The screens between worlds, in frames: world clear, next world, the delay
// before game over, and the game-over screen.
constexpr int kClearFrames = 250;
constexpr int kIntroFrames = 250;
constexpr int kGameOverDelay = 60;
constexpr int kGameOverFrames = 650;
