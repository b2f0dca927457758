/*
 * Reads, replays and writes input scripts, text in which a line such as "60 LEFT+X" holds buttons
 * for a number of passes. The reader takes bytes in pieces of any size, gathers them into lines,
 * and fills an InputScript with runs and with the checks and build name found in comments.
 * InputPlayer hands those runs back one pass at a time. InputRecorder does the reverse: in a
 * regular file it rewrites the line of the run under way at each pass, while a stream gets that
 * line once the run ends. After a failed write the recorder is closed and further calls do
 * nothing.
 */
#include "harness/input_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "draw/file_output.h"
#include "draw/input.h"

namespace {

struct ButtonName {
  const char* name;
  int number;
};
// Names stand in capitals because ParseButtonName raises the word before comparing.
// FormatButtonsTo writes them in this order, whatever the order of their bits.
constexpr ButtonName kButtonNames[] = {
    {"UP", kButtonUp},       {"LEFT", kButtonLeft},     {"DOWN", kButtonDown}, {"RIGHT", kButtonRight},
    {"START", kButtonStart}, {"SELECT", kButtonSelect}, {"X", kButtonX},
};

constexpr long long kMaxCount = 1000000000000LL;  // far more passes than any run

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Refuses the empty word, signs and spaces, so std::stoll cannot throw for want of a number;
// callers bound the length themselves against overflow.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A "0x" prefix is refused here, though std::stoull in base 16 would take it.
bool AllHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// White space between the words of a line, as the C locale has it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next word of [*at, end) into *word; false when only white space is left.
bool NextWord(const char** at, const char* end, std::string* word) {
  const char* p = *at;
  while (p < end && IsSpace(*p)) ++p;
  // *word keeps its old value here, so callers must look at the result first.
  if (p == end) {
    *at = p;
    return false;
  }
  const char* start = p;
  while (p < end && !IsSpace(*p)) ++p;
  word->assign(start, static_cast<size_t>(p - start));
  *at = p;
  return true;
}

std::string Quote(const std::string& text) { return QuoteScriptText(text.data(), text.size()); }

// The comments a recording writes for itself; any other comment is left alone.
void ReadComment(const char* begin, const char* end, InputScript* out) {
  std::string first;
  const char* at = begin;
  if (!NextWord(&at, end, &first) || (first != "check" && first != "recorded")) return;
  if (first == "check") {
    std::string pass, sum, extra;
    // A check with a word too few or too many is passed over like any other comment, not reported
    // as an error.
    if (!NextWord(&at, end, &pass) || !NextWord(&at, end, &sum) || NextWord(&at, end, &extra)) return;
    // Thirteen decimal digits fit a long long and sixteen hex digits fit 64 bits, so neither
    // conversion below can throw.
    if (!AllDigits(pass) || pass.size() > 13 || !AllHex(sum) || sum.size() > 16) return;
    out->checks.push_back(InputCheck{std::stoll(pass), std::stoull(sum, nullptr, 16)});
  } else {
    std::string by;
    if (!NextWord(&at, end, &by) || by != "by") return;
    std::string rest(at, static_cast<size_t>(end - at));
    size_t start = rest.find_first_not_of(" \t\r");
    size_t last = rest.find_last_not_of(" \t\r");
    // A name of nothing but blanks leaves recorded_by as it was; of several such comments the last
    // one counts.
    if (start != std::string::npos) out->recorded_by = rest.substr(start, last - start + 1);
  }
}

// "1234 LEFT+X\n" into text; returns its length.
size_t FormatRun(long long count, uint32_t mask, char* text, size_t size) {
  char buttons[64];
  FormatButtonsTo(mask, buttons, sizeof buttons);
  int n = std::snprintf(text, size, "%lld %s\n", count, buttons);
  // snprintf returns the length it wanted, not what it stored, so the result is held to the
  // characters really in the buffer.
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

}  // namespace

// Makes text from a script fit for a one-line message: bytes outside printable ASCII become
// escapes, so byte 7 shows as \x07. The limit counts characters shown, four for that escape, and a
// piece that would pass it is left out whole, with an ellipsis in its place.
std::string QuoteScriptText(const char* text, size_t size) {
  std::string out = "'";
  size_t shown = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char piece[8];
    if (c >= 0x20 && c < 0x7F) {
      piece[0] = static_cast<char>(c);
      piece[1] = '\0';
    } else if (c == '\t') {
      std::snprintf(piece, sizeof piece, "\\t");
    } else {
      std::snprintf(piece, sizeof piece, "\\x%02X", c);
    }
    size_t length = std::strlen(piece);
    if (shown + length > kMaxQuoted) {
      out += "\xE2\x80\xA6";  // "…"
      break;
    }
    out += piece;
    shown += length;
  }
  out += "'";
  return out;
}

