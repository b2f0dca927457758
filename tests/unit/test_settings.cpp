// The player's settings: the text read line by line, bad lines reported and
// left out, the file of defaults, saving that keeps the player's lines, and
// the command line over the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/backend.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "support/error_text.h"
#include "support/run.h"

namespace {

// A few of SDL's key names, as the platform gives them.
const std::vector<std::string> kKeyNames = {"up",        "down",  "left",      "right", "return", "escape",
                                            "backspace", "space", "left ctrl", "x",     "z",      "left shift",
                                            "w",         "[2]",   "f11",       "m",     "-",      "#"};

// The outcome of one parse. The settings begin at their defaults, so a line that was refused or
// never given leaves the default in place.
struct Parsed {
  Settings settings;
  std::vector<SettingsProblem> problems;
};

// Each call fills a fresh Parsed, so cases can't leak into one another. The key names are an
// argument because the parser knows no keys itself: a test line that binds a key missing from
// kKeyNames is reported as an unknown name, so extend that list along with the cases.
Parsed Parse(const std::string& text, const std::vector<std::string>& key_names = kKeyNames) {
  Parsed p;
  ParseSettings(text, key_names, &p.settings, &p.problems);
  return p;
}

// What a parse changed from the defaults, as "name = value" lines.
std::string Changed(const Settings& s) {
  std::string out;
  // Compares with the same SettingsChanges that the save tests use. The order is that of
  // SettingsChanges, not of the text parsed, and a setting put at its default gives no line at
  // all. An empty result therefore can't tell "accepted as the default" from "refused"; tests look
  // at the problems as well.
  for (const SettingChange& c : SettingsChanges(Settings{}, s)) out += c.name + " = " + c.value + "\n";
  return out;
}

// One line that must be accepted, without its newline; the loop adds that.
struct GoodLine {
  const char* text;
  const char* changed;  // what it changes, as the file writes it; "" for nothing
};

// Besides acceptance this pins how values are written back. Switch words come out as on or off
// (yes, 1 and True all give on), while key names keep the player's capitals and get one blank
// after the comma: "LEFT SHIFT ,Z" becomes "LEFT SHIFT, Z". A # starts a comment only at the head
// of a line, so "keys_select = #" binds that key.
TEST(SettingsText, GoodLinesAreTaken) {
  const GoodLine cases[] = {
      {"scale = 3", "scale = 3\n"},
      {"scale=16", "scale = 16\n"},
      {"  \tscale   =   1  ", "scale = 1\n"},
      {"scale = 4\r", "scale = 4\n"},
      {"scale = auto", ""},
      {"scale = AUTO", ""},
      {"fullscreen = on", "fullscreen = on\n"},
      {"fullscreen = True", "fullscreen = on\n"},
      {"fullscreen = yes", "fullscreen = on\n"},
      {"fullscreen = 1", "fullscreen = on\n"},
      {"fullscreen = off", ""},
      {"pause_on_focus_loss = off", "pause_on_focus_loss = off\n"},
      {"pause_on_focus_loss = FALSE", "pause_on_focus_loss = off\n"},
      {"pause_on_focus_loss = no", "pause_on_focus_loss = off\n"},
      {"pause_on_focus_loss = 0", "pause_on_focus_loss = off\n"},
      {"volume_music = 0", "volume_music = 0\n"},
      {"volume_effects = 55", "volume_effects = 55\n"},
      {"volume_effects = 100", ""},
      {"audio_chunk = 256", "audio_chunk = 256\n"},
      {"audio_chunk = 1024", ""},
      {"keys_fire = z", "keys_fire = z\n"},
      {"keys_fire = LEFT SHIFT ,Z", "keys_fire = LEFT SHIFT, Z\n"},
      {"keys_up = w, Up", "keys_up = w, Up\n"},
      {"keys_down = [2]", "keys_down = [2]\n"},
      {"keys_select = #", "keys_select = #\n"},
      {"keys_select = none", "keys_select = none\n"},
      {"keys_start = Return", ""},
      {"pad_fire = B, rightshoulder", "pad_fire = B, rightshoulder\n"},
      {"pad_up = lefty-", "pad_up = lefty-\n"},
      {"pad_select = None", "pad_select = none\n"},
      {"screenshot_folder = /srv/shots", "screenshot_folder = /srv/shots\n"},
      {"screenshot_folder = ~/My Shots/Korvo", "screenshot_folder = ~/My Shots/Korvo\n"},
      {"screenshot_folder = Auto", ""},
      {"board_ca_file = /etc/board-ca.pem", "board_ca_file = /etc/board-ca.pem\n"},
      {"board_ca_file = ~/ca.pem", "board_ca_file = ~/ca.pem\n"},
      {"board_ca_file = auto", ""},
      {"board_url = http://127.0.0.1:8080", "board_url = http://127.0.0.1:8080\n"},
      {"board_url = https://board.example/zap/", "board_url = https://board.example/zap/\n"},
      {"board_url =", ""},
      {"board_name = Ace_1-x", "board_name = Ace_1-x\n"},
      {"board_name =", ""},
      {"board_submit = best", "board_submit = best\n"},
      {"board_submit = OFF", ""},
      {"# scale = 3", ""},
      {"   # fullscreen = on", ""},
      {"", ""},
      {"  \t ", ""},
  };
  for (const GoodLine& c : cases) {
    Parsed p = Parse(std::string(c.text) + "\n");
    EXPECT_TRUE(p.problems.empty()) << c.text << ": " << (p.problems.empty() ? "" : p.problems[0].reason);
    // Lines that restate a default, such as "volume_effects = 100", expect an empty text here, as
    // comments and blank lines do.
    EXPECT_EQ(Changed(p.settings), c.changed) << c.text;
  }
}

// One line that must be refused. The reason may be cut short where the full wording is already
// pinned by another case of the same setting.
struct BadLine {
  const char* text;
  const char* reason;  // the start of the reason given
};

// Setting names are matched with their capitals ("Scale" is unknown) though many values are not. A
// comment can't follow a value: "3 # three" is refused as a whole, not read as 3. Kept keys such
// as F11 stand in kKeyNames, so these cases reach the "is kept for" reason and not the one for
// unknown names.
TEST(SettingsText, BadLinesAreReportedWithTheirLineAndLeftOut) {
  const BadLine cases[] = {
      {"scale 3", "expected NAME = VALUE, not 'scale 3'"},
      {"= 3", "expected NAME = VALUE, not '= 3'"},
      {"volume = 3", "unknown setting 'volume'"},
      {"Scale = 3", "unknown setting 'Scale'"},
      {"scale = 0", "scale must be auto or a whole number from 1 to 16, not '0'"},
      {"scale = 17", "scale must be auto or a whole number from 1 to 16, not '17'"},
      {"scale = 2.5", "scale must be auto"},
      {"scale = -1", "scale must be auto"},
      {"scale = 0003", "scale must be auto"},
      {"scale = 3 # three", "scale must be auto or a whole number from 1 to 16, not '3 # three'"},
      {"scale =", "scale needs a value"},
      {"fullscreen = maybe", "fullscreen must be on or off, not 'maybe'"},
      {"pause_on_focus_loss = onn", "pause_on_focus_loss must be on or off, not 'onn'"},
      {"volume_music = 101", "volume_music must be a whole number from 0 to 100, not '101'"},
      {"volume_effects = -5", "volume_effects must be a whole number from 0 to 100, not '-5'"},
      {"volume_effects = loud", "volume_effects must be a whole number"},
      {"audio_chunk = 1000", "audio_chunk must be 256, 512, 1024, 2048, 4096 or 8192, not '1000'"},
      {"keys_fire = Spcae", "keys_fire: unknown key name 'Spcae'"},
      {"keys_fire = Space,,X", "keys_fire: an empty name in 'Space,,X'"},
      {"keys_fire = Space,", "keys_fire: an empty name in 'Space,'"},
      {"keys_fire = F11", "keys_fire: 'F11' is kept for full screen"},
      {"keys_up = m", "keys_up: 'm' is kept for muting the sound"},
      {"keys_down = -", "keys_down: '-' is kept for the volume"},
      {"keys_fire =", "keys_fire needs a value (none for nothing)"},
      {"pad_fire = z", "pad_fire: unknown pad control 'z'"},
      {"pad_fire = a, leftx", "pad_fire: unknown pad control 'leftx'"},
      {"pad_up = up", "pad_up: unknown pad control 'up'"},
      {"board_ca_file = ca.pem", "board_ca_file must be auto, an absolute path or one beginning with ~/, not 'ca.pem'"},
      {"screenshot_folder = shots",
       "screenshot_folder must be auto, an absolute path or one beginning with ~/, not 'shots'"},
      {"screenshot_folder = ~shots", "screenshot_folder must be auto"},
      {"screenshot_folder =", "screenshot_folder needs a value"},
      {"board_url = ftp://x", "board_url must be empty or an http:// or https:// address, not 'ftp://x'"},
      {"board_url = http://", "board_url must be empty"},
      {"board_url = http://a b", "board_url must be empty"},
      {"board_name = x y", "board_name must be 1 to 16 of A-Z a-z 0-9 _ -, not 'x y'"},
      {"board_name = seventeen_letters", "board_name must be 1 to 16"},
      {"board_name = <b>", "board_name must be 1 to 16"},
      {"board_submit = always", "board_submit must be off or best, not 'always'"},
  };
  for (const BadLine& c : cases) {
    // Two lines before it: the number counts every line.
    Parsed p = Parse(std::string("# my settings\n\n") + c.text + "\nvolume_music = 7\n");
    // An assertion and not an expectation, since the next lines index the first problem.
    ASSERT_EQ(p.problems.size(), 1u) << c.text;
    EXPECT_EQ(p.problems[0].line, 3) << c.text;
    // rfind from position 0 can match at the very start only, which makes this a "begins with"
    // test.
    EXPECT_EQ(p.problems[0].reason.rfind(c.reason, 0), 0u) << c.text << ": " << p.problems[0].reason;
    // Only the line after it was taken.
    EXPECT_EQ(Changed(p.settings), "volume_music = 7\n") << c.text;
  }
}

// The mixer's chunk: the powers of two from 256 to 8192, written plainly;
// anything else is refused with the choices.
TEST(SettingsText, TheAudioChunkIsAPowerOfTwoFrom256To8192) {
  // One value and the size it must give. Zero can mark a refusal because it is no valid size
  // itself.
  struct Case {
    const char* value;
    int chunk;  // 0: refused
  };
  // The refused values each miss in their own way: 3072 is in range and a multiple of 1024 but no
  // power of two, 0512 has a leading zero, 1e3 and "+256" are numbers in other notations, and
  // 99999999999 does not fit a 32-bit int, so it must be refused and not wrap round to something
  // smaller.
  const Case cases[] = {
      {"256", 256},  {"512", 512},  {"1024", 1024}, {" 2048 ", 2048}, {"4096", 4096}, {"8192", 8192},
      {"128", 0},    {"16384", 0},  {"1000", 0},    {"3072", 0},      {"0", 0},       {"0512", 0},
      {"-256", 0},   {"+256", 0},   {"1e3", 0},     {"4096 samples", 0}, {"auto", 0}, {"99999999999", 0},
  };
  for (const Case& c : cases) {
    // The padded " 2048 " ends up with two blanks after the equals sign and one at the end, and
    // still has to give 2048.
    Parsed p = Parse(std::string("audio_chunk = ") + c.value + "\n");
    if (c.chunk == 0) {
      ASSERT_EQ(p.problems.size(), 1u) << c.value;
      // Here the whole reason is compared, not just its start. It quotes the value without the
      // blanks before it, hence the cut at the first character that is no space.
      EXPECT_EQ(p.problems[0].reason, "audio_chunk must be 256, 512, 1024, 2048, 4096 or 8192, not '" +
                                          std::string(c.value).substr(std::string(c.value).find_first_not_of(' ')) +
                                          "'");
      // A refusal must not leave a half-read number behind.
      EXPECT_EQ(p.settings.audio_chunk, kDefaultAudioChunk) << c.value;
    } else {
      EXPECT_TRUE(p.problems.empty()) << c.value;
      EXPECT_EQ(p.settings.audio_chunk, c.chunk) << c.value;
    }
  }
  // The empty value stands apart from the table: it has a reason of its own, and find_first_not_of
  // would find nothing in it, so substr would throw.
  EXPECT_EQ(Parse("audio_chunk =\n").problems[0].reason, "audio_chunk needs a value");
  // Pins the number itself, since the check of refused values above would follow the constant
  // wherever it went. The texts of the defaults tested below name 1024 too.
  EXPECT_EQ(kDefaultAudioChunk, 1024);
}

// The reasons quote what the player wrote, so overlong values must be shortened and unprintable
// bytes made visible before they reach a terminal or a log.
TEST(SettingsText, ReasonsAreOneShortLineWhateverTheText) {
  // Strings with a length, not C strings, because the last case holds a zero byte. Its 10 counts
  // five letters, the zero and the four characters of " = 3"; without the count the text would
  // stop after "scale".
  const std::string cases[] = {
      std::string(300, 'q'),
      "scale = " + std::string(300, '9'),
      "keys_fire = " + std::string(200, 'k'),
      std::string("fullscreen = \x01\xff\x7f\t!"),
      std::string("scale\0 = 3", 10),
  };
  for (const std::string& text : cases) {
    // These texts have no newline at the end, so the last line must be parsed without one.
    Parsed p = Parse(text);
    ASSERT_EQ(p.problems.size(), 1u) << text;
    const std::string& reason = p.problems[0].reason;
    // The inputs run to 300 characters, so quoting one in full would break this limit.
    EXPECT_LT(reason.size(), 160u) << reason;
    // Read as unsigned, since a byte from 0x80 up would be negative in a signed char and would
    // fail the comparison with 0x20.
    for (unsigned char c : reason) {
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "a control character in: " << reason;
    }
  }
  // Unprintable bytes are shown as \x and two capital hex digits, inside the quotes of the reason.
  EXPECT_NE(Parse("fullscreen = \x01\xff").problems[0].reason.find("'\\x01\\xFF'"), std::string::npos);
}

// A later good line replaces an earlier one, but a later bad one does not: scale goes 2, 5, then
// 99 is refused and 5 stays. The expected text lists scale first although volume_music came first
// in the input, as the order comes from SettingsChanges.
TEST(SettingsText, TheLastGoodLineOfANameCounts) {
  Parsed p = Parse("volume_music = 10\nvolume_music = 20\nscale = 2\nscale = 5\nscale = 99\n");
  EXPECT_EQ(Changed(p.settings), "scale = 5\nvolume_music = 20\n");
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0].line, 5);
}

