#include "export/video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/display.h"

extern char** environ;

namespace {

const char* const kQuiet[] = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y"};

// The video codec of each kind, written into the temporary file. The
// lossless kind keeps the pixels exactly (FFV1 in RGB); the others use the
// 4:2:0 colour that every player takes.
std::vector<std::string> VideoCodec(VideoKind kind) {
  switch (kind) {
    case VideoKind::kMkv: return {"-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-pix_fmt", "bgr0"};
    case VideoKind::kWebm:
      return {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p",   "-crf", "30",      "-b:v",
              "0",    "-deadline",  "good",     "-cpu-used", "4",    "-row-mt", "1"};
    case VideoKind::kMp4:
      return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "medium", "-crf", "16", "-tune", "animation"};
  }
  return {};
}

// The sound's codec and the container.
std::vector<std::string> AudioAndContainer(VideoKind kind) {
  switch (kind) {
    case VideoKind::kMkv: return {"-c:a", "flac", "-f", "matroska"};
    case VideoKind::kWebm: return {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"};
    case VideoKind::kMp4: return {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
  }
  return {};
}

bool EndsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// Starts program with args (args[0] is its name), its standard input from
// in_fd or /dev/null, in a process group of its own (so that a Ctrl+C meant
// for the game does not cut the video short: the game ends its run and
// finishes the file). No shell is involved.
bool Spawn(const std::string& program, const std::vector<std::string>& args, int in_fd, pid_t* pid, Error* reason) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  int failed = posix_spawn(pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return Fail(reason, "cannot start %s: %s", program.c_str(), std::strerror(failed));
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool VideoKindOf(const std::string& path, VideoKind* kind) {
  static const struct {
    const char* ending;
    VideoKind kind;
  } kEndings[] = {{".mkv", VideoKind::kMkv}, {".webm", VideoKind::kWebm}, {".mp4", VideoKind::kMp4}};
  for (const auto& e : kEndings) {
    const size_t n = std::strlen(e.ending);
    // A bare ending ("out/.mkv") is no name.
    if (EndsWith(path, e.ending) && path.size() > n && path[path.size() - n - 1] != '/') {
      *kind = e.kind;
      return true;
    }
  }
  return false;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry is the working directory, as for the shell.
    std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (!dirs.empty() && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool VideoWriter::Open(const std::string& out_path, Error* error) {
  out_path_ = out_path;
  if (!VideoKindOf(out_path, &kind_)) {
    return Fail(error, "cannot write %s: the name must end in .mkv, .webm or .mp4", out_path.c_str());
  }
  ffmpeg_ = FindProgram("ffmpeg");
  if (ffmpeg_.empty()) {
    return Fail(error,
                "--export-video needs the ffmpeg command, which is not installed (on Debian: apt-get install ffmpeg); "
                "--export-frames and --export-audio work without it");
  }
  // A video that cannot be written is found out now, not after the run: the
  // file is made (or opened, keeping what it holds until ffmpeg replaces it).
  int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  created_ = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = open(out_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot write %s: %s", out_path.c_str(), std::strerror(errno));
  close(fd);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvozap-export-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    Fail(error, "cannot write %s: %s", pattern.c_str(), std::strerror(errno));
    if (created_) unlink(out_path.c_str());
    created_ = false;
    return false;
  }
  temp_dir_ = name.data();
  return true;
}

bool VideoWriter::Failed(const char* reason, Error* error) {
  Fail(error, "cannot write %s: %s", out_path_.c_str(), reason);
  Abandon();
  return false;
}

bool VideoWriter::Wait(pid_t pid, Error* reason) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(reason, "cannot wait for ffmpeg: %s", std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status)) return Fail(reason, "ffmpeg failed with status %d", WEXITSTATUS(status));
  return Fail(reason, "ffmpeg was ended by signal %d", WTERMSIG(status));
}

bool VideoWriter::Frame(const uint8_t* rgb, int width, int height, Error* error) {
  if (encoder_ < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      Error reason;
      Fail(&reason, "cannot make a pipe: %s", std::strerror(errno));
      return Failed(reason.text, error);
    }
    // A pipe whose reader has gone reports EPIPE instead of ending the game.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(kPassesPerSecond);
    std::vector<std::string> args = {"ffmpeg"};
    args.insert(args.end(), std::begin(kQuiet), std::end(kQuiet));
    for (const char* a : {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size.c_str(), "-framerate",
                          rate.c_str(), "-i", "pipe:0"}) {
      args.push_back(a);
    }
    for (const std::string& a : VideoCodec(kind_)) args.push_back(a);
    args.insert(args.end(), {"-f", "nut", "file:" + temp_dir_ + "/video.nut"});
    Error reason;
    bool started = Spawn(ffmpeg_, args, fds[0], &encoder_, &reason);
    close(fds[0]);
    if (!started) {
      encoder_ = -1;
      close(fds[1]);
      return Failed(reason.text, error);
    }
    pipe_ = fds[1];
  }
  if (!WriteAll(pipe_, rgb, static_cast<size_t>(width) * height * 3)) {
    const int reason = errno;
    close(pipe_);
    pipe_ = -1;
    Error why;
    pid_t pid = encoder_;
    encoder_ = -1;
    if (reason == EPIPE && !Wait(pid, &why)) return Failed(why.text, error);
    if (reason == EPIPE) return Failed("ffmpeg stopped reading the frames", error);
    kill(pid, SIGTERM);
    Wait(pid, nullptr);
    Fail(&why, "cannot send ffmpeg the frames: %s", std::strerror(reason));
    return Failed(why.text, error);
  }
  return true;
}

bool VideoWriter::Finish(const std::string& wav_path, Error* error) {
  if (encoder_ < 0) {  // no frame was presented: no video
    Abandon();
    return true;
  }
  close(pipe_);
  pipe_ = -1;
  pid_t pid = encoder_;
  encoder_ = -1;
  Error reason;
  if (!Wait(pid, &reason)) return Failed(reason.text, error);
  std::vector<std::string> args = {"ffmpeg"};
  args.insert(args.end(), std::begin(kQuiet), std::end(kQuiet));
  args.insert(args.end(), {"-i", "file:" + temp_dir_ + "/video.nut", "-i", "file:" + wav_path, "-map", "0:v:0", "-map",
                           "1:a:0", "-c:v", "copy"});
  for (const std::string& a : AudioAndContainer(kind_)) args.push_back(a);
  // "file:": a name is never taken for another of ffmpeg's protocols.
  args.push_back("file:" + out_path_);
  if (!Spawn(ffmpeg_, args, -1, &pid, &reason) || !Wait(pid, &reason)) return Failed(reason.text, error);
  created_ = false;  // the video is there: keep it
  Abandon();
  return true;
}

void VideoWriter::Abandon() {
  // An unfinished video is removed, unless the file was there before.
  if (created_) unlink(out_path_.c_str());
  created_ = false;
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (encoder_ >= 0) {
    kill(encoder_, SIGTERM);
    Wait(encoder_, nullptr);
    encoder_ = -1;
  }
  if (!temp_dir_.empty()) {
    unlink((temp_dir_ + "/video.nut").c_str());
    unlink(TemporaryWav().c_str());
    rmdir(temp_dir_.c_str());
    temp_dir_.clear();
  }
}