// Takes a name in any case or the button's number in plain decimal. *bit is set only on a match.
bool ParseButtonName(const std::string& word, uint32_t* bit) {
  std::string u = Upper(word);
  for (const ButtonName& b : kButtonNames) {
    if (u == b.name || u == std::to_string(b.number)) {
      *bit = 1u << b.number;
      return true;
    }
  }
  return false;
}

// Empties *out at once, so a script refused later leaves the runs read before the bad line, not
// the former contents. The reader keeps the pointer: *out must outlive it.
InputScriptReader::InputScriptReader(const std::string& name, InputScript* out) : name_(name), out_(out) {
  out->runs.clear();
  out->total_passes = 0;
  out->checks.clear();
  out->recorded_by.clear();
}

bool InputScriptReader::Refuse(const std::string& reason, Error* error) const {
  return ::Fail(error, "%s:%lld: %s", name_.c_str(), line_no_, reason.c_str());
}

// A line may be split between calls: "4 LE" stays in line_ until a later call brings "FT\n", and
// then "4 LEFT" is read. The last line may lack its newline, so Finish must follow the last call.
bool InputScriptReader::Feed(const char* data, size_t size, Error* error) {
  // Bytes past the limit are refused, once the lines before them are read.
  bool too_large = static_cast<long long>(size) > kMaxScriptBytes - bytes_;
  if (too_large) size = static_cast<size_t>(kMaxScriptBytes - bytes_);
  bytes_ += static_cast<long long>(size);
  while (size > 0) {
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    size_t take = newline ? static_cast<size_t>(newline - data) : size;
    size_t room = kMaxScriptLine - line_size_;
    std::memcpy(line_ + line_size_, data, std::min(take, room));
    if (take > room) {
      // ReadLine, which counts the lines, is not reached for this one, so it is counted here to
      // give the message the right number.
      ++line_no_;
      return Refuse("the line is longer than " + std::to_string(kMaxScriptLine) +
                        " bytes: " + QuoteScriptText(line_, kMaxScriptLine),
                    error);
    }
    line_size_ += take;
    if (!newline) break;
    if (!ReadLine(error)) return false;
    data = newline + 1;
    size -= take + 1;
  }
  if (too_large) {
    ++line_no_;
    return Refuse(
        "the script goes on past " + std::to_string(kMaxScriptBytes >> 20) + " MiB, more than an input script may hold",
        error);
  }
  return true;
}

bool InputScriptReader::Finish(Error* error) {
  if (line_size_ > 0 && !ReadLine(error)) return false;
  // Replay checking in harness.cpp walks the checks forwards only, so they must ascend by pass.
  // Checks of the same pass keep their order in the script.
  std::stable_sort(out_->checks.begin(), out_->checks.end(),
                   [](const InputCheck& a, const InputCheck& b) { return a.pass < b.pass; });
  return true;
}

