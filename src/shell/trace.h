// The trace: one JSON object per presented pass, read by tests and tools.
#pragma once

#include <cstdio>

#include "draw/loop.h"

void WriteTraceLine(std::FILE* out, long long pass, Loop loop, int ticks);
