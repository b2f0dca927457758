// Running the game's binary from a test and reading what it leaves behind.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the binary with these arguments (not counting argv[0]) in the given
// working directory (empty: the test's own), with a time limit.
RunResult RunGame(const std::vector<std::string>& args, const std::string& cwd = "", int timeout_seconds = 300);

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
std::vector<nlohmann::json> ReadTrace(const std::string& path);

// Plays an input script headless for a number of passes and returns the
// trace, one object per presented pass (index 0 is pass 1).
struct Scenario {
  std::string script;              // the input script's text
  long long frames = 100;          // passes to run
  std::vector<std::string> extra;  // more options
};
struct ScenarioResult {
  RunResult run;
  std::vector<nlohmann::json> trace;
};
ScenarioResult PlayScenario(const Scenario& scenario);

// The trace line of pass n (1-based) from a trace; fails the test when absent.
const nlohmann::json& Pass(const std::vector<nlohmann::json>& trace, long long n);
