// kPassesPerSecond passes a second (state/display.h) on a schedule counted from a fixed start, so that a pass
// let through a little late does not push every later one back. Lateness is
// made up gently: no pass follows the one before sooner than kMinGapNs, so the
// picture never races through passes to catch up. A pass more than a whole
// pass late (a busy or suspended machine, a dragged window) starts the
// schedule afresh from itself: the game slows for that moment instead.
//
// A pass begins as late as it can: the wait comes before its buttons are read
// (AwaitNextPass), not after it was computed, so that what it shows answers
// the newest press. It begins a margin before its present is due, the
// longest a pass has needed lately from its beginning to being ready (the
// wait's own lateness, the events, the game's step) and a little more; the
// rest of the wait comes before the present (PaceFrame).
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

// What the passes of the last two seconds needed, from their beginning to
// being ready; before any was measured, a quarter of a pass.
constexpr int kNeeds = 120;
constexpr long long kFirstNeedNs = kPassNs / 4;
constexpr long long kMarginSlackNs = 500000;  // over the longest need
constexpr long long kMaxMarginNs = kPassNs / 2;
long long g_needs[kNeeds];
int g_next_need = 0;
bool g_needs_filled = false;
long long g_began_at = 0;  // when the pass now computed began; 0: it did not wait

bool Unpaced() {
  const BackendOptions& options = DesktopOptions();
  return options.headless || options.unpaced;
}

// When the next pass is to be presented: on the schedule, and not sooner
// than kMinGapNs after the last one.
long long NextPresentAt() {
  long long due = g_pace_start + (g_paced_frames + 1) * kSecondNs / kPassesPerSecond;
  return due > g_last_present + kMinGapNs ? due : g_last_present + kMinGapNs;
}

void NoteNeed(long long ns) {
  if (!g_needs_filled) {
    for (long long& n : g_needs) n = kFirstNeedNs;
    g_needs_filled = true;
  }
  // A pass held up for longer than a pass (a stopped or swamped process)
  // says nothing of what a pass costs; its lateness restarts the schedule.
  if (ns > kPassNs) return;
  g_needs[g_next_need] = ns;
  g_next_need = (g_next_need + 1) % kNeeds;
}

long long Margin() {
  long long longest = kFirstNeedNs;
  if (g_needs_filled) {
    longest = 0;
    for (long long n : g_needs) longest = n > longest ? n : longest;
  }
  long long margin = longest + kMarginSlackNs;
  return margin < kMaxMarginNs ? margin : kMaxMarginNs;
}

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

void AwaitNextPass() {
  if (Unpaced() || !g_pacing_started) return;
  long long begin = NextPresentAt() - Margin();
  long long now = MonotonicNs();
  if (begin > now) {
    SleepUntil(begin);
  } else {
    begin = now;
  }
  g_began_at = begin;
}

long long PaceFrame() {
  long long now = MonotonicNs();
  if (Unpaced()) return now;
  if (g_began_at != 0) NoteNeed(now - g_began_at);
  g_began_at = 0;
  if (g_pacing_started) {
    long long at = NextPresentAt();
    long long due = g_pace_start + ++g_paced_frames * kSecondNs / kPassesPerSecond;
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