TEST(SettingsText, LinesMayEndInCrLfAndTheFileMayStartWithAByteOrderMark) {
  // The first three bytes are the UTF-8 byte order mark. A hex escape in C++ takes in all hex
  // digits that follow, so the word after \xBF must not begin with a letter from a to f; the s of
  // scale ends it.
  Parsed p = Parse("\xEF\xBB\xBFscale = 2\r\n# note\r\nfullscreen = on\r\nkeys_fire = z\r\n");
  EXPECT_TRUE(p.problems.empty());
  EXPECT_EQ(Changed(p.settings), "scale = 2\nfullscreen = on\nkeys_fire = z\n");
}

// Every setting changed from its default, so that a file that loses any of
// them shows.
Settings AllChanged() {
  Settings s;
  s.scale = 7;
  s.fullscreen = true;
  s.volume_music = 0;
  s.volume_effects = 35;
  s.audio_chunk = 4096;
  s.pause_on_focus_loss = false;
  s.screenshot_folder = "~/shots";
  // Odd buttons get one key and no pad control, even ones one key and two pad controls. Together
  // they cover the empty list, which is written as none, the single name and the list with a
  // comma.
  for (int b = 0; b < kBoundButtons; ++b) {
    s.bindings.keys[b] = {b % 2 ? "z" : "w"};
    s.bindings.pad[b] = b % 2 ? std::vector<std::string>{} : std::vector<std::string>{"y", "leftshoulder"};
  }
  s.board_url = "http://127.0.0.1:8080/";
  s.board_name = "Ace";
  s.board_submit_best = true;
  return s;
}

