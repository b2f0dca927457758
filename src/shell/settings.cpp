/*
 * Turns the player's settings into text and back, and finds, reads and writes the files that hold
 * them. One table describes each setting by its name, its kind and the member of Settings it
 * fills; parsing, formatting, change detection and the default file go through it. Loading reads
 * the whole text, splits it into lines and hands each value to the check for its kind, collecting
 * a reason for each line refused. Saving compares two Settings by their written form, reads the
 * file again and replaces just the lines of changed settings. The last part of the path, including
 * symbolic links, is worked out before a write, so a linked file is updated in place of the link.
 */
#include "shell/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "draw/file_output.h"
#include "harness/input_script.h"
#include "state/display.h"
#include "state/player_name.h"

namespace {

// ---- the settings and their values --------------------------------------------

enum class Kind { kScale, kSwitch, kVolume, kChunk, kKeys, kPad, kFolder, kUrl, kName, kSubmit };

// One row of the settings table. The kind decides which member is used, and the others stay null
// or 0, so a new row must fill the member its kind reads in FormatValue and TakeValue.
struct Field {
  std::string name;
  Kind kind;
  bool Settings::*flag;                   // kSwitch
  // The scale's row sets this too, but the scale's cases read and write Settings::scale directly.
  int Settings::*number;                  // kScale, kVolume, kChunk
  int button;                             // kKeys, kPad: the BoundButton
  std::string Settings::*text = nullptr;  // kFolder, kUrl, kName
};

// Every setting, in the order of the file.
const std::vector<Field>& Fields() {
  // Built on the first call and never changed afterwards, so the pointers FindField hands out stay
  // good for the rest of the run.
  static const std::vector<Field> fields = [] {
    std::vector<Field> f = {
        {"scale", Kind::kScale, nullptr, &Settings::scale, 0},
        {"fullscreen", Kind::kSwitch, &Settings::fullscreen, nullptr, 0},
        {"volume_music", Kind::kVolume, nullptr, &Settings::volume_music, 0},
        {"volume_effects", Kind::kVolume, nullptr, &Settings::volume_effects, 0},
        {"audio_chunk", Kind::kChunk, nullptr, &Settings::audio_chunk, 0},
        {"pause_on_focus_loss", Kind::kSwitch, &Settings::pause_on_focus_loss, nullptr, 0},
        {"screenshot_folder", Kind::kFolder, nullptr, nullptr, 0, &Settings::screenshot_folder},
    };
    // The names are made from the roles, "keys_" and then "pad_" before each; DefaultSettingsText
    // builds the same names, so both must change together.
    for (int b = 0; b < kBoundButtons; ++b) {
      f.push_back({std::string("keys_") + kBoundButtonInfo[b].role, Kind::kKeys, nullptr, nullptr, b, nullptr});
    }
    for (int b = 0; b < kBoundButtons; ++b) {
      f.push_back({std::string("pad_") + kBoundButtonInfo[b].role, Kind::kPad, nullptr, nullptr, b, nullptr});
    }
    f.push_back({"board_url", Kind::kUrl, nullptr, nullptr, 0, &Settings::board_url});
    f.push_back({"board_name", Kind::kName, nullptr, nullptr, 0, &Settings::board_name});
    f.push_back({"board_submit", Kind::kSubmit, &Settings::board_submit_best, nullptr, 0, nullptr});
    // Shares the folder kind because it takes the same values: auto, an absolute path or one
    // beginning with "~/". Nothing here checks whether the path is a folder or a file.
    f.push_back({"board_ca_file", Kind::kFolder, nullptr, nullptr, 0, &Settings::board_ca_file});
    return f;
  }();
  return fields;
}

// Names are compared exactly, so unlike most values they must be given in lower case as the table
// has them. Null when there is no such setting.
const Field* FindField(const std::string& name) {
  for (const Field& f : Fields()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string Quote(const std::string& text) { return QuoteScriptText(text.data(), text.size()); }

// The newline is left out because lines arrive without theirs; '\r' is in, so a file with "\r\n"
// line ends gives the same names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  // For text of blanks alone the first loop brings from up to to, and the result is empty.
  return text.substr(from, to - from);
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through as they
// are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A whole number of at most three digits, or -1.
int SmallNumber(const std::string& text) {
  // The length limit also keeps n from overflowing. Signs and inner blanks are refused, but
  // leading zeros are not: "007" gives 7.
  if (text.empty() || text.size() > 3) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The chunks the mixer takes: every power of two from kMinAudioChunk to
// kMaxAudioChunk, as "256, 512, ... or 8192".
std::string ChunkChoices() {
  std::string out;
  for (int n = kMinAudioChunk; n <= kMaxAudioChunk; n *= 2) {
    // The first number gets no separator and the last gets " or ", which relies on doubling
    // kMinAudioChunk landing exactly on kMaxAudioChunk.
    out += (out.empty() ? "" : n == kMaxAudioChunk ? " or " : ", ") + std::to_string(n);
  }
  return out;
}

// A chunk the mixer takes, or -1.
int Chunk(const std::string& text) {
  // Four digits are enough for the largest chunk, 8192.
  if (text.empty() || text.size() > 4) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  // A power of two has a single bit set, so n & (n - 1) is 0: 1024 & 1023 is 0, while 1000 & 999
  // is 992 and is refused. A leading zero is refused as well, so "0512" is not taken for 512.
  if (text[0] == '0' || n < kMinAudioChunk || n > kMaxAudioChunk || (n & (n - 1)) != 0) return -1;
  return n;
}

// The inverse of TakeNames: an empty list becomes "none", because an empty value would be refused
// when the file is read again.
std::string Join(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Writes a value in a form TakeValue reads back to the same setting. SettingsChanges compares
// these texts too, so two values that were written alike would count as unchanged and not be
// saved.
std::string FormatValue(const Field& f, const Settings& s) {
  switch (f.kind) {
    // 0 stands for "auto" inside the program; the file never holds the 0, and TakeValue refuses
    // it.
    case Kind::kScale: return s.scale > 0 ? std::to_string(s.scale) : "auto";
    case Kind::kSwitch: return s.*f.flag ? "on" : "off";
    case Kind::kVolume:
    case Kind::kChunk: return std::to_string(s.*f.number);
    case Kind::kKeys: return Join(s.bindings.keys[f.button]);
    case Kind::kPad: return Join(s.bindings.pad[f.button]);
    case Kind::kFolder: return (s.*f.text).empty() ? "auto" : s.*f.text;
    case Kind::kUrl:
    case Kind::kName: return s.*f.text;
    case Kind::kSubmit: return s.*f.flag ? "best" : "off";
  }
  // Reached only by a kind without a case above.
  return "";
}

// An address of a board: http:// or https://, then printable characters
// without spaces.
bool ValidBoardUrl(const std::string& url) {
  if (url.size() > kMaxBoardUrl) return false;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. Either way the address must be plain ASCII.
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return url.size() > 8;
}

// Compares through SameKeyName rather than ==, since key names may be given in any case.
bool KnownKey(const std::string& name, const std::vector<std::string>& key_names) {
  for (const std::string& k : key_names) {
    if (SameKeyName(name, k.c_str())) return true;
  }
  return false;
}

// The names of a list ("a, b, c" or "none"); false with the reason when one
// is not a name the setting takes.
bool TakeNames(const Field& f, const std::string& value, const std::vector<std::string>& key_names,
               std::vector<std::string>* names, std::string* reason) {
  // The list is filled name by name, so after a failure it may hold the names before the bad one.
  // TakeValue therefore passes a list of its own and copies it on success.
  names->clear();
  // Only a value that is "none" as a whole empties the list; within a list, as in "a, none", it is
  // looked up like any other name.
  if (Lower(value) == "none") return true;
  size_t from = 0;
  while (true) {
    size_t comma = value.find(',', from);
    // "a, b" gives the name "a" up to the comma, then " b" to the end, trimmed to "b". Since the
    // comma separates names, it can't be a name itself.
    std::string name = Trim(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    // Catches "a,,b" as well as a comma at either end, such as "a,".
    if (name.empty()) {
      *reason = f.name + ": an empty name in " + Quote(value);
      return false;
    }
    if (f.kind == Kind::kKeys) {
      // Asked before the list of known keys, so that a key the game keeps for itself is reported
      // with its use rather than as an unknown name.
      if (const ReservedKey* r = FindReservedKey(name)) {
        *reason = f.name + ": " + Quote(name) + " is kept for " + r->use;
        return false;
      }
      if (!KnownKey(name, key_names)) {
        *reason = f.name + ": unknown key name " + Quote(name);
        return false;
      }
    } else if (!FindPadControl(name)) {
      *reason = f.name + ": unknown pad control " + Quote(name);
      return false;
    }
    // The name is kept as the player wrote it, without changing its case.
    names->push_back(name);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// Sets the field from the value; false with the reason when the value is
// not one it takes (the settings are then left as they were).
bool TakeValue(const Field& f, const std::string& value, const std::vector<std::string>& key_names, Settings* s,
               std::string* reason) {
  // An empty address or name is a real value here, so it must be handled before the general
  // refusal of empty values. That refusal in turn lets the folder case look at value[0].
  if (value.empty() && (f.kind == Kind::kUrl || f.kind == Kind::kName)) {
    (s->*f.text).clear();  // no board, no name
    return true;
  }
  if (value.empty()) {
    *reason = f.name + " needs a value";
    if (f.kind == Kind::kKeys || f.kind == Kind::kPad) *reason += " (none for nothing)";
    return false;
  }
  switch (f.kind) {
    case Kind::kScale: {
      int n = SmallNumber(value);
      // SmallNumber gives -1 for "auto", so the word is tested first. A written 0 fails the range
      // below.
      if (Lower(value) == "auto") {
        s->scale = 0;
      } else if (n >= 1 && n <= kMaxScale) {
        s->scale = n;
      } else {
        *reason =
            "scale must be auto or a whole number from 1 to " + std::to_string(kMaxScale) + ", not " + Quote(value);
        return false;
      }
      return true;
    }
    case Kind::kSwitch: {
      std::string v = Lower(value);
      if (v == "on" || v == "true" || v == "yes" || v == "1") {
        s->*f.flag = true;
      } else if (v == "off" || v == "false" || v == "no" || v == "0") {
        s->*f.flag = false;
      } else {
        *reason = f.name + " must be on or off, not " + Quote(value);
        return false;
      }
      return true;
    }
    case Kind::kVolume: {
      int n = SmallNumber(value);
      // Text that is no number arrives as -1 and is refused by the same test as a number out of
      // range.
      if (n < 0 || n > kMaxVolume) {
        *reason = f.name + " must be a whole number from 0 to " + std::to_string(kMaxVolume) + ", not " + Quote(value);
        return false;
      }
      s->*f.number = n;
      return true;
    }
    case Kind::kChunk: {
      int n = Chunk(value);
      if (n < 0) {
        *reason = f.name + " must be " + ChunkChoices() + ", not " + Quote(value);
        return false;
      }
      s->*f.number = n;
      return true;
    }
    case Kind::kFolder:
      if (Lower(value) == "auto") {
        // Empty is how the settings hold "auto"; FormatValue turns it back into the word.
        s->*f.text = "";
      } else if (value[0] == '/' || value.compare(0, 2, "~/") == 0) {
        // "~/" is stored unexpanded, so the file keeps what the player wrote; ScreenshotFolder
        // puts the home folder in its place. Forms such as "~user/x" are refused.
        s->*f.text = value;
      } else {
        *reason = f.name + " must be auto, an absolute path or one beginning with ~/, not " + Quote(value);
        return false;
      }
      return true;
    case Kind::kKeys:
    case Kind::kPad: {
      // A separate list keeps the old bindings whole when a later name in the value turns out to
      // be bad.
      std::vector<std::string> names;
      if (!TakeNames(f, value, key_names, &names, reason)) return false;
      (f.kind == Kind::kKeys ? s->bindings.keys : s->bindings.pad)[f.button] = names;
      return true;
    }
    case Kind::kUrl:
      if (!ValidBoardUrl(value)) {
        *reason = "board_url must be empty or an http:// or https:// address, not " + Quote(value);
        return false;
      }
      s->*f.text = value;
      return true;
    case Kind::kName:
      if (!ValidPlayerName(value)) {
        *reason = std::string("board_name must be ") + kPlayerNameRule + ", not " + Quote(value);
        return false;
      }
      s->*f.text = value;
      return true;
    case Kind::kSubmit: {
      std::string v = Lower(value);
      if (v != "off" && v != "best") {
        *reason = "board_submit must be off or best, not " + Quote(value);
        return false;
      }
      s->*f.flag = v == "best";
      return true;
    }
  }
  return false;
}

// ---- lines ------------------------------------------------------------------------

enum class LineKind { kNothing, kSetting, kNoEquals };

// A line of the file without its newline: blank or a comment, "name = value",
// or text without '='.
LineKind SplitLine(const std::string& line, std::string* name, std::string* value) {
  // Trimming first lets a comment or a setting be indented. A '#' further along the line is part
  // of the value, not the start of a comment.
  std::string t = Trim(line);
  if (t.empty() || t[0] == '#') return LineKind::kNothing;
  size_t equals = t.find('=');
  if (equals == std::string::npos) return LineKind::kNoEquals;
  *name = Trim(t.substr(0, equals));
  *value = Trim(t.substr(equals + 1));
  // A line such as "= 5" has no name and is reported like one without an equals sign, although
  // *name and *value have been set by then.
  return name->empty() ? LineKind::kNoEquals : LineKind::kSetting;
}

// A file may begin with a UTF-8 byte order mark, which some editors write.
size_t TextStart(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// Calls each(line, from, to) for every line, from and to being the line's
// text without its newline.
template <typename Each>
void ForEachLine(const std::string& text, Each each) {
  // The numbers count from 1 and go into the messages about bad lines. The positions count from
  // the start of the whole text, byte order mark included, so callers can cut from the text with
  // them.
  long number = 0;
  size_t at = TextStart(text);
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts. After a final newline there is no extra empty
    // line: "a\nb\n" gives (1, 0, 1) and (2, 2, 3), then at is 4 and the loop ends.
    if (end == std::string::npos) end = text.size();
    each(++number, at, end);
    at = end + 1;
  }
}

// ---- the default file --------------------------------------------------------------

struct ButtonText {
  // The words for one button's comment in the default file.
  const char* name;  // as the game calls the button
  const char* does;
};
// Read with the same index as kBoundButtonInfo, so both must keep the same order. When
// kBoundButtons grows, an entry must be added here: one left out would hold null pointers, which
// DefaultSettingsText can't append.
const ButtonText kButtonText[kBoundButtons] = {
    {"UP", "moves the title menu's cursor up"},
    {"DOWN", "moves the title menu's cursor down"},
    {"LEFT", "steers the ship to the left"},
    {"RIGHT", "steers the ship to the right"},
    {"START", "chooses on the title; pauses and resumes play"},
    {"SELECT", "leaves the game for the title"},
    {"X (fire)", "fires; also chooses on the title"},
};

// The name must be one in Fields, as the result of FindField is used without a check. An empty
// value gives "board_url =" with no space at the end.
std::string Setting(const char* name, const Settings& s) {
  std::string value = FormatValue(*FindField(name), s);
  return std::string(name) + (value.empty() ? " =" : " = " + value) + "\n";
}

// ---- files ------------------------------------------------------------------------

std::string Reason(int error) { return std::strerror(error); }

// Reads a whole settings file. kFailed leaves the reason in *error.
SettingsRead ReadText(const std::string& path, std::string* text, std::string* error) {
  // Without O_NONBLOCK, opening a named pipe that nobody writes to would hang the game here,
  // before the check for a regular file could refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Also the answer for a symbolic link whose target does not exist, which is why the writers
    // follow links themselves. *error is left alone in this case.
    if (errno == ENOENT) return SettingsRead::kMissing;
    *error = Reason(errno);
    return SettingsRead::kFailed;
  }
  struct stat st;
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that is read below.
  if (fstat(fd, &st) != 0) {
    *error = Reason(errno);
    close(fd);
    return SettingsRead::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file";
    close(fd);
    return SettingsRead::kFailed;
  }
  text->clear();
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal may interrupt the read before any data has come; the read is then simply tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason(errno);
      close(fd);
      return SettingsRead::kFailed;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // Tested after each piece, so at most one buffer more than the limit is held in memory. A file
    // of exactly 65536 bytes is still taken.
    if (static_cast<long long>(text->size()) > kMaxSettingsBytes) {
      *error = "larger than " + std::to_string(kMaxSettingsBytes >> 10) + " KiB";
      close(fd);
      return SettingsRead::kFailed;
    }
  }
  close(fd);
  return SettingsRead::kRead;
}

}  // namespace

namespace {

// The file a path leads to through symbolic links, also when that file is not
// there yet: a link stays a link, and what it leads to is written. A link
// that leads nowhere in 40 steps is left for the write to report.
std::string LinkTarget(const std::string& path) {
  std::string at = path;
  for (int step = 0; step < 40; ++step) {
    struct stat st;
    // Ends at the first path that is not a link, or that can't be looked at, such as a target
    // still to be made.
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // Some file systems report a size of 0 for a link, hence the fallback. The extra byte makes a
    // cut-off visible: if readlink fills the whole buffer, the target may be longer than what was
    // read.
    std::vector<char> to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<size_t>(n) >= to.size()) return at;
    std::string next(to.data(), static_cast<size_t>(n));
    size_t slash = at.rfind('/');
    // A relative target counts from the folder of the link, not from the current one: "../x" in
    // the link "/a/b/cfg" becomes "/a/b/../x".
    if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    at = next;
  }
  // Too many steps, as in links that form a circle: the original path is returned.
  return path;
}

}  // namespace

// ---- the path ------------------------------------------------------------------------

std::string SettingsPath(const char* xdg_config_home, const char* home) {
  std::string tail = std::string("/") + kSettingsFolder + "/" + kSettingsFile;
  // A relative path counts as unset, and the home folder is tried next. With "/home/u" as home the
  // result is "/home/u/.config/korvozap/korvozap.cfg".
  if (xdg_config_home && xdg_config_home[0] == '/') return xdg_config_home + tail;
  if (home && home[0] == '/') return home + ("/.config" + tail);
  return "";
}

namespace {

// The home folder: $HOME, else the user's from the password database.
const char* HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated like a missing one. The result may still be null or relative, so the
  // callers test its first character. A pointer from getpwuid may be overwritten by a later call,
  // so it should be used at once and not kept.
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  return home;
}

// The value of the last good XDG_PICTURES_DIR line of a user-dirs.dirs text:
// XDG_PICTURES_DIR="$HOME/yyy" or XDG_PICTURES_DIR="/yyy", with yyy escaped
// as the shell escapes it inside double quotes; empty when there is none.
std::string PicturesInUserDirs(const std::string& text, const std::string& home) {
  // Replaced by each later good line, so the last one wins, as it does when a shell reads the
  // file. A bad line leaves the earlier find in place.
  std::string found;
  ForEachLine(text, [&](long, size_t from, size_t to) {
    std::string line = Trim(text.substr(from, to - from));
    const std::string key = "XDG_PICTURES_DIR";
    if (line.compare(0, key.size(), key) != 0) return;
    size_t i = key.size();
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Demanding '=' right after the key and any blanks also turns away longer names that merely
    // begin with the key.
    if (i >= line.size() || line[i] != '=') return;
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] != '"') return;
    ++i;
    std::string path;
    // "$HOME" must be followed by '/' or the closing quote, so "$HOMEWORK/x" is refused below, as
    // it begins with '$'. Looking at i + 5 is allowed even at the end of the line, where a
    // std::string gives a null character.
    if (line.compare(i, 5, "$HOME") == 0 && (line[i + 5] == '/' || line[i + 5] == '"')) {
      path = home;
      i += 5;
    } else if (line[i] != '/') {
      return;
    }
    for (; i < line.size() && line[i] != '"'; ++i) {
      // A backslash is dropped and the character after it taken as it is, so an escaped quote does
      // not end the path.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      path += line[i];
    }
    if (i >= line.size()) return;  // no closing quote
    found = path;
  });
  return found;
}

}  // namespace

std::string ScreenshotFolder(const std::string& setting, const char* home, const char* xdg_config_home,
                             const char* xdg_pictures_dir) {
  // An absolute home is needed both for "~/" and for the "$HOME" in user-dirs.dirs.
  bool has_home = home && home[0] == '/';
  if (!setting.empty()) {
    if (setting[0] == '/') return setting;
    // Drops just the '~': "~/Shots" with "/home/u" gives "/home/u/Shots". This relies on TakeValue
    // having let through nothing but paths beginning with '/' or "~/".
    return has_home ? home + setting.substr(1) : "";
  }
  std::string pictures;
  if (xdg_pictures_dir && xdg_pictures_dir[0] == '/') {
    pictures = xdg_pictures_dir;
  } else {
    std::string config = xdg_config_home && xdg_config_home[0] == '/' ? std::string(xdg_config_home)
                         : has_home                                   ? std::string(home) + "/.config"
                                                                      : "";
    std::string text, why;
    // A missing or unreadable file is no error here: why is not reported, and the folder falls
    // back to Pictures in the home folder.
    if (!config.empty() && has_home && ReadText(config + "/user-dirs.dirs", &text, &why) == SettingsRead::kRead) {
      pictures = PicturesInUserDirs(text, home);
    }
    if (pictures.empty() && has_home) pictures = std::string(home) + "/Pictures";
  }
  if (pictures.empty()) return "";
  while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
  // The slashes at the end were taken off first, so "/home/u/Pics/" gives "/home/u/Pics/Korvo
  // Zap".
  return pictures + "/" + kScreenshotFolder;
}

std::string ScreenshotFolder(const std::string& setting) {
  return ScreenshotFolder(setting, HomeFolder(), std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_PICTURES_DIR"));
}

std::string SettingsPath() { return SettingsPath(std::getenv("XDG_CONFIG_HOME"), HomeFolder()); }

// ---- text -----------------------------------------------------------------------------

void ParseSettings(const std::string& text, const std::vector<std::string>& key_names, Settings* settings,
                   std::vector<SettingsProblem>* problems) {
  // A line that is taken, blank or a comment returns from the lambda; whatever breaks out of the
  // switch has a reason set and is reported. Settings are changed as the lines come, so a later
  // good line overrides an earlier one and a later bad one does not.
  ForEachLine(text, [&](long number, size_t from, size_t to) {
    std::string line = text.substr(from, to - from), name, value, reason;
    switch (SplitLine(line, &name, &value)) {
      case LineKind::kNothing: return;
      case LineKind::kNoEquals: reason = "expected NAME = VALUE, not " + Quote(Trim(line)); break;
      case LineKind::kSetting:
        if (const Field* f = FindField(name)) {
          if (TakeValue(*f, value, key_names, settings, &reason)) return;
        } else {
          reason = "unknown setting " + Quote(name);
        }
        break;
    }
    problems->push_back({number, reason});
  });
}

std::string DefaultSettingsText() {
  // The values come from a default Settings through FormatValue, so the file follows a changed
  // default by itself. The comments state some ranges and key names as plain text, and those need
  // changing by hand.
  Settings d;
  std::string t =
      "# Korvo Zap's settings, read whenever the game starts in a window.\n"
      "#\n"
      "# Each setting is a line NAME = VALUE; a line beginning with # is a comment.\n"
      "# A line the game cannot take is reported when it starts, and that setting\n"
      "# keeps its default. When the game ends, it writes the volumes and full\n"
      "# screen back here if they were changed while playing, and leaves the rest\n"
      "# of this file as it is. On the command line, --scale, --fullscreen and\n"
      "# --windowed win over this file. Delete the file to have the defaults back.\n"
      "\n"
      "# The window: the 320 x 240 picture enlarged by a whole number from 1 to " +
      std::to_string(kMaxScale) +
      ",\n"
      "# or auto for the largest that fits the desktop.\n" +
      Setting("scale", d) +
      "\n"
      "# Start in full screen: on or off. F11 or Alt+Enter switch while playing.\n" +
      Setting("fullscreen", d) +
      "\n"
      "# The volume of the music and of the sound effects, from 0 (silent) to " +
      std::to_string(kMaxVolume) +
      ".\n"
      "# While playing, M turns the sound off and on, - and + turn both down and up.\n" +
      Setting("volume_music", d) + Setting("volume_effects", d) +
      "\n"
      "# How much sound is mixed at a time, in samples (44100 a second): " +
      ChunkChoices() +
      ".\n"
      "# A smaller chunk plays a sound sooner after the press that makes it; if the\n"
      "# sound crackles, try a larger one.\n" +
      Setting("audio_chunk", d) +
      "\n"
      "# Freeze the game while its window does not have the focus: on or off.\n" +
      Setting("pause_on_focus_loss", d) +
      "\n"
      "# Where F12 writes its screenshots: auto for a folder named " +
      kScreenshotFolder +
      " in your\n"
      "# pictures folder ($XDG_PICTURES_DIR, else ~/Pictures), or a folder of your\n"
      "# own, as an absolute path or one beginning with ~/. It is made when the\n"
      "# first screenshot is written.\n" +
      Setting("screenshot_folder", d) +
      "\n"
      "# The keys of the game's buttons: key names separated by commas, or none.\n"
      "# The names are SDL's, in any case: a to z, 0 to 9, up, down, left, right,\n"
      "# space, return, tab, backspace, escape, left shift, right shift, left ctrl,\n"
      "# right ctrl, left alt, right alt, insert, delete, home, end, page up,\n"
      "# page down, f1 to f10, [0] to [9], [.], [/], [*] and enter on the keypad,\n"
      "# and the keys of signs by their sign (; ' [ ] \\ / . `); the comma key cannot\n"
      "# be given. F11, F12, M, -, = and + ([-] and [+] on the keypad) are the\n"
      "# game's own keys. A key may give several buttons.\n";
  for (int b = 0; b < kBoundButtons; ++b) {
    t += std::string("# ") + kButtonText[b].name + " " + kButtonText[b].does + ".\n";
    t += Setting(("keys_" + std::string(kBoundButtonInfo[b].role)).c_str(), d);
  }
  t += "\n"
       "# The game pad controls of the same buttons, separated by commas, or none:\n"
       "# a, b, x and y (the south, east, west and north buttons), back, guide,\n"
       "# start, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright, and\n"
       "# the left stick pushed half way: leftx- (left), leftx+ (right), lefty- (up)\n"
       "# and lefty+ (down). They hold for every pad.\n";
  for (int b = 0; b < kBoundButtons; ++b) {
    t += Setting(("pad_" + std::string(kBoundButtonInfo[b].role)).c_str(), d);
  }
  t += "\n"
       "# A score board (korvozap-board) that plays every run it is sent and lists\n"
       "# the scores they reach: its address, http:// or https://, or nothing for no\n"
       "# board (then nothing is ever sent). korvozap --submit FILE sends a\n"
       "# recording there.\n" +
       Setting("board_url", d) + "# Your name on that board: " + std::string(kPlayerNameRule) +
       ". The board's token for\n"
       "# it is kept in the game's data folder.\n" +
       Setting("board_name", d) +
       "# Send each new personal best to the board when its game ends, in the\n"
       "# background (a game in a window): best or off.\n" +
       Setting("board_submit", d) +
       "# The certificate authorities an https:// board's certificate must come\n"
       "# from: auto (the system's), or a file of PEM certificates (an absolute path\n"
       "# or one beginning with ~/) for a board with a private authority.\n" +
       Setting("board_ca_file", d);
  return t;
}

// The changes come in the order of the table, not of the file; UpdateSettingsText sorts out the
// places itself.
std::vector<SettingChange> SettingsChanges(const Settings& was, const Settings& now) {
  std::vector<SettingChange> changes;
  for (const Field& f : Fields()) {
    std::string value = FormatValue(f, now);
    if (value != FormatValue(f, was)) changes.push_back({f.name, value});
  }
  return changes;
}

std::string UpdateSettingsText(const std::string& text, const std::vector<SettingChange>& changes) {
  // The last line of each changed setting.
  std::vector<size_t> line_from(changes.size(), std::string::npos), line_to(changes.size(), 0);
  ForEachLine(text, [&](long, size_t from, size_t to) {
    std::string name, value;
    if (SplitLine(text.substr(from, to - from), &name, &value) != LineKind::kSetting) return;
    for (size_t i = 0; i < changes.size(); ++i) {
      if (changes[i].name == name) {
        // Overwritten by each later line of the same name, which leaves the last one. A line whose
        // value is bad counts too, since just the name is compared; comments don't.
        line_from[i] = from;
        line_to[i] = to;
      }
    }
  });
  std::string out;
  size_t at = 0;
  // Each round picks the nearest changed line at or after at, because the changes are not in file
  // order and the text must be copied from front to back.
  while (true) {
    // The next line to rewrite.
    size_t next = changes.size();
    for (size_t i = 0; i < changes.size(); ++i) {
      if (line_from[i] != std::string::npos && line_from[i] >= at &&
          (next == changes.size() || line_from[i] < line_from[next])) {
        next = i;
      }
    }
    if (next == changes.size()) break;
    // Copies what lies between the rewritten lines byte for byte, including a byte order mark at
    // the start. With volume_music set to 3 in "volume_music = 5\n# hi\n", the line spans 0 to 16;
    // the new line is written, at becomes 16, and "\n# hi\n" is copied after the loop.
    out.append(text, at, line_from[next] - at);
    out += changes[next].name + " = " + changes[next].value;
    // A line ending in "\r\n" keeps it.
    if (line_to[next] > line_from[next] && text[line_to[next] - 1] == '\r') out += '\r';
    at = line_to[next];
  }
  out.append(text, at, std::string::npos);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (line_from[i] != std::string::npos) continue;
    // Keeps an appended setting from running on in a last line that lacks its newline. An empty
    // text gets no blank line in front.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += changes[i].name + " = " + changes[i].value + "\n";
  }
  return out;
}

// ---- the file ---------------------------------------------------------------------------

SettingsRead LoadSettings(const std::string& path, const std::vector<std::string>& key_names, Settings* settings,
                          std::vector<std::string>* messages) {
  std::string text, error;
  SettingsRead read = ReadText(path, &text, &error);
  // A missing file gives no message, as it is normal on a first start. In both cases *settings is
  // left untouched, so the caller's defaults hold.
  if (read == SettingsRead::kFailed) messages->push_back("cannot read " + path + ": " + error);
  if (read != SettingsRead::kRead) return read;
  std::vector<SettingsProblem> problems;
  ParseSettings(text, key_names, settings, &problems);
  for (const SettingsProblem& p : problems) messages->push_back(path + ":" + std::to_string(p.line) + ": " + p.reason);
  return read;
}

bool WriteDefaultSettings(const std::string& path, Error* error) {
  // A link to a file not yet there is written through.
  std::string target = LinkTarget(path);
  // Folders are made for the link's own path and for the file it leads to, which may lie
  // elsewhere. The steps stop at the first failure, so errno still belongs to it when the message
  // is made. The false asks WriteBeside not to replace a file that is already there.
  if (!MakeFolders(path) || !MakeFolders(target) || !WriteBeside(target, DefaultSettingsText(), false)) {
    return Fail(error, "cannot write %s: %s", path.c_str(), std::strerror(errno));
  }
  return true;
}

bool SaveSettings(const std::string& path, const Settings& was, const Settings& now, Error* error) {
  std::vector<SettingChange> changes = SettingsChanges(was, now);
  if (changes.empty()) return true;
  std::string text, reason;
  // The file is read again at this point, so edits the player made while the game ran are kept,
  // apart from the lines of settings that changed in the game.
  switch (ReadText(path, &text, &reason)) {
    case SettingsRead::kRead: break;
    case SettingsRead::kMissing: text = DefaultSettingsText(); break;
    // A file that is there but can't be read is left alone; writing defaults over it would lose
    // the player's text.
    case SettingsRead::kFailed: return Fail(error, "cannot write %s: %s", path.c_str(), reason.c_str());
  }
  // A link to the file is kept: the file it leads to is written, also when
  // it is not there yet.
  std::string target = LinkTarget(path);
  // Unlike in WriteDefaultSettings, the existing file is to be replaced, hence the true.
  if (!MakeFolders(path) || !MakeFolders(target) || !WriteBeside(target, UpdateSettingsText(text, changes), true)) {
    return Fail(error, "cannot write %s: %s", path.c_str(), std::strerror(errno));
  }
  return true;
}
