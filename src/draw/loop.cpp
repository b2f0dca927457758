/*
 * Passes calls on to hooks in one shared table, empty until set.
 */
#include "draw/loop.h"

#include <cstdlib>

namespace {
LoopHooks g_hooks = {nullptr, nullptr};
}  // namespace

void SetLoopHooks(const LoopHooks& hooks) { g_hooks = hooks; }

void Present(Loop loop) {
  if (g_hooks.present) g_hooks.present(loop);
}

void ExitToLauncher() {
  if (g_hooks.exit_to_launcher) g_hooks.exit_to_launcher();
  // Also ends the program if the hook returns.
  std::exit(0);
}