// Counts newlines, so a last line without one is not counted. std::count gives a signed number;
// the cast lets it be compared with other sizes.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(SettingsFileText, TheDefaultsReadBackAsTheDefaultsWithSdlsKeyNames) {
  // The platform's own list: the default keys must be spelt as SDL names them.
  Parsed p = Parse(DefaultSettingsText(), BuiltInBackend().key_names());
  // Adds a failure per problem, so one run names all the default lines that don't parse instead of
  // stopping at the first.
  for (const SettingsProblem& problem : p.problems) ADD_FAILURE() << problem.line << ": " << problem.reason;
  EXPECT_EQ(Changed(p.settings), "");
}

TEST(SettingsFileText, TheDefaultsHaveALineForEverySettingWithItsComment) {
  const std::string defaults = DefaultSettingsText();
  std::vector<SettingChange> changes = SettingsChanges(Settings{}, AllChanged());
  // Ten settings are set one by one in AllChanged, and each bound button adds a line for its keys
  // and one for its pad controls. Setting another one there means raising the 10.
  ASSERT_EQ(changes.size(), 10u + 2 * kBoundButtons);
  // Each change rewrites a line of the defaults: none is appended.
  std::string text = UpdateSettingsText(defaults, changes);
  // UpdateSettingsText appends a line for a name it can't find, so a changed setting absent from
  // the defaults would make the text longer.
  EXPECT_EQ(LineCount(text), LineCount(defaults));
  // The round trip: the rewritten defaults must parse without a problem and give back the same
  // values. This needs w and z, the keys AllChanged binds, to be in kKeyNames.
  Parsed p = Parse(text);
  EXPECT_TRUE(p.problems.empty());
  EXPECT_EQ(Changed(p.settings), Changed(AllChanged()));
  // What each takes is told.
  for (const char* words : {"from 1 to 16", "or auto", "on or off", "from 0 (silent) to 100", "or none", "leftx-",
                            "rightshoulder", "F11, F12, M, -, = and +", "256, 512, 1024, 2048, 4096 or 8192"}) {
    EXPECT_NE(defaults.find(words), std::string::npos) << words;
  }
  for (const char* line :
       {"scale = auto\n", "fullscreen = off\n", "volume_music = 100\n", "volume_effects = 100\n", "audio_chunk = 1024\n",
        "pause_on_focus_loss = on\n", "screenshot_folder = auto\n", "keys_select = Escape, Backspace\n",
        "keys_fire = Space, Left Ctrl, X\n", "pad_up = dpup, lefty-\n", "pad_fire = a, x\n", "board_url =\n",
        "board_name =\n", "board_submit = off\n", "board_ca_file = auto\n"}) {
    // The newline at the end of each text pins the whole value: "volume_music = 100" alone would
    // also be found in a line with 1000.
    EXPECT_NE(defaults.find(line), std::string::npos) << line;
  }
}

