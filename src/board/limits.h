// The board's fixed limits.
#pragma once

#include <cstddef>

#include "state/board_limits.h"

// A player's runs waiting for verification at once (by default; the
// board's --queue-quota), and their bytes: more are refused with 429 until
// some are verified, so that one player's flood holds neither the disk nor,
// with the round robin of the queue, anyone else's verification.
constexpr long long kMaxWaitingRuns = 4;
constexpr long long kMaxWaitingBytes = 8LL << 20;
// The largest body of any other request.
constexpr size_t kMaxSmallBody = 4096;
// The verifying child's status when it ran out of memory.
constexpr int kVerifyOutOfMemory = 90;
