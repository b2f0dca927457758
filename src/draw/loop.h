// The end of a pass. Three loops present frames of their own: the frame
// loop, the title menu's and the pause's. What presenting involves (the
// screen shown, the harness's records, the buttons of the next pass) and how
// the program leaves for the launcher belong to the shell, which hands them
// down at start-up; the title and the pause reach them through here.
#pragma once

enum class Loop { kFrame, kTitle, kPause };

struct LoopHooks {
  void (*present)(Loop loop);
  void (*exit_to_launcher)();  // does not return
};
void SetLoopHooks(const LoopHooks& hooks);

// Ends a pass of the given loop. Without hooks (a test) it does nothing.
void Present(Loop loop);
// EXIT on the title menu. Without hooks the program simply ends.
[[noreturn]] void ExitToLauncher();