// The player's text mixes what a save must leave alone: a comment, trailing blanks, a setting the
// parser doesn't know, a commented-out scale and a name given twice. The expected text keeps all
// of these byte for byte.
TEST(SettingsFileText, SavingRewritesOnlyTheChangedLines) {
  const std::string player =
      "# my own settings\n"
      "volume_music = 80   \n"
      "my_mod = 3\n"
      "   # scale = 2 some day\n"
      "scale = 3\r\n"
      "volume_music = 70\n"
      "keys_fire = z\n"
      "\n";
  // The unknown my_mod line is a problem to the parser, which this test ignores; what matters is
  // that the line outlives the save. The volume read is 70, from the later of the two lines.
  Settings was = Parse(player).settings;
  Settings now = was;
  now.volume_music = 40;
  // Zero is how auto is held, so it is written back as the word. The line's \r\n ending stays as
  // it was.
  now.scale = 0;
  now.fullscreen = true;
  std::vector<SettingChange> changes = SettingsChanges(was, now);
  // Of the two volume_music lines the last is rewritten, 70 to 40, because it is the one that
  // counts when the file is read again; changing the 80 would have no effect. Fullscreen has no
  // line yet and is added at the end.
  EXPECT_EQ(UpdateSettingsText(player, changes),
            "# my own settings\n"
            "volume_music = 80   \n"
            "my_mod = 3\n"
            "   # scale = 2 some day\n"
            "scale = auto\r\n"
            "volume_music = 40\n"
            "keys_fire = z\n"
            "\n"
            "fullscreen = on\n");
  // A file without a last newline gets one before a line is added.
  EXPECT_EQ(UpdateSettingsText("scale = 2", {{"fullscreen", "on"}}), "scale = 2\nfullscreen = on\n");
  // An empty text gets no newline put before the added line, or the file would begin with a blank
  // one.
  EXPECT_EQ(UpdateSettingsText("", {{"fullscreen", "on"}}), "fullscreen = on\n");
  // A bad line of a changed setting is the one rewritten when it is the last.
  EXPECT_EQ(UpdateSettingsText("volume_music = 5\nvolume_music = loud\n", {{"volume_music", "9"}}),
            "volume_music = 5\nvolume_music = 9\n");
  // Equal settings give no changes, which is what lets a save with nothing new leave the disk
  // untouched.
  EXPECT_TRUE(SettingsChanges(was, was).empty());
}

