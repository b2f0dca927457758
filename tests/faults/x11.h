// A virtual X server for the tests of a real window, and the close button.
#pragma once

#include <sys/types.h>

#include <string>

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display; Ok() is false when it cannot be started.
  VirtualDisplay();
  ~VirtualDisplay();
  bool Ok() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }  // ":N"
  // Ends the server with a signal (SIGTERM as at a logout, SIGKILL as in a
  // crash) and waits for it; true when it was running.
  bool Kill(int signal_number);

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Asks the top-level window of process pid to close, as a window manager's
// close button does (a WM_DELETE_WINDOW message). False when the display
// cannot be opened or the process has no window (yet).
bool CloseWindowOf(const std::string& display, pid_t pid);
// The title of the top-level window of process pid (UTF-8), or "" when it
// has none (yet).
std::string WindowTitleOf(const std::string& display, pid_t pid);
