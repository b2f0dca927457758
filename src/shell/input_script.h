// Input scripts: the buttons of every pass as text, one run of passes per
// line ("COUNT BUTTONS"), read for replays and tests and written by recordings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct InputRun {
  long long count;  // passes, at least 1
  uint32_t mask;    // bit n = button n held
};

// A fingerprint of the game state after a pass, written by recordings as a
// "# check PASS HEX" comment.
struct InputCheck {
  long long pass;
  uint64_t checksum;
};

struct InputScript {
  std::vector<InputRun> runs;
  long long total_passes = 0;
  std::vector<InputCheck> checks;  // in order of pass
  std::string recorded_by;         // from a "# recorded by ..." comment; empty if none
};

// Parses a script. On a malformed line returns false with "NAME:LINE: reason"
// in *error. Comments are free text, except that a comment of the exact form
// "# check PASS HEX" is kept as a check and "# recorded by WHAT" names the
// build that made the recording.
bool ParseInputScript(const std::string& text, const std::string& name, InputScript* out, std::string* error);
// Reads and parses a file; errors are reported the same way.
bool LoadInputScript(const char* path, InputScript* out, std::string* error);
// "-" or names joined by '+', e.g. "LEFT+X".
std::string FormatButtons(uint32_t mask);
// The same into a caller's buffer, for use while the game runs.
void FormatButtonsTo(uint32_t mask, char* buf, size_t size);
// The button mask named by one word ("UP", "14", ...); false if unknown.
bool ParseButtonName(const std::string& word, uint32_t* bit);

// Steps through a script pass by pass without allocating.
class InputPlayer {
 public:
  explicit InputPlayer(const InputScript* script) : script_(script) {}
  // The buttons of the next pass; none once the script has run out.
  uint32_t Next();

 private:
  const InputScript* script_;
  size_t run_ = 0;
  long long used_ = 0;
};

// Writes the buttons of each pass, run-length encoded, as it goes.
class InputRecorder {
 public:
  bool Open(const char* path, std::string* error);
  void Add(uint32_t mask);
  void Comment(const char* text);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void WriteRun();
  std::FILE* file_ = nullptr;
  uint32_t mask_ = 0;
  long long count_ = 0;
};
