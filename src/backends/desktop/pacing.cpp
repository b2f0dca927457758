// 60 passes per second measured from a fixed start, so that late frames do
// not push every later frame back.
#include <cerrno>
#include <ctime>

#include "backends/desktop/desktop.h"

namespace {

bool g_pacing_started = false;
timespec g_pace_start;
long long g_paced_frames = 0;

long long ElapsedNs(const timespec& from, const timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000000000LL + (to.tv_nsec - from.tv_nsec);
}

}  // namespace

void PaceFrame() {
  const BackendOptions& options = DesktopOptions();
  if (options.headless || options.unpaced) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!g_pacing_started) {
    g_pacing_started = true;
    g_pace_start = now;
    g_paced_frames = 0;
    return;
  }
  ++g_paced_frames;
  long long target = g_paced_frames * 1000000000LL / 60;
  long long elapsed = ElapsedNs(g_pace_start, now);
  if (elapsed - target > 250000000LL) {
    // Far behind (the machine was suspended, the window dragged): start
    // counting afresh instead of racing to catch up.
    g_pace_start = now;
    g_paced_frames = 0;
    return;
  }
  if (target > elapsed) {
    long long wait = target - elapsed;
    timespec ts{static_cast<time_t>(wait / 1000000000LL), static_cast<long>(wait % 1000000000LL)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
}
