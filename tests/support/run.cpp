/*
 * Starts the game as a child process, waits for it with a time limit and collects its exit status,
 * output and trace. PlayScenario writes the script into a temporary folder, calls RunGame there
 * and parses the trace before the folder goes. Test failures are recorded without stopping the
 * test, whereas a failed fork or folder creation throws.
 */
#include "support/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

TempDir::TempDir() {
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char pattern[] = "/tmp/korvozap-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) {
    // nothing more to do: a leftover folder under /tmp is harmless
  }
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

RunResult RunGame(const std::vector<std::string>& args, const std::string& cwd, int timeout_seconds) {
  // Holds the child's output and is removed on return, after both files have been read into the
  // result. Files rather than pipes mean the child cannot block on a full pipe while the parent
  // only polls.
  TempDir io;
  std::string out_path = io.File("stdout"), err_path = io.File("stderr");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KZ_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KZ_BINARY, argv.data());
    // Reached only if execv fails. _exit leaves the test program's exit handlers and copied stdio
    // buffers alone, which exit would run and flush a second time in the child.
    _exit(127);
  }
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (true) {
    // WNOHANG returns at once while the child still runs, so the deadline can be tested between
    // short sleeps.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child is still reaped, which leaves no zombie and fills in wstatus: SIGKILL is
      // 9, so the result reports 128 + 9 = 137.
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "the game did not end within " << timeout_seconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = ReadText(out_path);
  r.err = ReadText(err_path);
  return r;
}

std::vector<nlohmann::json> ReadTrace(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    // A line that is not valid JSON makes parse throw; a file that cannot be opened simply gives
    // an empty trace.
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

ScenarioResult PlayScenario(const Scenario& scenario) {
  TempDir dir;
  WriteText(dir.File("input.txt"), scenario.script);
  std::vector<std::string> args = {"--headless",
                                   "--data",
                                   KZ_ASSETS,
                                   "--input",
                                   dir.File("input.txt"),
                                   "--trace",
                                   dir.File("trace.jsonl"),
                                   "--frames",
                                   std::to_string(scenario.frames)};
  args.insert(args.end(), scenario.extra.begin(), scenario.extra.end());
  ScenarioResult result;
  // The folder is also the working directory, so files the game writes under relative names vanish
  // with it.
  result.run = RunGame(args, dir.path());
  result.trace = ReadTrace(dir.File("trace.jsonl"));
  return result;
}

const nlohmann::json& Pass(const std::vector<nlohmann::json>& trace, long long n) {
  // Static because a reference is returned: after a recorded failure the test carries on with this
  // empty object.
  static const nlohmann::json empty = nlohmann::json::object();
  if (n < 1 || static_cast<size_t>(n) > trace.size()) {
    ADD_FAILURE() << "the trace has no pass " << n << " (it has " << trace.size() << ")";
    return empty;
  }
  return trace[static_cast<size_t>(n - 1)];
}
