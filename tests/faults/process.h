// Starting the game as a child process with a chosen environment, reading
// its trace through a pipe while it runs, and stopping it from outside.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct Launch {
  std::vector<std::string> args;                             // after argv[0]
  std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
  std::vector<std::string> unset_env;                        // removed
  std::string cwd;                                           // empty: the test's own
  // XDG_CONFIG_HOME, where a game in a window reads and writes its settings;
  // empty: a folder that does not exist, so that no test ever reads or writes
  // the settings of the user running it.
  std::string config_home;
  std::string out_path, err_path;  // standard output and error
  // The largest file the game may write (RLIMIT_FSIZE), with SIGXFSZ ignored
  // so that a write past it fails as on a full disk; -1: no limit.
  long long file_size_limit = -1;
  // Started by root, the game runs without root's right to override file
  // permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), for what only an
  // unprivileged user meets (a folder it may not write into); it still owns
  // the test's folders and reads the build tree wherever that is.
  bool unprivileged = false;
};

// Starts KZ_BINARY as the leader of a new process group.
pid_t Start(const Launch& launch);
// Waits for the child; kills it after the time limit. Returns the exit
// status, or 128 + the signal that ended it.
int Wait(pid_t pid, int timeout_seconds);
// True when no process of the child's group is left.
bool GroupGone(pid_t pid);

// Reads a named pipe line by line.
class LineReader {
 public:
  // Opens the reading end without waiting for a writer.
  explicit LineReader(const std::string& fifo_path);
  ~LineReader();
  // The next line; false at the end of the stream or after the time limit.
  bool Next(std::string* line, int timeout_seconds);

 private:
  int fd_;
  std::string pending_;
  bool ended_ = false;
  bool writer_seen_ = false;
};
