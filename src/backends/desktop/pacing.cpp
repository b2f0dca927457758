// kPassesPerSecond passes a second (state/display.h) on a schedule counted from a fixed start, so that a pass
// let through a little late does not push every later one back. Lateness is
// made up gently: no pass follows the one before sooner than kMinGapNs, so the
// picture never races through passes to catch up. A pass more than a whole
// pass late (a busy or suspended machine, a dragged window) starts the
// schedule afresh from itself: the game slows for that moment instead.
#include <cerrno>
#include <ctime>

#include "backends/desktop/desktop.h"
#include "state/display.h"

namespace {

constexpr long long kSecondNs = 1000000000LL;
constexpr long long kPassNs = kSecondNs / kPassesPerSecond;
constexpr long long kMinGapNs = kPassNs * 3 / 4;
bool g_pacing_started = false;
long long g_pace_start = 0;  // nanoseconds on the monotonic clock
long long g_paced_frames = 0;
long long g_last_present = 0;

}  // namespace

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kSecondNs + now.tv_nsec;
}

void SleepUntil(long long ns) {
  timespec until{static_cast<time_t>(ns / kSecondNs), static_cast<long>(ns % kSecondNs)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

long long PaceFrame() {
  long long now = MonotonicNs();
  const BackendOptions& options = DesktopOptions();
  if (options.headless || options.unpaced) return now;
  if (g_pacing_started) {
    ++g_paced_frames;
    long long due = g_pace_start + g_paced_frames * kSecondNs / kPassesPerSecond;
    long long at = due > g_last_present + kMinGapNs ? due : g_last_present + kMinGapNs;
    if (at > now) {
      SleepUntil(at);
      now = MonotonicNs();
    }
    // (Also late when the process was held up during the wait itself.)
    if (now - due <= kPassNs) {
      g_last_present = now;
      return now;
    }
  }
  // The first pass, or one more than a pass late: the schedule starts here.
  g_pacing_started = true;
  g_pace_start = now;
  g_paced_frames = 0;
  g_last_present = now;
  return now;
}
