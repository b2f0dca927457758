// The board's fixed limits.
#pragma once

#include <cstddef>

// The largest recording accepted: 4 MiB.
constexpr size_t kMaxRecordingBytes = 4u << 20;
// The largest body of any other request.
constexpr size_t kMaxSmallBody = 4096;
// The verifying child's status when it ran out of memory.
constexpr int kVerifyOutOfMemory = 90;
