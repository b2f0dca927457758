// A virtual game pad for the desktop's pad tests, made through the SDL 2
// library underneath the 1.2 compatibility layer: plugged in while the game
// runs, so that it also exercises the hot-plugging. Buttons and axes are
// named by their place on the pad (backends/desktop/pads.h).
#pragma once

#include "backends/desktop/pads.h"

// False when the SDL layer offers no virtual pads.
bool AttachVirtualPad();
void SetVirtualPadButton(PadButton button, bool held);
void SetVirtualPadAxis(PadAxis axis, int value);  // -32768 ... 32767
void DetachVirtualPad();
