/*
 * Runs a private X server as a child process and talks to it as an ordinary X client. The
 * constructor forks Xvfb, learns the display number through a pipe and sets the name only after a
 * client has connected, so an empty name means that some step failed. The two free functions each
 * open their own connection, walk the window tree for a process id, act on the match and
 * disconnect, so no connection is kept between calls.
 */
#include "x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

VirtualDisplay::VirtualDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The write end stays open across exec, so its number can be passed to the server as text.
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24",
           static_cast<char*>(nullptr));
    // Ending the child here closes its write end; the parent then reads end of file and leaves the
    // name empty.
    _exit(127);
  }
  // While the parent held a write end of its own, a dead child would never show as end of file.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes the number of the display it took once it is ready.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 20 second limit applies to each byte, not to the whole number; "99" and a newline give
  // "99".
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  // Ready once a client can really connect.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (::Display* display = XOpenDisplay((":" + number).c_str())) {
      XCloseDisplay(display);
      name_ = ":" + number;
      return;
    }
    // 2000 tries with 10 ms pauses give the server at least 20 seconds.
    usleep(10000);
  }
}

VirtualDisplay::~VirtualDisplay() { Kill(SIGTERM); }

bool VirtualDisplay::Kill(int signal_number) {
  if (pid_ <= 0) return false;
  kill(pid_, signal_number);
  waitpid(pid_, nullptr, 0);
  // A later call, or the destructor after an explicit Kill, now returns early and cannot signal a
  // reused process id.
  pid_ = -1;
  return true;
}

namespace {

// A window may go away between listing it and asking about it (the game
// makes and drops windows of its own while it starts). Xlib's own handler
// would end this whole process on that error; here the request just fails.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

Display* Open(const std::string& display_name) {
  XSetErrorHandler(IgnoreError);
  return XOpenDisplay(display_name.c_str());
}

// The window below root whose _NET_WM_PID is pid.
Window FindWindow(Display* display, Window window, Atom pid_atom, pid_t pid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib returns format 32 items as longs, even where a long has 64 bits.
    bool match = count == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    if (match) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &n)) {
    // Depth first, stopping at the first match.
    for (unsigned int i = 0; i < n && !found; ++i) found = FindWindow(display, children[i], pid_atom, pid);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

bool CloseWindowOf(const std::string& display_name, pid_t pid) {
  Display* display = Open(display_name);
  if (!display) return false;
  Window window = FindWindow(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), pid);
  if (window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return window != 0;
}

std::string WindowTitleOf(const std::string& display_name, pid_t pid) {
  Display* display = Open(display_name);
  if (!display) return "";
  std::string title;
  Window window = FindWindow(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WM_PID", False), pid);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (window &&
      XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // At format 8 the count is in bytes; the 1024 requested above are 32-bit units, so a title is
    // cut at 4096 bytes.
    if (format == 8) title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  XCloseDisplay(display);
  return title;
}
