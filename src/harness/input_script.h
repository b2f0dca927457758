// Input scripts: the buttons of every pass as text, one run of passes per
// line ("COUNT BUTTONS"), read for replays and tests and written by recordings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/error.h"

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

// The first line of every recording the recorder writes; the next is
// "# recorded by korvozap VERSION build ID".
constexpr char kRecordingHeader[] = "# Korvo Zap input recording: COUNT BUTTONS per line";

// The most bytes a line of a script may hold, its newline not counted.
constexpr size_t kMaxScriptLine = 4096;
// The largest script read: far more than any real recording (a 30-minute
// game whose buttons change on every pass records about 1 MB), and small
// enough that even the densest script (a 4-byte line per pass) is read in
// about 80 MB.
constexpr long long kMaxScriptBytes = 16LL << 20;
// The most characters of a script's text that an error message quotes.
constexpr size_t kMaxQuoted = 60;

// Text from a script as an error message quotes it: in single quotes, bytes
// other than printable ASCII written as \xNN (a tab as \t), and cut after
// kMaxQuoted characters with "…" in place of the rest.
std::string QuoteScriptText(const char* text, size_t size);

// Reads a script piece by piece as it arrives, so that a file or a pipe is
// never held whole and its first bad line is reported at once. A malformed
// line, a line longer than kMaxScriptLine or a script larger than
// kMaxScriptBytes stops it with "NAME:LINE: reason". Comments are free text,
// except that a comment of the exact form "# check PASS HEX" is kept as a
// check and "# recorded by WHAT" names the build that made the recording.
class InputScriptReader {
 public:
  // Empties *out and fills it as the script comes.
  InputScriptReader(const std::string& name, InputScript* out);
  // The next bytes of the script, cut anywhere. False at the first error,
  // with the message in error; nothing more may be fed after that.
  bool Feed(const char* data, size_t size, Error* error);
  // The end of the script: a last line without a newline is read too, and
  // the checks are put in order of pass.
  bool Finish(Error* error);

 private:
  bool ReadLine(Error* error);
  bool Refuse(const std::string& reason, Error* error) const;

  std::string name_;
  InputScript* out_;
  char line_[kMaxScriptLine];
  size_t line_size_ = 0;
  long long line_no_ = 0;  // lines read so far
  long long bytes_ = 0;    // bytes fed so far
};

// Parses a whole script held in memory, as InputScriptReader does.
bool ParseInputScript(const std::string& text, const std::string& name, InputScript* out, Error* error);
// Reads and parses a file as a stream; errors are reported the same way, and
// a file that cannot be read as "PATH: reason".
bool LoadInputScript(const char* path, InputScript* out, Error* error);
// "-" or names joined by '+', e.g. "LEFT+X".
std::string FormatButtons(uint32_t mask);
// The same into a caller's buffer, for use while the game runs.
void FormatButtonsTo(uint32_t mask, char* buf, size_t size);
// The button mask named by one word ("UP", "14", ...); false if unknown.
bool ParseButtonName(const std::string& word, uint32_t* bit);

// Steps through a script pass by pass without allocating.
class InputPlayer {
 public:
  explicit InputPlayer(const InputScript* script = nullptr) : script_(script) {}
  // The buttons of the next pass; none once the script has run out.
  uint32_t Next();

 private:
  const InputScript* script_;
  size_t run_ = 0;
  long long used_ = 0;
};

// Writes the buttons of each pass, run-length encoded, as it goes, so that
// the file is a whole script at every moment: each pass either writes the
// line of its run again in place, its count one higher (that line is always
// the file's last), or starts a new line, and each comment is written whole
// in one go. A recording cut short by a crash replays every pass it holds.
// An output that cannot seek (a pipe) gets each run's line when the run
// ends instead, so there a crash loses the run under way.
//
// When a write fails the recorder takes back what it had begun (the file is
// left as it was before that pass, as far as the system allows) and closes;
// the reason is then in Reason(). Nothing is allocated after Open.
class InputRecorder {
 public:
  // Creates or empties the file and writes its first line.
  // fresh: the file must not exist yet (O_EXCL: EEXIST in Reason()), so that
  // two runs never write one file.
  bool Open(const char* path, bool fresh = false);
  // One more pass with these buttons; true when not recording.
  bool Add(uint32_t mask);
  // A comment line ("# " and the text); true when not recording.
  bool Comment(const char* text);
  // The check of the game state after a pass ("# check PASS HEX"); true when
  // not recording.
  bool Check(long long pass, uint64_t checksum);
  // Writes what is left, syncs the file to disk and closes it; true when not
  // recording.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The system's words for the failure that closed the recorder.
  const char* Reason() const;

 private:
  bool EndRun();
  bool Put(const char* text, size_t size, long long at);
  bool Fail();

  int fd_ = -1;
  bool seekable_ = false;
  long long end_ = 0;      // the length of the file
  long long line_at_ = 0;  // where the line of the run under way starts
  char line_[64];          // that line as the file holds it (seekable files)
  size_t line_size_ = 0;
  uint32_t mask_ = 0;
  long long count_ = 0;  // passes of the run under way; 0: none
  int error_ = 0;
};
