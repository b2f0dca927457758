// Faults from outside the game: damaged asset files, a data folder that is
// Faults from outside the game: damaged asset files, a data folder that is
// not there, no display for a window, no sound device, outputs that cannot
// be written, hostile input scripts, recordings cut by SIGKILL, the program
// stopped by SIGTERM or SIGINT or by closing its window in each game state, a
// stop that cannot finish, and the display going away under the window. Each
// ends with a clear message and its status, or cleanly, and never with a
// crash or a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.h"
#include "state/assets.h"
#include "support/case_name.h"
#include "support/run.h"
#if KZ_HAVE_X11
#include "x11.h"
#endif

namespace {

namespace fs = std::filesystem;

// The game's 21 files, each with the progress text printed just before it
// is loaded.
const AssetInfo* const kAssets = kAssetList;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// ---- damaged asset files ------------------------------------------------------

enum class Damage { kMissing, kEmpty, kTruncated, kGarbage };
struct DamageKind {
  Damage damage;
  const char* name;
  const char* reason;  // part of the message
};
const DamageKind kDamages[] = {
    {Damage::kMissing, "missing", "No such file or directory"},
    {Damage::kEmpty, "empty", "the file is empty"},
    {Damage::kTruncated, "truncated", "truncated"},
    {Damage::kGarbage, "garbage", "not a"},
};

// A data folder of links to the build's assets, with one file spoiled.
void MakeData(const std::string& dir, int spoiled, Damage damage) {
  fs::create_directories(dir + "/gfx");
  fs::create_directories(dir + "/sfx");
  for (int i = 0; i < kAssetCount; ++i) {
    std::string source = std::string(KZ_ASSETS) + "/" + kAssets[i].path;
    std::string target = dir + "/" + kAssets[i].path;
    if (i != spoiled) {
      fs::create_symlink(source, target);
      continue;
    }
    std::string bytes = ReadFile(source);
    ASSERT_GT(bytes.size(), 100u) << source;
    switch (damage) {
      case Damage::kMissing: break;
      case Damage::kEmpty: WriteFile(target, ""); break;
      case Damage::kTruncated: WriteFile(target, bytes.substr(0, bytes.size() / 2)); break;
      case Damage::kGarbage: {
        uint32_t x = 0x9E3779B9u ^ static_cast<uint32_t>(i);
        for (char& c : bytes) {
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          c = static_cast<char>(x >> 24);
        }
        WriteFile(target, bytes);
        break;
      }
    }
  }
}

class DamagedAsset : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(DamagedAsset, EndsWithStatus1AndOneLineNamingTheFile) {
  const int file = std::get<0>(GetParam());
  const DamageKind& kind = kDamages[std::get<1>(GetParam())];
  TempDir dir;
  MakeData(dir.File("data"), file, kind.damage);
  RunResult r = RunGame({"--headless", "--data", dir.File("data"), "--frames", "3"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::string want = std::string("korvozap: cannot load ") + kAssets[file].path + ": ";
  EXPECT_EQ(r.err.rfind(want, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(kind.reason), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
  // The count stops at the file that failed.
  std::string progress;
  for (int i = 0; i <= file; ++i) progress += kAssets[i].progress;
  EXPECT_EQ(r.out, progress);
}

std::string DamageName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  std::string name = std::string(kAssets[std::get<0>(info.param)].path) + "_" + kDamages[std::get<1>(info.param)].name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedAsset,
                         ::testing::Combine(::testing::Range(0, kAssetCount), ::testing::Range(0, 4)), DamageName);

// ---- the surroundings -----------------------------------------------------------

struct Surroundings {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> set_env;
  int status;
  const char* message;  // the start of a line of standard error; ending in a newline: all of it; empty: none
  bool progress;        // whether the progress count runs
};

void PrintTo(const Surroundings& c, std::ostream* os) { *os << c.name; }

class Surrounding : public ::testing::TestWithParam<Surroundings> {};

TEST_P(Surrounding, IsReportedWithItsStatus) {
  const Surroundings& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("a-file"), "not a folder\n");
  Launch launch;
  for (const std::string& a : c.args) launch.args.push_back(a == "FILE" ? dir.File("a-file") : a);
  launch.set_env = c.set_env;
  launch.config_home = dir.File("config");
  launch.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  launch.out_path = dir.File("out");
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  EXPECT_EQ(Wait(pid, 120), c.status);
  std::string out = ReadFile(launch.out_path), err = ReadFile(launch.err_path);
  if (*c.message && std::string(c.message).back() == '\n') {
    EXPECT_EQ(err, c.message);
  } else if (*c.message) {
    EXPECT_TRUE(err.rfind(c.message, 0) == 0 || err.find(std::string("\n") + c.message) != std::string::npos) << err;
  }
  if (c.progress) {
    EXPECT_NE(out.find("100%"), std::string::npos) << out;
  } else {
    EXPECT_EQ(out, "") << "the progress count must not start";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Surrounding,
    ::testing::Values(
        Surroundings{"DataFolderMissing",
                     {"--headless", "--data", "/nonexistent/korvozap-data", "--frames", "3"},
                     {},
                     1,
                     "korvozap: cannot use the data folder /nonexistent/korvozap-data: No such file or directory",
                     false},
        Surroundings{"DataFolderIsAFile",
                     {"--headless", "--data", "FILE", "--frames", "3"},
                     {},
                     1,
                     "korvozap: cannot use the data folder ",
                     false},
        // A window build with no display: one line that says so and points
        // at --headless (SDL would fall back to a video driver that shows
        // nothing, after the window systems' own complaints).
        Surroundings{"NoDisplay",
                     {"--data", KZ_ASSETS, "--frames", "3"},
                     {},
                     1,
                     "korvozap: no display to open a window on (DISPLAY is not set); run it on a desktop, or use "
                     "--headless\n",
                     false},
        // Unless that driver is asked for by name.
        Surroundings{"InvisibleDriverAskedFor",
                     {"--data", KZ_ASSETS, "--frames", "3"},
                     {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                     0,
                     "",
                     true}),
    [](const ::testing::TestParamInfo<Surroundings>& info) { return std::string(info.param.name); });

// ---- stopping the game in each state ----------------------------------------------

std::string ReferenceWorld() {
  // The recorded first world of the reference script, long enough to reach
  // the world-clear screen.
  return ReadFile(KZ_REFERENCE_SCRIPT);
}

struct StateCase {
  const char* name;
  std::function<std::string()> script;  // the input that leads there and stays a while
  std::function<bool(const nlohmann::json&)> in_state;
};

const StateCase kStates[] = {
    {"Title", [] { return std::string("1 -\n"); }, [](const nlohmann::json& j) { return j["loop"] == "title"; }},
    {"NextWorld", [] { return std::string("1 START\n"); },
     [](const nlohmann::json& j) { return j["gamestate"] == 3 && j["pass"] > 20; }},
    {"Play", [] { return std::string("1 START\n"); },
     [](const nlohmann::json& j) { return j["gamestate"] == 1 && j["loop"] == "frame" && j["pass"] > 400; }},
    {"Pause", [] { return std::string("1 START\n300 -\n1 START\n"); },
     [](const nlohmann::json& j) { return j["loop"] == "pause" && j["pass"] > 330; }},
    {"WorldClear", ReferenceWorld, [](const nlohmann::json& j) { return j["gamestate"] == 2; }},
    {"GameOver", [] { return std::string("1 START\n"); }, [](const nlohmann::json& j) { return j["gamestate"] == 4; }},
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Passes in a recording or input script.
long long ScriptPasses(const std::string& text) {
  long long passes = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    long long count = 0;
    if (std::istringstream(line) >> count) passes += count;
  }
  return passes;
}

// How a stopped game must end.
struct Ending {
  int status = 0;
  const char* message = "";  // the start of a line of standard error; empty: none
};

// Runs the game until the trace shows the state, stops it with `stop`, and
// checks that it ended as expected in that state, with every file complete to
// its last pass and no process left.
void StopInState(const StateCase& state, const std::vector<std::string>& extra,
                 const std::vector<std::pair<std::string, std::string>>& env, const std::function<bool(pid_t)>& stop,
                 const Ending& ending = Ending{}) {
  TempDir dir;
  WriteFile(dir.File("input.txt"), state.script() + "1000000 -\n");
  ASSERT_EQ(mkfifo(dir.File("trace").c_str(), 0600), 0);
  LineReader trace(dir.File("trace"));
  Launch launch;
  launch.args = {"--data",   KZ_ASSETS,         "--input",  dir.File("input.txt"),
                 "--trace",  dir.File("trace"), "--record", dir.File("record.txt"),
                 "--frames", "2000000"};
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.set_env = env;
  launch.config_home = dir.File("config");
  launch.out_path = dir.File("out");
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);

  std::vector<nlohmann::json> lines;
  std::string line;
  bool stopped = false;
  while (trace.Next(&line, 120)) {
    lines.push_back(nlohmann::json::parse(line));
    if (!stopped && state.in_state(lines.back())) {
      // The game may be a few dozen passes ahead of its trace here.
      stopped = stop(pid);
      ASSERT_TRUE(stopped) << "could not stop the game";
    }
  }
  // Generous: a game that does not end by itself is killed and fails here.
  int status = Wait(pid, 60);
  std::string err = ReadFile(launch.err_path);
  ASSERT_TRUE(stopped) << "the state never came; standard error:\n" << err;
  EXPECT_EQ(status, ending.status) << err;
  if (*ending.message) {
    EXPECT_TRUE(err.rfind(ending.message, 0) == 0 || err.find(std::string("\n") + ending.message) != std::string::npos)
        << err;
  }
  EXPECT_TRUE(GroupGone(pid)) << "a process of the game is left";
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(state.in_state(lines.back())) << "ended in another state: " << lines.back().dump();
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i]["pass"], i + 1) << "the trace has a gap";
  std::string record = ReadFile(dir.File("record.txt"));
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back(), '\n') << "the recording was cut off";
  EXPECT_EQ(ScriptPasses(record), static_cast<long long>(lines.size())) << "the recording misses passes";
  std::string out = ReadFile(launch.out_path);
  EXPECT_EQ(out.substr(out.size() >= 6 ? out.size() - 6 : 0), "  100%");
}

const StateCase& StateNamed(const std::string& name) {
  for (const StateCase& c : kStates) {
    if (name == c.name) return c;
  }
  throw std::invalid_argument(name);
}

class StopSignal : public ::testing::TestWithParam<StateCase> {};

TEST_P(StopSignal, SigtermEndsCleanly) {
  StopInState(GetParam(), {"--headless"}, {}, [](pid_t pid) { return kill(pid, SIGTERM) == 0; });
}

INSTANTIATE_TEST_SUITE_P(EveryState, StopSignal, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---- outputs that cannot be written ----------------------------------------------

// Lines of standard error that start with text.
int LinesStartingWith(const std::string& err, const std::string& text) {
  int count = 0;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) count += line.rfind(text, 0) == 0 ? 1 : 0;
  return count;
}

struct OutputCase {
  const char* name;
  std::vector<std::string> args;  // DIR stands for the test's folder
  const char* file;               // as named in the message; DIR as above
  const char* reason;
  long long passes;  // traced before the run ended
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

std::string InDir(const std::string& text, const std::string& dir) {
  std::string out = text;
  size_t at = out.find("DIR");
  if (at != std::string::npos) out.replace(at, 3, dir);
  return out;
}

class OutputFailure : public ::testing::TestWithParam<OutputCase> {};

// A harness output that cannot be written ends the run at once: one line
// naming the file and the reason, status 1. The game runs unprivileged
// (root may write into a read-only folder).
TEST_P(OutputFailure, EndsTheRunAtOnceWithStatus1) {
  const OutputCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("a-file"), "not a folder\n");
  fs::create_directory(dir.File("read-only"));
  ASSERT_EQ(chmod(dir.File("read-only").c_str(), 0555), 0);
  Launch launch;
  launch.args = {"--headless", "--data", KZ_ASSETS, "--frames", "50"};
  launch.unprivileged = true;
  launch.err_path = dir.File("err.txt");
  bool traced = false;
  for (const std::string& a : c.args) {
    launch.args.push_back(InDir(a, dir.path()));
    traced = traced || a == "--trace";
  }
  if (!traced) launch.args.insert(launch.args.end(), {"--trace", dir.File("trace.jsonl")});
  EXPECT_EQ(Wait(Start(launch), 120), 1);
  const std::string message = "korvozap: cannot write " + InDir(c.file, dir.path()) + ": " + c.reason + "\n";
  EXPECT_EQ(ReadText(dir.File("err.txt")), message);
  if (!traced) {
    EXPECT_EQ(ReadTrace(dir.File("trace.jsonl")).size(), static_cast<size_t>(c.passes));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputFailure,
    ::testing::Values(
        OutputCase{"TraceIntoAFullDevice", {"--trace", "/dev/full"}, "/dev/full", "No space left on device", 0},
        OutputCase{"TraceIntoAMissingFolder",
                   {"--trace", "DIR/missing/trace.jsonl"},
                   "DIR/missing/trace.jsonl",
                   "No such file or directory",
                   0},
        OutputCase{"RecordIntoAFullDevice", {"--record", "/dev/full"}, "/dev/full", "No space left on device", 0},
        OutputCase{
            "RecordThroughAFile", {"--record", "DIR/a-file/rec.txt"}, "DIR/a-file/rec.txt", "Not a directory", 0},
        OutputCase{
            "ScreenshotIntoAFullDevice", {"--screenshot", "3:/dev/full"}, "/dev/full", "No space left on device", 2},
        OutputCase{"ScreenshotIntoAMissingFolder",
                   {"--screenshot", "3:DIR/missing/shot.bmp"},
                   "DIR/missing/shot.bmp",
                   "No such file or directory",
                   2},
        OutputCase{"ScreenshotThroughAFile",
                   {"--screenshot", "3:DIR/a-file/shot.bmp"},
                   "DIR/a-file/shot.bmp",
                   "Not a directory",
                   2},
        OutputCase{"ScreenshotIntoAReadOnlyFolder",
                   {"--screenshot", "3:DIR/read-only/shot.bmp"},
                   "DIR/read-only/shot.bmp",
                   "Permission denied",
                   2}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// An input script in which the buttons change on every pass, so that the
// recording grows by a line a pass.
std::string Alternating(int passes) {
  std::string text = "10 -\n1 START\n";
  for (int i = 0; i < passes / 2; ++i) text += "1 LEFT\n1 RIGHT+X\n";
  return text;
}

// The passes a --timedemo run reports having played.
long long TimedemoPasses(const std::string& err) {
  size_t at = err.find("timedemo: ");
  return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + 10);
}

// The disk fills up (the file size limit stands in for it) while a game is
// recorded. Returns the standard error, the status and the recording.
struct FullDiskRun {
  int status;
  std::string err, recording;
};
FullDiskRun RecordUntilTheDiskIsFull(const std::vector<std::string>& extra,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
  TempDir dir;
  WriteFile(dir.File("input.txt"), Alternating(2000));
  Launch launch;
  launch.args = {"--data",     KZ_ASSETS,  "--input", dir.File("input.txt"), "--record", dir.File("rec.txt"),
                 "--timedemo", "--frames", "900"};
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.set_env = env;
  launch.config_home = dir.File("config");
  launch.out_path = dir.File("out");
  launch.err_path = dir.File("err");
  launch.file_size_limit = 3000;  // about 400 passes of this recording
  pid_t pid = Start(launch);
  FullDiskRun run;
  run.status = Wait(pid, 120);
  run.err = ReadFile(launch.err_path);
  run.recording = ReadFile(dir.File("rec.txt"));
  EXPECT_TRUE(GroupGone(pid)) << "a process of the game is left";
  EXPECT_EQ(LinesStartingWith(run.err, "korvozap: cannot write " + dir.File("rec.txt") + ": File too large"), 1)
      << run.err;
  return run;
}

// What is left of a recording cut short is whole lines; returns its passes.
long long WholeRecordingPasses(const std::string& recording) {
  EXPECT_FALSE(recording.empty());
  if (recording.empty()) return 0;
  EXPECT_EQ(recording.back(), '\n') << "the recording ends in the middle of a line";
  return ScriptPasses(recording);
}

TEST(RecordingFails, AHeadlessRunEndsAtOnceWithStatus1) {
  FullDiskRun run = RecordUntilTheDiskIsFull({"--headless"}, {});
  EXPECT_EQ(run.status, 1) << run.err;
  long long recorded = WholeRecordingPasses(run.recording);
  EXPECT_GT(recorded, 100);
  EXPECT_LT(recorded, 900);
  EXPECT_EQ(TimedemoPasses(run.err), recorded) << "the run went on after the recording failed:\n" << run.err;
}

// ---- hostile input scripts ---------------------------------------------------------

// Feeds a named pipe from `yes LINE` until its reader goes away.
class EndlessWriter {
 public:
  EndlessWriter(const std::string& fifo, const std::string& line) {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      execlp("yes", "yes", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~EndlessWriter() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

struct HostileCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // returns the script's path
  const char* message;                              // after "PATH:LINE: "
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Refused promptly, before anything is loaded, with one short line naming
// the file, the line and what is wrong, and status 2.
TEST_P(HostileInput, IsRefusedPromptlyWithAShortMessage) {
  const HostileCase& c = GetParam();
  TempDir dir;
  std::string path = c.make(dir);
  std::unique_ptr<EndlessWriter> writer;
  if (path == dir.File("endless")) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    writer = std::make_unique<EndlessWriter>(path, "1 -");
  }
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", path, "--frames", "5"}, "", 60);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "") << "nothing may be loaded";
  EXPECT_EQ(r.err.rfind("korvozap: " + path + ":", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
  EXPECT_LE(r.err.size(), path.size() + 170) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileInput,
    ::testing::Values(HostileCase{"ALineOf3MB",
                                  [](const TempDir& d) {
                                    WriteFile(d.File("in.txt"),
                                              "10 -\n1 START+" + std::string(3 << 20, 'X') + "\n5 -\n");
                                    return d.File("in.txt");
                                  },
                                  ":2: the line is longer than 4096 bytes: '1 START+XXXX"},
                      HostileCase{"Zeros", [](const TempDir&) { return std::string("/dev/zero"); },
                                  ":1: the line is longer than 4096 bytes: '\\x00\\x00"},
                      HostileCase{"RandomBytes", [](const TempDir&) { return std::string("/dev/urandom"); }, ": "},
                      // A real recording, over and over: every line is good, there are
                      // only too many of them.
                      HostileCase{"LargerThanTheLimit",
                                  [](const TempDir& d) {
                                    std::string one = ReadFile(KZ_REFERENCE_SCRIPT), text;
                                    while (text.size() <= (16u << 20)) text += one;
                                    WriteFile(d.File("in.txt"), text);
                                    return d.File("in.txt");
                                  },
                                  ": the script goes on past 16 MiB, more than an input script may hold"},
                      HostileCase{"AnEndlessStream", [](const TempDir& d) { return d.File("endless"); },
                                  ": the script goes on past 16 MiB, more than an input script may hold"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// ---- recordings cut short ------------------------------------------------------------

class KilledRecording : public ::testing::TestWithParam<int> {};

// SIGKILL while a game is recorded: the recording holds whole lines, every
// pass up to the kill (the trace may be one pass ahead of it) and the checks
// of those passes; it replays them, checks included, to the same trace.
TEST_P(KilledRecording, ReplaysEveryPassItHolds) {
  const int kill_after = GetParam();  // the pass the trace shows when the game is killed
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("trace").c_str(), 0600), 0);
  LineReader trace(dir.File("trace"));
  Launch launch;
  launch.args = {"--headless", "--data",          KZ_ASSETS,  "--input",          KZ_REFERENCE_SCRIPT,
                 "--trace",    dir.File("trace"), "--record", dir.File("rec.txt")};
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  std::vector<std::string> lines;
  std::string line;
  bool killed = false;
  while (trace.Next(&line, 120)) {
    lines.push_back(line);
    if (!killed && static_cast<int>(lines.size()) == kill_after) killed = kill(pid, SIGKILL) == 0;
  }
  EXPECT_EQ(Wait(pid, 60), 128 + SIGKILL);
  ASSERT_TRUE(killed) << ReadFile(launch.err_path);

  const std::string recording = ReadFile(dir.File("rec.txt"));
  const long long passes = WholeRecordingPasses(recording);
  const long long traced = static_cast<long long>(lines.size());
  EXPECT_TRUE(passes == traced || passes == traced - 1) << passes << " passes recorded, " << traced << " traced";
  ASSERT_GE(passes, 1);
  long long checks = 0;
  std::istringstream in(recording);
  while (std::getline(in, line)) checks += line.rfind("# check ", 0) == 0 ? 1 : 0;
  EXPECT_TRUE(checks == passes / 60 || (passes % 60 == 0 && checks == passes / 60 - 1)) << checks << " checks";

  RunResult again = RunGame({"--headless", "--data", KZ_ASSETS, "--input", dir.File("rec.txt"), "--trace",
                             dir.File("again.jsonl"), "--frames", std::to_string(passes)});
  ASSERT_EQ(again.status, 0) << again.err;
  std::vector<nlohmann::json> replayed = ReadTrace(dir.File("again.jsonl"));
  ASSERT_EQ(static_cast<long long>(replayed.size()), passes);
  for (size_t i = 0; i < replayed.size(); ++i) {
    ASSERT_EQ(replayed[i], nlohmann::json::parse(lines[i])) << "pass " << i + 1;
  }
}

// Early on, around a check, in play and late in the reference game.
INSTANTIATE_TEST_SUITE_P(SeveralMoments, KilledRecording, ::testing::Values(2, 59, 61, 700, 2400),
                         [](const auto& info) { return "AfterPass" + CaseNumber(info.param); });

TEST(StopSignals, SigintEndsCleanlyToo) {
  StopInState(StateNamed("Play"), {"--headless"}, {}, [](pid_t pid) { return kill(pid, SIGINT) == 0; });
}

// A stop asked while the game cannot get on: here start-up is stuck reading
// an input script from a pipe whose writer never writes. The clean stop never
// comes, so the watchdog ends the process as the signal would have.
TEST(StopSignals, StuckStartUpEndsWhenTheCleanStopCannotCome) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("input").c_str(), 0600), 0);
  Launch launch;
  launch.args = {"--headless", "--data", KZ_ASSETS, "--input", dir.File("input"), "--frames", "3"};
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  // The writing end opens once the game has opened the reading end.
  int writer = -1;
  for (int attempt = 0; attempt < 3000 && writer < 0; ++attempt) {
    writer = open(dir.File("input").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) usleep(10000);
  }
  ASSERT_GE(writer, 0) << "the game never opened its input";
  usleep(100000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = Wait(pid, 30);
  close(writer);
  std::string err = ReadFile(launch.err_path);
  EXPECT_EQ(status, 128 + SIGTERM) << err;
  EXPECT_NE(err.find("korvozap: the clean stop did not finish in time; ending at once"), std::string::npos) << err;
  EXPECT_TRUE(GroupGone(pid)) << "a process of the game is left";
}

#if KZ_HAVE_X11

// One X server for all the window tests of this process, stopped when the
// process ends.
VirtualDisplay* Display() {
  static VirtualDisplay display;
  return &display;
}

bool XvfbInstalled() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

class WindowClosed : public ::testing::TestWithParam<StateCase> {};

TEST_P(WindowClosed, EndsCleanly) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  ASSERT_TRUE(Display()->Ok()) << "Xvfb did not start";
  const std::string name = Display()->Name();
  // --timedemo: the window runs unpaced, so that the later states come soon.
  StopInState(GetParam(), {"--timedemo"}, {{"DISPLAY", name}, {"SDL_AUDIODRIVER", "dummy"}}, [name](pid_t pid) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (CloseWindowOf(name, pid)) return true;
      usleep(20000);
    }
    return false;
  });
}

INSTANTIATE_TEST_SUITE_P(EveryState, WindowClosed, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// A long recording is read ahead before a window shows it: meanwhile the
// window says so, and closing it ends the game at once (status 0), before
// any pass is shown.
TEST(ReplayReading, TheWindowSaysSoAndClosesAtOnce) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  ASSERT_TRUE(Display()->Ok()) << "Xvfb did not start";
  TempDir dir;
  WriteFile(dir.File("day.txt"), "5184000 -\n");  // the longest the player takes: about a minute's reading
  Launch launch;
  launch.args = {"--data", KZ_ASSETS, "--replay", dir.File("day.txt"), "--trace", dir.File("trace.jsonl")};
  launch.set_env = {{"DISPLAY", Display()->Name()}, {"SDL_AUDIODRIVER", "dummy"}};
  launch.config_home = dir.File("config");
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  std::string title;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ended = false;  // the game ended before it showed that it reads
  while (title.find("reading the recording") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
         !(ended = waitpid(pid, nullptr, WNOHANG) == pid)) {
    usleep(10000);
    title = WindowTitleOf(Display()->Name(), pid);
  }
  if (title.find("reading the recording") == std::string::npos) {
    if (!ended) Wait(pid, 0);  // ends it
    FAIL() << "the title: " << title << "\n" << ReadFile(launch.err_path);
  }
  bool closed = false;
  for (int attempt = 0; attempt < 200 && !closed; ++attempt) {
    closed = CloseWindowOf(Display()->Name(), pid);
    if (!closed) usleep(20000);
  }
  ASSERT_TRUE(closed) << "the game has no window";
  EXPECT_EQ(Wait(pid, 180), 0) << ReadFile(launch.err_path);
  EXPECT_EQ(ReadFile(dir.File("trace.jsonl")), "") << "a pass was shown: the window did not close while reading";
  EXPECT_TRUE(GroupGone(pid)) << "a process of the game is left";
}

// A recording that fails during play in a window: one message, play goes on
// to its end, and the status says the recording was lost.
TEST(RecordingFails, AWindowPlaysOnAndEndsWithStatus1) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  ASSERT_TRUE(Display()->Ok()) << "Xvfb did not start";
  FullDiskRun run = RecordUntilTheDiskIsFull({}, {{"DISPLAY", Display()->Name()}, {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(run.status, 1) << run.err;
  long long recorded = WholeRecordingPasses(run.recording);
  EXPECT_GT(recorded, 100);
  EXPECT_LT(recorded, 900);
  EXPECT_EQ(TimedemoPasses(run.err), 900) << "play stopped with the recording:\n" << run.err;
}

// The X server goes away under the window (a logout, a crashed server): the
// game ends by itself with status 1 and the message, its files complete to
// the last pass, no process left. Each case has an X server of its own.
struct DisplayLossCase {
  const char* state;
  int server_signal;  // SIGTERM: the server shuts down; SIGKILL: it crashes
};

void PrintTo(const DisplayLossCase& c, std::ostream* os) { *os << c.state; }

class DisplayLost : public ::testing::TestWithParam<DisplayLossCase> {};

TEST_P(DisplayLost, EndsByItselfWithStatus1) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  VirtualDisplay display;
  ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
  int server_signal = GetParam().server_signal;
  StopInState(
      StateNamed(GetParam().state), {"--timedemo"}, {{"DISPLAY", display.Name()}, {"SDL_AUDIODRIVER", "dummy"}},
      [&display, server_signal](pid_t) { return display.Kill(server_signal); },
      Ending{1, "korvozap: lost the display: the connection to the X server "});
}

INSTANTIATE_TEST_SUITE_P(States, DisplayLost,
                         ::testing::Values(DisplayLossCase{"Title", SIGTERM}, DisplayLossCase{"Play", SIGKILL},
                                           DisplayLossCase{"Pause", SIGTERM}),
                         [](const ::testing::TestParamInfo<DisplayLossCase>& info) {
                           return std::string(info.param.state);
                         });

// A shutdown that cannot finish: the sound driver writes into a pipe nobody
// reads, so closing the sound device waits for its thread forever. A stop
// signal then ends the process through the watchdog; a second signal ends
// it at once, as that signal would (before the watchdog could speak).
struct StuckShutdownCase {
  const char* name;
  std::vector<int> signals;
  int status;
  bool watchdog;  // the watchdog's message
};

void PrintTo(const StuckShutdownCase& c, std::ostream* os) { *os << c.name; }

class StuckShutdown : public ::testing::TestWithParam<StuckShutdownCase> {};

TEST_P(StuckShutdown, EndsAnyway) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  ASSERT_TRUE(Display()->Ok()) << "Xvfb did not start";
  const StuckShutdownCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("audio").c_str(), 0600), 0);
  int reader = open(dir.File("audio").c_str(), O_RDONLY | O_NONBLOCK);  // open, never read
  ASSERT_GE(reader, 0);
  Launch launch;
  launch.args = {"--data", KZ_ASSETS, "--frames", "90", "--trace", dir.File("trace")};
  launch.set_env = {{"DISPLAY", Display()->Name()},
                    {"SDL_AUDIODRIVER", "disk"},
                    {"SDL_DISKAUDIOFILE", dir.File("audio")},
                    {"SDL_DISKAUDIODELAY", "0"}};
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  // The trace is closed first thing in the shutdown.
  auto complete = [&] {
    std::string text = ReadFile(dir.File("trace"));
    return std::count(text.begin(), text.end(), '\n') == 90;
  };
  for (int attempt = 0; attempt < 6000 && !complete(); ++attempt) usleep(10000);
  ASSERT_TRUE(complete()) << ReadFile(launch.err_path);
  usleep(500000);
  ASSERT_FALSE(GroupGone(pid)) << "the shutdown did not get stuck: " << ReadFile(launch.err_path);
  for (int signal_number : c.signals) {
    kill(pid, signal_number);
    usleep(100000);
  }
  int status = Wait(pid, 30);
  close(reader);
  std::string err = ReadFile(launch.err_path);
  EXPECT_EQ(status, c.status) << err;
  EXPECT_EQ(err.find("the clean stop did not finish in time") != std::string::npos, c.watchdog) << err;
  EXPECT_TRUE(GroupGone(pid)) << "a process of the game is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckShutdown,
                         ::testing::Values(StuckShutdownCase{"OneSignal", {SIGTERM}, 128 + SIGTERM, true},
                                           StuckShutdownCase{"SecondSignal", {SIGTERM, SIGINT}, 128 + SIGINT, false}),
                         [](const ::testing::TestParamInfo<StuckShutdownCase>& info) {
                           return std::string(info.param.name);
                         });

// Without a sound device the game plays silently after one warning, and
// still makes the same requests of the mixer.
TEST(NoSoundDevice, PlaysSilentlyAfterOneWarning) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh test installs it)";
  ASSERT_TRUE(Display()->Ok()) << "Xvfb did not start";
  TempDir dir;
  WriteFile(dir.File("input.txt"), "30 -\n1 START\n400 -\n");
  Launch launch;
  launch.args = {"--data", KZ_ASSETS, "--input", dir.File("input.txt"), "--timedemo", "--trace", dir.File("trace")};
  // The disk driver cannot write into a folder that does not exist.
  launch.set_env = {{"DISPLAY", Display()->Name()},
                    {"SDL_AUDIODRIVER", "disk"},
                    {"SDL_DISKAUDIOFILE", "/nonexistent/korvozap/audio.raw"}};
  launch.config_home = dir.File("config");
  launch.out_path = dir.File("out");
  launch.err_path = dir.File("err");
  pid_t pid = Start(launch);
  EXPECT_EQ(Wait(pid, 120), 0);
  std::string err = ReadFile(launch.err_path);
  const std::string warning = "korvozap: no sound device, playing silently: ";
  size_t at = err.find(warning);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(warning, at + 1), std::string::npos) << "warned more than once:\n" << err;
  std::vector<nlohmann::json> trace = ReadTrace(dir.File("trace"));
  ASSERT_EQ(trace.size(), 431u);
  EXPECT_EQ(trace[0]["audio"], nlohmann::json::array({"music_menu:-1"}));
  bool ingame = false;
  for (const nlohmann::json& j : trace) {
    for (const auto& request : j["audio"]) ingame = ingame || request == "music_ingame:-1";
  }
  EXPECT_TRUE(ingame) << "the play music was never asked for";
}

#endif  // KZ_HAVE_X11

}  // namespace
