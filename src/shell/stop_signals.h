// SIGINT and SIGTERM. The first asks the game for a clean stop after the pass
// it is on (RequestStop) and arms a watchdog: should the clean stop not have
// ended the process within kStopGraceMs (a start-up stuck reading a file, a
// shutdown stuck in a sound or display driver), the watchdog ends it as the
// signal itself would have, with a message. A stopped export is let finish
// its files (ffmpeg may take seconds; it says so). A second stop signal ends
// the process at once, the same way.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KZ_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZ_SANITIZED_BUILD 1
#endif
#endif

#ifdef KZ_SANITIZED_BUILD
// Everything runs several times slower under the sanitizers, the clean stop
// and the leak check after it too.
constexpr int kStopGraceMs = 5000;
#else
constexpr int kStopGraceMs = 900;
#endif

// Installs the handlers; called first thing, before SDL starts (SDL then
// leaves them alone).
void InstallStopSignals();
