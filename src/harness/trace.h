// The trace: one JSON object per presented pass, read by tests and tools.
// Its keys, in order: "pass", "loop", the traced fields of the game record
// (state/fields.h), "audio".
#pragma once

#include <cstdio>

#include "draw/loop.h"

void WriteTraceLine(std::FILE* out, long long pass, Loop loop);