TEST(SettingsFileText, ThePathFollowsTheXdgRules) {
  // The two environment values, where null means unset, and the path expected. An empty path says
  // there is no place for the file.
  struct PathCase {
    const char* xdg;
    const char* home;
    const char* path;
  };
  // An absolute XDG folder wins and needs no home. An empty or relative one is passed over in
  // favour of .config under the home, and a relative home is no use either, so "home" alone gives
  // an empty path.
  const PathCase cases[] = {
      {"/x/conf", "/home/p", "/x/conf/korvozap/korvozap.cfg"},
      {nullptr, "/home/p", "/home/p/.config/korvozap/korvozap.cfg"},
      {"", "/home/p", "/home/p/.config/korvozap/korvozap.cfg"},
      {"conf", "/home/p", "/home/p/.config/korvozap/korvozap.cfg"},
      {"/x", nullptr, "/x/korvozap/korvozap.cfg"},
      {nullptr, nullptr, ""},
      {nullptr, "home", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(SettingsPath(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "");
  }
}

// ---- the command line over the file ----------------------------------------------

Options CommandLine(std::vector<std::string> args) {
  // ParseOptions takes arguments as main gets them, with the program's name first. This has to
  // come before the pointers are gathered, since inserting moves the strings about.
  args.insert(args.begin(), "korvozap");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until ParseOptions is
  // done.
  for (std::string& a : args) argv.push_back(&a[0]);
  // argv ends in a null pointer as main's does. It is not counted: the size passed below is that
  // of args.
  argv.push_back(nullptr);
  Options options;
  Error error;
  // Expects a plain run, so a mistyped option in a test case fails here with the parser's own
  // message and not as a puzzling merge result.
  EXPECT_EQ(ParseOptions(static_cast<int>(args.size()), argv.data(), &options, &error), ParseResult::kRun) << error;
  return options;
}

// An option given replaces the file's value and an option not given leaves it alone. Between
// --windowed and --fullscreen the later one wins, whichever way the file has it.
TEST(SettingsCommandLine, WinsOverTheFile) {
  struct MergeCase {
    const char* file;
    std::vector<std::string> args;
    int scale;
    bool fullscreen;
  };
  const MergeCase cases[] = {
      {"scale = 3\nfullscreen = on\n", {}, 3, true},
      {"scale = 3\nfullscreen = on\n", {"--scale", "5"}, 5, true},
      {"scale = 3\nfullscreen = on\n", {"--windowed"}, 3, false},
      {"scale = auto\nfullscreen = off\n", {"--fullscreen"}, 0, true},
      {"fullscreen = off\n", {"--windowed", "--fullscreen"}, 0, true},
      {"fullscreen = on\n", {"--fullscreen", "--windowed"}, 0, false},
  };
  for (const MergeCase& c : cases) {
    Parsed p = Parse(c.file);
    // Differs from the default of 100, so a merge that started again from default settings would
    // show.
    p.settings.volume_music = 12;
    Settings s = ApplyCommandLine(p.settings, CommandLine(c.args));
    EXPECT_EQ(s.scale, c.scale) << c.file;
    EXPECT_EQ(s.fullscreen, c.fullscreen) << c.file;
    EXPECT_EQ(s.volume_music, 12) << "the command line has no say in the volume";
  }
}

TEST(SettingsCommandLine, NoFileMeansThePlatformsOwnDefaults) {
  // A headless run reads no settings: the platform then plays as a missing
  // file would have it.
  Settings s;
  // Settings and BackendOptions each have defaults of their own. This test ties the two together:
  // change one, and the other must follow.
  BackendOptions p;
  EXPECT_EQ(s.volume_music, p.volume_music);
  EXPECT_EQ(s.volume_effects, p.volume_effects);
  EXPECT_EQ(s.pause_on_focus_loss, p.pause_on_focus_loss);
  for (int b = 0; b < kBoundButtons; ++b) {
    EXPECT_EQ(s.bindings.keys[b], p.bindings.keys[b]);
    EXPECT_EQ(s.bindings.pad[b], p.bindings.pad[b]);
  }
}

// ---- the screenshot folder ---------------------------------------------------------------

struct FolderCase {
  // Names the case in a failure message.
  const char* name;
  const char* setting;
  const char* pictures_env;  // $XDG_PICTURES_DIR, or null
  const char* user_dirs;     // the text of CONFIG/user-dirs.dirs, or null for no file
  const char* folder;        // HOME for the home folder
};

// The setting's folder wins; then $XDG_PICTURES_DIR; then user-dirs.dirs as
// xdg-user-dirs writes it ("$HOME/..." or an absolute path in double quotes,
// the last good line counting); then ~/Pictures.
TEST(ScreenshotFolder, IsTheSettingsElseThePicturesFolderOfXdgUserDirs) {
  // "Korvo Zap" is added below a pictures folder, but a folder the player set is used just as it
  // is. A relative value is skipped, in the environment or in the file, and the search goes on. In
  // the escaped case the file holds My \"Pics\" \$1, which must read as My "Pics" $1: the escaped
  // dollar starts no variable.
  const FolderCase cases[] = {
      {"Setting", "/srv/shots", "/env/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/shots"},
      {"SettingInHome", "~/My Shots", nullptr, nullptr, "HOME/My Shots"},
      {"Environment", "", "/env/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/env/pics/Korvo Zap"},
      {"RelativeEnvironment", "", "env/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "HOME/Bilder/Korvo Zap"},
      {"UserDirs", "", nullptr,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "HOME/Bilder/Korvo Zap"},
      {"UserDirsAbsolute", "", nullptr, "XDG_PICTURES_DIR=\"/data/pics/\"\n", "/data/pics/Korvo Zap"},
      {"UserDirsEscaped", "", nullptr, "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$1\"\n",
       "HOME/My \"Pics\" $1/Korvo Zap"},
      {"UserDirsSpaces", "", nullptr, "  XDG_PICTURES_DIR = \"$HOME/Pics\"\n", "HOME/Pics/Korvo Zap"},
      {"UserDirsLastGoodLine", "", nullptr,
       "XDG_PICTURES_DIR=\"$HOME/First\"\nXDG_PICTURES_DIR=\"$HOME/Second\"\nXDG_PICTURES_DIR=\"relative\"\n",
       "HOME/Second/Korvo Zap"},
      {"UserDirsHomeItself", "", nullptr, "XDG_PICTURES_DIR=\"$HOME\"\n", "HOME/Korvo Zap"},
      {"UserDirsCommentedOut", "", nullptr, "# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "HOME/Pictures/Korvo Zap"},
      {"UserDirsUnquoted", "", nullptr, "XDG_PICTURES_DIR=$HOME/Bilder\n", "HOME/Pictures/Korvo Zap"},
      {"UserDirsUnclosed", "", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\n", "HOME/Pictures/Korvo Zap"},
      {"UserDirsOtherVariable", "", nullptr, "XDG_PICTURES_DIRS=\"$HOME/Bilder\"\n", "HOME/Pictures/Korvo Zap"},
      {"NoUserDirs", "", nullptr, nullptr, "HOME/Pictures/Korvo Zap"},
  };
  for (const FolderCase& c : cases) {
    // A new home for each case, so the user-dirs.dirs of one can't answer for the next, above all
    // in the cases that have no such file.
    TempDir home;
    std::string config = home.File("config");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    if (c.user_dirs) WriteText(config + "/user-dirs.dirs", c.user_dirs);
    std::string want = c.folder;
    // The real home is known only at run time. "HOME/Bilder/Korvo Zap" loses its first four
    // letters and gets the temporary folder's path in their place; absolute folders such as
    // /srv/shots stay as they are.
    if (want.rfind("HOME", 0) == 0) want = home.path() + want.substr(4);
    EXPECT_EQ(ScreenshotFolder(c.setting, home.path().c_str(), config.c_str(), c.pictures_env), want) << c.name;
  }
}

TEST(ScreenshotFolder, UserDirsAreReadFromDotConfigWithoutXdgConfigHome) {
  TempDir home;
  ASSERT_EQ(mkdir(home.File(".config").c_str(), 0700), 0);
  WriteText(home.File(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
  // Without a config folder, .config under the home is searched.
  EXPECT_EQ(ScreenshotFolder("", home.path().c_str(), nullptr, nullptr), home.File("Fotos/Korvo Zap"));
  // A relative config folder and an empty pictures variable both count as unset, so the answer is
  // the same as with nulls.
  EXPECT_EQ(ScreenshotFolder("", home.path().c_str(), "relative/config", ""), home.File("Fotos/Korvo Zap"));
}

// An empty result means there is no folder to use. The empty home in the second check counts as no
// home, so the ~ can't be resolved.
TEST(ScreenshotFolder, WithoutAHomeOnlyAnAbsoluteFolderWillDo) {
  EXPECT_EQ(ScreenshotFolder("", nullptr, nullptr, nullptr), "");
  EXPECT_EQ(ScreenshotFolder("~/shots", "", nullptr, nullptr), "");
  EXPECT_EQ(ScreenshotFolder("", nullptr, nullptr, "/env/pics"), "/env/pics/Korvo Zap");
  EXPECT_EQ(ScreenshotFolder("/srv/shots", nullptr, nullptr, nullptr), "/srv/shots");
}

// ---- the file -------------------------------------------------------------------------

TEST(SettingsFile, TheDefaultsAreWrittenWithTheirFoldersAndNeverOverAFile) {
  TempDir dir;
  // None of the three folders above the file exists, so writing has to make them all.
  const std::string path = dir.File("conf/deeper/korvozap/korvozap.cfg");
  Error error;
  ASSERT_TRUE(WriteDefaultSettings(path, &error)) << error;
  EXPECT_EQ(ReadText(path), DefaultSettingsText());
  // Other text is put in place of the defaults, so that a second write over it would be seen.
  WriteText(path, "scale = 2\n");
  // Finding a file already there counts as success, not as an error.
  EXPECT_TRUE(WriteDefaultSettings(path, &error)) << error;
  EXPECT_EQ(ReadText(path), "scale = 2\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir.File("conf/deeper/korvozap") + "')\" = korvozap.cfg").c_str()), 0);
}

TEST(SettingsFile, ReadingReportsEachBadLineWithTheFileAndLine) {
  TempDir dir;
  const std::string path = dir.File("korvozap.cfg");
  Settings s;
  std::vector<std::string> messages;
  // A missing file has a result of its own and no message, as on a first run.
  EXPECT_EQ(LoadSettings(path, kKeyNames, &s, &messages), SettingsRead::kMissing);
  EXPECT_TRUE(messages.empty());
  WriteText(path, "scale = 2\nscale = huge\nkeys_fire = z\nwhat\n");
  EXPECT_EQ(LoadSettings(path, kKeyNames, &s, &messages), SettingsRead::kRead);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          path + ":2: scale must be auto or a whole number from 1 to 16, not 'huge'",
                          path + ":4: expected NAME = VALUE, not 'what'",
                      }));
  EXPECT_EQ(Changed(s), "scale = 2\nkeys_fire = z\n");
}

TEST(SettingsFile, AFileThatCannotBeReadIsOneMessageAndTheDefaults) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  // Opening a FIFO to read normally waits until someone opens it to write, so a loader that did so
  // would hang this test and not just fail it.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);  // never written: reading it must not wait
  // The dashes alone fill the limit; with the rest the file is 13 bytes over. The scale line at
  // the end would show up in the settings if the text were parsed after all.
  WriteText(dir.File("large"), "# " + std::string(kMaxSettingsBytes, '-') + "\nscale = 2\n");
  // A plain file used below as if it were a folder. That must be a failure to read, unlike a file
  // that is simply missing.
  WriteText(dir.File("a-file"), "\n");
  struct FileCase {
    std::string path;
    std::string reason;
  };
  const FileCase cases[] = {
      {dir.File("folder"), "it is a folder"},
      {dir.File("fifo"), "not a regular file"},
      {dir.File("large"), "larger than 64 KiB"},
      {dir.File("a-file/korvozap.cfg"), "Not a directory"},
  };
  for (const FileCase& c : cases) {
    Settings s;
    std::vector<std::string> messages;
    EXPECT_EQ(LoadSettings(c.path, kKeyNames, &s, &messages), SettingsRead::kFailed) << c.path;
    // Compares the whole list, so a second message or one left out would fail as well.
    EXPECT_EQ(messages, std::vector<std::string>{"cannot read " + c.path + ": " + c.reason});
    EXPECT_EQ(Changed(s), "");
  }
}

TEST(SettingsFile, SavingKeepsTheRestOfTheFileItsLinkAndItsPermissions) {
  TempDir dir;
  // The settings path is a link to the real file in another folder, as with a collected set of
  // dotfiles.
  const std::string real = dir.File("dotfiles/korvozap.cfg"), path = dir.File("korvozap/korvozap.cfg");
  ASSERT_EQ(mkdir(dir.File("dotfiles").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("korvozap").c_str(), 0700), 0);
  WriteText(real, "# mine\nvolume_music = 80\nkeys_fire = z\n");
  // chmod sets the mode exactly, whatever the umask made of it at creation. 0640 is chosen apart
  // from the common 0644 and 0600, so a replacement file with a mode of its own would be noticed.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  Settings was = Parse(ReadText(path)).settings, now = was;
  now.volume_music = 30;
  Error error;
  ASSERT_TRUE(SaveSettings(path, was, now, &error)) << error;
  // Read by its real path: had the save replaced the link, the old volume would still be here.
  EXPECT_EQ(ReadText(real), "# mine\nvolume_music = 30\nkeys_fire = z\n");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and always report the file behind it.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mask drops the bits for the file type and keeps the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir.File("dotfiles") + "')\" = korvozap.cfg").c_str()), 0)
      << "a temporary file was left";
}

// A link whose file is not there yet (a dotfiles folder not yet filled):
// the first run writes the defaults through it and the save at exit writes
// the change through it; the link stays a link all the while.
TEST(SettingsFile, ALinkToAMissingFileIsWrittenThroughAndStaysALink) {
  struct LinkCase {
    const char* name;
    const char* link_to;  // what the link in korvozap/ holds
    const char* file;     // the file it leads to, under the test's folder
    const char* chain;    // a second link on the way, or ""
  };
  // The @ stands for the test's folder, whose path is not known here. A relative link counts from
  // the folder it lies in, so ../dotfiles starts at korvozap/, and in the last case real.cfg is
  // looked for beside link.cfg in dotfiles/, not beside the first link.
  const LinkCase cases[] = {
      {"absolute", "@/dotfiles/korvozap.cfg", "dotfiles/korvozap.cfg", ""},
      {"relative", "../dotfiles/korvozap.cfg", "dotfiles/korvozap.cfg", ""},
      {"into_a_missing_folder", "@/dotfiles/not/yet/korvozap.cfg", "dotfiles/not/yet/korvozap.cfg", ""},
      {"through_a_second_link", "../dotfiles/link.cfg", "dotfiles/real.cfg", "real.cfg"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("korvozap").c_str(), 0700), 0);
    const std::string path = dir.File("korvozap/korvozap.cfg"), file = dir.File(c.file);
    std::string to = c.link_to;
    if (to[0] == '@') to = dir.path() + to.substr(1);
    ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0);
    if (c.chain[0]) {
      ASSERT_EQ(symlink(c.chain, dir.File("dotfiles/link.cfg").c_str()), 0);
    }

    Settings s;
    std::vector<std::string> messages;
    // A link that leads nowhere counts as a missing file, not as a failed read, so the defaults
    // may be written.
    EXPECT_EQ(LoadSettings(path, kKeyNames, &s, &messages), SettingsRead::kMissing);
    Error error;
    ASSERT_TRUE(WriteDefaultSettings(path, &error)) << error;
    // Read by the target's own path, which proves that the text went through the link, folders on
    // the way included.
    EXPECT_EQ(ReadText(file), DefaultSettingsText());

    // Loading found nothing, so s still holds the defaults, which is also what the file now says.
    Settings was = s, now = s;
    now.volume_music = 30;
    ASSERT_TRUE(SaveSettings(path, was, now, &error)) << error;
    EXPECT_EQ(ReadText(file), UpdateSettingsText(DefaultSettingsText(), {{"volume_music", "30"}}));
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    if (c.chain[0]) {
      // In a chain the end alone may be written; a writer that followed just one link would have
      // replaced this one.
      ASSERT_EQ(lstat(dir.File("dotfiles/link.cfg").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the second link was replaced by a file";
    }
  }
}

TEST(SettingsFile, SavingWithoutAFileWritesTheDefaultsWithTheChange) {
  TempDir dir;
  const std::string path = dir.File("conf/korvozap/korvozap.cfg");
  Settings was, now;
  Error error;
  // The same settings twice: success, with nothing to write.
  ASSERT_TRUE(SaveSettings(path, was, was, &error)) << error;
  // Not even the first folder of the path may have been made.
  EXPECT_NE(access(dir.File("conf").c_str(), F_OK), 0) << "nothing changed, yet something was written";
  now.fullscreen = true;
  ASSERT_TRUE(SaveSettings(path, was, now, &error)) << error;
  // The new file is the full text of the defaults, comments and all, with the one line changed,
  // and not a file of a single line.
  EXPECT_EQ(ReadText(path), UpdateSettingsText(DefaultSettingsText(), {{"fullscreen", "on"}}));
}

TEST(SettingsFile, AFailedWriteIsOneMessage) {
  TempDir dir;
  // A file where a folder is needed makes the write fail for any user; permission bits would not
  // stop root.
  WriteText(dir.File("a-file"), "\n");
  const std::string path = dir.File("a-file/korvozap/korvozap.cfg");
  Error error;
  EXPECT_FALSE(WriteDefaultSettings(path, &error));
  EXPECT_EQ(Text(error), "cannot write " + path + ": Not a directory");
  Settings was, now;
  now.volume_effects = 1;
  // Cleared, so the message checked next must come from SaveSettings and not from the call before.
  error = Error{};
  EXPECT_FALSE(SaveSettings(path, was, now, &error));
  EXPECT_EQ(Text(error), "cannot write " + path + ": Not a directory");
  // The file in the way must not have been replaced by a folder or written to.
  EXPECT_EQ(ReadText(dir.File("a-file")), "\n");
}

}  // namespace