bool InputScriptReader::ReadLine(Error* error) {
  ++line_no_;
  const char* at = line_;
  const char* end = line_ + line_size_;
  // Emptied before parsing so that the next line starts afresh on each way out; the bytes stay in
  // line_ for `at` and `end` to read.
  line_size_ = 0;
  const char* hash = static_cast<const char*>(std::memchr(at, '#', static_cast<size_t>(end - at)));
  if (hash) {
    ReadComment(hash + 1, end, out_);
    end = hash;
  }
  std::string count_word, buttons_word, extra;
  if (!NextWord(&at, end, &count_word)) return true;  // blank or comment only
  if (!NextWord(&at, end, &buttons_word)) {
    return Refuse("expected COUNT BUTTONS, found only " + Quote(count_word), error);
  }
  if (NextWord(&at, end, &extra)) return Refuse("unexpected " + Quote(extra) + " after the buttons", error);
  // The length is tested first so that std::stoll cannot overflow; thirteen digits can still
  // exceed kMaxCount, hence the second test.
  if (!AllDigits(count_word) || count_word.size() > 13) return Refuse("bad pass count " + Quote(count_word), error);
  long long count = std::stoll(count_word);
  if (count < 1 || count > kMaxCount) return Refuse("bad pass count " + Quote(count_word), error);
  uint32_t mask = 0;
  if (buttons_word != "-") {
    size_t start = 0;
    // "LEFT+X" gives LEFT, then X. A plus at either end, or two together, leaves an empty part and
    // is refused; a button named twice just sets its bit again.
    while (true) {
      size_t plus = buttons_word.find('+', start);
      std::string part = buttons_word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      uint32_t bit = 0;
      if (part.empty()) return Refuse("empty button name in " + Quote(buttons_word), error);
      if (!ParseButtonName(part, &bit)) return Refuse("unknown button " + Quote(part), error);
      mask |= bit;
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
  }
  out_->runs.push_back(InputRun{count, mask});
  out_->total_passes += count;
  return true;
}

bool ParseInputScript(const std::string& text, const std::string& name, InputScript* out, Error* error) {
  InputScriptReader reader(name, out);
  return reader.Feed(text.data(), text.size(), error) && reader.Finish(error);
}

// Reads in blocks, so that the reader's size limit stops an endless input, such as a pipe, without
// first holding it all in memory.
bool LoadInputScript(const char* path, InputScript* out, Error* error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Fail(error, "cannot read %s: %s", path, std::strerror(errno));
  }
  InputScriptReader reader(path, out);
  char buffer[1 << 16];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(error, "cannot read %s: %s", path, std::strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (!reader.Feed(buffer, static_cast<size_t>(n), error)) {
      close(fd);
      return false;
    }
  }
  close(fd);
  return reader.Finish(error);
}

// Bits without a name in the table are left out. With no name to write the text is "-", which
// ReadLine takes as no buttons.
void FormatButtonsTo(uint32_t mask, char* buf, size_t size) {
  size_t used = 0;
  buf[0] = '\0';
  for (const ButtonName& b : kButtonNames) {
    if (mask & (1u << b.number)) {
      int n = std::snprintf(buf + used, size - used, "%s%s", used ? "+" : "", b.name);
      if (n < 0 || static_cast<size_t>(n) >= size - used) break;
      used += static_cast<size_t>(n);
    }
  }
  if (used == 0) std::snprintf(buf, size, "-");
}

std::string FormatButtons(uint32_t mask) {
  char buf[64];
  FormatButtonsTo(mask, buf, sizeof buf);
  return buf;
}

// Steps to the next run only when asked for a pass beyond the current one. With runs of 2 UP and 1
// LEFT the calls give UP, UP, LEFT, then 0 from there on.
uint32_t InputPlayer::Next() {
  while (run_ < script_->runs.size() && used_ >= script_->runs[run_].count) {
    ++run_;
    used_ = 0;
  }
  if (run_ >= script_->runs.size()) return 0;
  ++used_;
  return script_->runs[run_].mask;
}

// ---- the recorder -------------------------------------------------------------

