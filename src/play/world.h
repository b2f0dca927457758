// Setting up a world from its number.
#pragma once

#include "shell/play_context.h"

void InitWorld(PlayContext& pc);
