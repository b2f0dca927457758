/*
 * Reads button scripts into runs of passes, hands them out one pass at a time, and writes such
 * scripts from live play. Parsing also gathers the checks and the build name that recordings leave
 * in comments. One button table serves both directions, so names written by a recorder can be read
 * back. The recorder holds the current run in memory until the buttons change, a comment comes or
 * it is closed, so the last run reaches the file only through Close.
 */
#include "shell/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct ButtonName {
  const char* name;
  int number;
};
// The numbers are bit positions in a mask, and the table's order is the order of names in
// formatted text.
constexpr ButtonName kButtonNames[] = {
    {"UP", 0}, {"LEFT", 2}, {"DOWN", 4}, {"RIGHT", 6}, {"START", 8}, {"SELECT", 9}, {"X", 14},
};

// This has 13 digits, the most the parser accepts in a count, so the conversion cannot overflow
// before the range is tested.
constexpr long long kMaxCount = 1000000000000LL;  // far more passes than any run

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A sign, a point or an empty word fails, so a negative count never gets as far as the conversion.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool AllHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The comments a recording writes for itself; any other comment is left alone.
void ReadComment(const std::string& comment, InputScript* out) {
  // A comment that only resembles a check is skipped without an error, since comments are free
  // text.
  std::istringstream words(comment);
  std::string first;
  if (!(words >> first)) return;
  if (first == "check") {
    std::string pass, sum, extra;
    if (!(words >> pass >> sum) || (words >> extra)) return;
    // 13 decimal digits fit a long long and 16 hex digits fit 64 bits, so neither conversion below
    // can throw.
    if (!AllDigits(pass) || pass.size() > 13 || !AllHex(sum) || sum.size() > 16) return;
    out->checks.push_back(InputCheck{std::stoll(pass), std::stoull(sum, nullptr, 16)});
  } else if (first == "recorded") {
    std::string by;
    if (!(words >> by) || by != "by") return;
    std::string rest;
    std::getline(words, rest);
    size_t start = rest.find_first_not_of(" \t\r");
    size_t end = rest.find_last_not_of(" \t\r");
    // Inner spaces stay and the ends are trimmed; a later comment of this kind replaces an earlier
    // one.
    if (start != std::string::npos) out->recorded_by = rest.substr(start, end - start + 1);
  }
}

}  // namespace

// Case does not matter: "left" and "2" both give 1 << 2 = 4. Numbers must match exactly, so "02"
// is unknown, and *bit is left alone on failure.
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

// Clears *out first; after a failure it still holds what was read before the bad line.
bool ParseInputScript(const std::string& text, const std::string& name, InputScript* out, std::string* error) {
  out->runs.clear();
  out->total_passes = 0;
  out->checks.clear();
  out->recorded_by.clear();
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  // Returns false so that a caller can report and leave in one statement; line_no is captured by
  // reference and so is current.
  auto fail = [&](const std::string& reason) {
    *error = name + ":" + std::to_string(line_no) + ": " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_no;
    size_t hash = line.find('#');
    if (hash != std::string::npos) {
      // Read before the comment is cut off, so a check may also follow a run on the same line.
      ReadComment(line.substr(hash + 1), out);
      line.erase(hash);
    }
    std::istringstream words(line);
    std::string count_word, buttons_word, extra;
    if (!(words >> count_word)) continue;  // blank or comment only
    if (!(words >> buttons_word)) return fail("expected COUNT BUTTONS, found only '" + count_word + "'");
    if (words >> extra) return fail("unexpected '" + extra + "' after the buttons");
    if (!AllDigits(count_word) || count_word.size() > 13) return fail("bad pass count '" + count_word + "'");
    long long count = std::stoll(count_word);
    if (count < 1 || count > kMaxCount) return fail("bad pass count '" + count_word + "'");
    uint32_t mask = 0;
    // "LEFT+X" splits into LEFT (4) and X (16384), giving the mask 16388. A leading, trailing or
    // doubled '+' leaves an empty part and is refused.
    if (buttons_word != "-") {
      size_t start = 0;
      while (true) {
        size_t plus = buttons_word.find('+', start);
        std::string part = buttons_word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        uint32_t bit = 0;
        if (part.empty()) return fail("empty button name in '" + buttons_word + "'");
        if (!ParseButtonName(part, &bit)) return fail("unknown button '" + part + "'");
        mask |= bit;
        if (plus == std::string::npos) break;
        start = plus + 1;
      }
    }
    out->runs.push_back(InputRun{count, mask});
    out->total_passes += count;
  }
  // CheckPass moves through the checks only forwards, so they must be in order of pass; checks of
  // the same pass keep their order in the file.
  std::stable_sort(out->checks.begin(), out->checks.end(),
                   [](const InputCheck& a, const InputCheck& b) { return a.pass < b.pass; });
  return true;
}

bool LoadInputScript(const char* path, InputScript* out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    *error = std::string(path) + ": read error";
    return false;
  }
  return ParseInputScript(text.str(), path, out, error);
}

// Needs room for at least one byte. All seven names joined take 33 characters, so the 64-byte
// buffers used here hold any result.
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

// With runs of 3 and 2 passes, calls 1 to 3 return the first mask, and the fourth steps on to the
// second. The script is read afresh at each call, so it may be loaded after the player is made,
// but must outlive it.
uint32_t InputPlayer::Next() {
  while (run_ < script_->runs.size() && used_ >= script_->runs[run_].count) {
    ++run_;
    used_ = 0;
  }
  if (run_ >= script_->runs.size()) return 0;
  ++used_;
  return script_->runs[run_].mask;
}

bool InputRecorder::Open(const char* path, std::string* error) {
  file_ = std::fopen(path, "w");
  if (!file_) {
    *error = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  std::fputs("# Korvo Zap input recording: COUNT BUTTONS per line\n", file_);
  return true;
}

// Expects an open file, which its callers check. With no passes pending it writes nothing, so no
// line has a count of 0.
void InputRecorder::WriteRun() {
  if (count_ > 0) {
    char buttons[64];
    FormatButtonsTo(mask_, buttons, sizeof buttons);
    std::fprintf(file_, "%lld %s\n", count_, buttons);
  }
  count_ = 0;
}

// The masks 4, 4, 0 write "2 LEFT" when the 0 arrives; "1 -" follows at the next change, comment
// or close.
void InputRecorder::Add(uint32_t mask) {
  if (!file_) return;
  if (count_ > 0 && mask != mask_) WriteRun();
  mask_ = mask;
  ++count_;
}

void InputRecorder::Comment(const char* text) {
  if (!file_) return;
  // The pending run goes out first, so the comment stands after the passes it speaks of. A button
  // held across it is split over two lines, which replay the same.
  WriteRun();
  std::fprintf(file_, "# %s\n", text);
}

// Clearing file_ makes a second Close, or a later Add or Comment, do nothing.
void InputRecorder::Close() {
  if (!file_) return;
  WriteRun();
  std::fclose(file_);
  file_ = nullptr;
}