bool InputRecorder::Open(const char* path, bool fresh) {
  error_ = 0;
  // With `fresh` an existing file makes the call fail; otherwise its contents are discarded.
  fd_ = open(path, O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  // Only a regular file can have its last line rewritten; pipes and devices are treated as
  // streams.
  seekable_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  end_ = 0;
  line_size_ = 0;
  count_ = 0;
  char header[sizeof kRecordingHeader + 1];
  std::snprintf(header, sizeof header, "%s\n", kRecordingHeader);
  return Put(header, sizeof header - 1, 0);
}

const char* InputRecorder::Reason() const { return std::strerror(error_); }

// Writes text at offset `at` of a file (the file then ends after it), or at
// the end of a stream.
bool InputRecorder::Put(const char* text, size_t size, long long at) {
  if (!seekable_) return WriteFully(fd_, text, size) || Fail();
  if (!WriteFullyAt(fd_, text, size, static_cast<off_t>(at))) return Fail();
  // Moved only after a whole write, so that Fail still knows the length of the good part.
  end_ = at + static_cast<long long>(size);
  return true;
}

// Takes back a write that failed: the line of the run under way as it was,
// and the file cut to its length before. Then closes.
bool InputRecorder::Fail() {
  // Saved before the repairs below, whose own calls may change errno.
  error_ = errno != 0 ? errno : EIO;
  if (seekable_) {
    // If "10 X" fails over "9 X", the old line is put back from line_ and the cut at end_ removes
    // the extra byte. After EndRun line_size_ is 0 and there is no line to restore.
    if (line_size_ > 0 && line_at_ + static_cast<long long>(line_size_) == end_) {
      WriteFullyAt(fd_, line_, line_size_, static_cast<off_t>(line_at_));
    }
    if (ftruncate(fd_, static_cast<off_t>(end_)) != 0) {
      // nothing more can be done: the reason reported is the first failure
    }
  }
  close(fd_);
  fd_ = -1;
  return false;
}

// Closes the run under way: a stream gets its line now.
bool InputRecorder::EndRun() {
  bool ok = true;
  if (count_ > 0 && !seekable_) {
    char text[64];
    size_t size = FormatRun(count_, mask_, text, sizeof text);
    ok = Put(text, size, 0);
  }
  count_ = 0;
  line_size_ = 0;
  return ok;
}

// Counts one more pass. In a file the line grows in place, "9 X" becoming "10 X"; as the count
// only rises, the new text is never shorter and leaves no remnant of the old. A closed recorder
// answers true, so a failure is reported once.
bool InputRecorder::Add(uint32_t mask) {
  if (fd_ < 0) return true;
  if (count_ > 0 && mask != mask_ && !EndRun()) return false;
  if (count_ == 0) {
    mask_ = mask;
    line_at_ = end_;
  }
  ++count_;
  if (!seekable_) return true;
  char text[64];
  size_t size = FormatRun(count_, mask_, text, sizeof text);
  if (!Put(text, size, line_at_)) return false;
  std::memcpy(line_, text, size);
  line_size_ = size;
  return true;
}

bool InputRecorder::Comment(const char* text) {
  if (fd_ < 0) return true;
  // The run ends first so that the comment stands after the passes already played. LEFT held for
  // 150 passes with a check every 60 thus becomes runs of 60, 60 and 30.
  if (!EndRun()) return false;
  char line[256];
  int n = std::snprintf(line, sizeof line - 1, "# %s", text);
  // Leaves room for the newline: a longer comment is cut to 254 bytes, "# " included.
  size_t size = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof line - 2);
  line[size++] = '\n';
  return Put(line, size, end_);
}

bool InputRecorder::Check(long long pass, uint64_t checksum) {
  char text[64];
  std::snprintf(text, sizeof text, "check %lld %016llx", pass, static_cast<unsigned long long>(checksum));
  return Comment(text);
}

bool InputRecorder::Close() {
  if (fd_ < 0) return true;
  if (!EndRun()) return false;
  if (!SyncFile(fd_)) return Fail();
  int fd = fd_;
  // Cleared before closing, so that a second Close finds nothing to do even if this one fails.
  fd_ = -1;
  if (!CloseFile(fd)) {
    error_ = errno;
    return false;
  }
  return true;
}
