// The command line: every harness option, and the mistakes a user can make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"
#include "support/case_name.h"
#include "support/error_text.h"

namespace {

// Runs the command-line parser on made-up argument lists and checks its result, the options it
// stored and its error text, then holds the help against its copies in the docs and the manual
// page. Parse builds an argv as main would get it and hands back all three outputs in one Parsed.
// For the second half, LinesOf and EntriesOf cut the help into a map from each option to its
// lines, and the files under KZ_SOURCE_DIR are compared with that map. An option added to the help
// therefore has to be added to those files too.
struct Parsed {
  ParseResult result;
  Options options;
  Error error;
};

Parsed Parse(std::vector<std::string> args) {
  // The program's name goes in before any pointer is taken, because inserting moves the strings
  // and would leave earlier pointers dangling.
  args.insert(args.begin(), "korvozap");
  std::vector<char*> argv;
  // &a[0] points to writable characters with a closing zero, which is what argv promises.
  for (std::string& a : args) argv.push_back(&a[0]);
  // argv ends with a null pointer that argc does not count, so args.size() is passed below and not
  // argv.size().
  argv.push_back(nullptr);
  Parsed p;
  p.result = ParseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error);
  return p;
}

TEST(Options, NoArgumentsRunsWithDefaults) {
  Parsed p = Parse({});
  ASSERT_EQ(p.result, ParseResult::kRun);
  EXPECT_FALSE(p.options.headless);
  // -1 means that --frames was not given. The option itself refuses -1, so the two cannot be mixed
  // up.
  EXPECT_EQ(p.options.frames, -1);
  EXPECT_TRUE(p.options.input.empty());
  EXPECT_TRUE(p.options.screenshots.empty());
}

TEST(Options, EveryOptionIsStored) {
  Parsed p = Parse({"--headless", "--input", "in.txt", "--record", "rec.txt", "--frames", "25", "--trace", "t.jsonl",
                    "--data", "assets", "--screenshot", "3:first.bmp"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.input, "in.txt");
  EXPECT_EQ(p.options.record, "rec.txt");
  EXPECT_EQ(p.options.frames, 25);
  EXPECT_EQ(p.options.trace, "t.jsonl");
  EXPECT_EQ(p.options.data, "assets");
  ASSERT_EQ(p.options.screenshots.size(), 1u);
  EXPECT_EQ(p.options.screenshots[0].pass, 3);
  EXPECT_EQ(p.options.screenshots[0].path, "first.bmp");
}

TEST(Options, ValueMayFollowAnEqualsSign) {
  Parsed p = Parse({"--frames=7", "--data=d"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.frames, 7);
  EXPECT_EQ(p.options.data, "d");
}

TEST(Options, RepeatedScreenshotsAreAllKeptInOrder) {
  // Only the first colon separates the pass from the file name.
  Parsed p = Parse({"--screenshot", "10:b.bmp", "--screenshot", "2:dir/c:d.bmp", "--screenshot", "10:again.bmp"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  // The list is neither sorted by pass nor rid of doubles: pass 10 stands before pass 2 and comes
  // again after it.
  ASSERT_EQ(p.options.screenshots.size(), 3u);
  EXPECT_EQ(p.options.screenshots[0].pass, 10);
  EXPECT_EQ(p.options.screenshots[0].path, "b.bmp");
  EXPECT_EQ(p.options.screenshots[1].pass, 2);
  EXPECT_EQ(p.options.screenshots[1].path, "dir/c:d.bmp");
  EXPECT_EQ(p.options.screenshots[2].path, "again.bmp");
}

TEST(Options, ExportsAreStoredAndRunHeadless) {
  Parsed p = Parse(
      {"--input", "in.txt", "--export-audio", "a.wav", "--export-frames", "frames", "--export-video", "run.WebM"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.export_audio, "a.wav");
  EXPECT_EQ(p.options.export_frames, "frames");
  // The video's ending is accepted in mixed case, and the name is kept as it was typed.
  EXPECT_EQ(p.options.export_video, "run.WebM");
}

TEST(Options, ReplayWatchesItsFileAndStartAtIsKept) {
  Parsed p = Parse({"--replay", "run.txt", "--replay-commands", "c.txt"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_TRUE(p.options.replay);
  // --replay puts its file in the same field as --input and sets replay to tell the two apart.
  // Giving both is an error, whichever comes first.
  EXPECT_EQ(p.options.input, "run.txt");
  EXPECT_EQ(p.options.replay_commands, "c.txt");
  p = Parse({"--input", "run.txt", "--start-at", "5007"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.start_at, 5007);
  EXPECT_FALSE(p.options.replay);
}

TEST(Options, HelpIsRecognised) {
  EXPECT_EQ(Parse({"--help"}).result, ParseResult::kHelp);
  EXPECT_EQ(Parse({"-h"}).result, ParseResult::kHelp);
  EXPECT_EQ(Parse({"--headless", "-h"}).result, ParseResult::kHelp);
}

// An unknown option is named with the option it was perhaps meant to be: the
// nearest within a slip or two, or the options a shortened one could be.
struct TypoCase {
  const char* typed;
  const char* error;
};

TEST(Options, AnUnknownOptionSuggestsTheNearest) {
  // --hedaless has two letters swapped and --replaycommands lacks a dash: near enough for one
  // suggestion. --re and --export begin several options, so all of those are listed. --volume is
  // near none and gets no suggestion. A value after = is quoted with the typed word but left out
  // of the suggestion.
  const TypoCase cases[] = {
      {"--fulscreen", "unknown option '--fulscreen'; did you mean --fullscreen?"},
      {"--fullscren=1", "unknown option '--fullscren=1'; did you mean --fullscreen?"},
      {"--headlss", "unknown option '--headlss'; did you mean --headless?"},
      {"--hedaless", "unknown option '--hedaless'; did you mean --headless?"},
      {"--frmes", "unknown option '--frmes'; did you mean --frames?"},
      {"--screenshots", "unknown option '--screenshots'; did you mean --screenshot?"},
      {"--exportvideo", "unknown option '--exportvideo'; did you mean --export-video?"},
      {"--replaycommands", "unknown option '--replaycommands'; did you mean --replay-commands?"},
      {"--re", "unknown option '--re'; it could be --record, --replay, --replay-commands"},
      {"--export", "unknown option '--export'; it could be --export-audio, --export-frames, --export-video"},
      {"--bogus", "unknown option '--bogus'"},
      {"--volume", "unknown option '--volume'"},
      {"--x", "unknown option '--x'"},
  };
  for (const TypoCase& c : cases) {
    Parsed p = Parse({c.typed});
    EXPECT_EQ(p.result, ParseResult::kError) << c.typed;
    // The whole text is compared, so the order of the options offered counts as well.
    EXPECT_EQ(Text(p.error), c.error);
  }
}

struct BadCase {
  std::vector<std::string> args;
  std::string named;  // the error must quote this
};

// Shows a failed case by its arguments; gtest would otherwise print the bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, GiveOneLineNamingTheMistake) {
  Parsed p = Parse(GetParam().args);
  ASSERT_EQ(p.result, ParseResult::kError);
  // The error has to hold the quoted part somewhere, so its other words may change without
  // touching the table.
  EXPECT_NE(Text(p.error).find(GetParam().named), std::string::npos) << p.error;
  EXPECT_EQ(Text(p.error).find('\n'), std::string::npos) << p.error;
}

// The first rows have unknown options and values that are missing, malformed or out of range; the
// later ones have options that need or exclude each other. In -qz the letters are taken one by
// one, so the error names -q. For --watch-world, 0 and 11 lie just outside 1 to 10. 'out/.mkv' has
// an ending but no name before it and is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(
        BadCase{{"--bogus"}, "--bogus"}, BadCase{{"--headless", "-q"}, "-q"}, BadCase{{"-qz"}, "-q"},
        BadCase{{"--frames"}, "--frames"}, BadCase{{"--input"}, "--input"}, BadCase{{"--screenshot"}, "--screenshot"},
        BadCase{{"--frames", "0"}, "'0'"}, BadCase{{"--frames", "-1"}, "'-1'"}, BadCase{{"--frames", "abc"}, "'abc'"},
        BadCase{{"--frames", "12x"}, "'12x'"}, BadCase{{"--frames", ""}, "--frames"},
        BadCase{{"--frames", "+5"}, "'+5'"},
        BadCase{{"--frames", "99999999999999999999999"}, "99999999999999999999999"},
        BadCase{{"--screenshot", "shot.bmp"}, "shot.bmp"}, BadCase{{"--screenshot", "12"}, "'12'"},
        BadCase{{"--screenshot", "12:"}, "'12:'"}, BadCase{{"--screenshot", ":a.bmp"}, ":a.bmp"},
        BadCase{{"--screenshot", "0:a.bmp"}, "0:a.bmp"}, BadCase{{"--screenshot", "x:a.bmp"}, "x:a.bmp"},
        BadCase{{"--screenshot", "-3:a.bmp"}, "-3:a.bmp"}, BadCase{{"stray"}, "stray"},
        BadCase{{"--headless=yes"}, "--headless"}, BadCase{{"--export-audio", "a.wav"}, "--export-audio needs --input"},
        BadCase{{"--export-frames", "f"}, "--export-frames needs --input"},
        BadCase{{"--input", "i", "--export-video", "v.avi"}, "'v.avi'"},
        BadCase{{"--input", "i", "--export-video", "out/.mkv"}, "'out/.mkv'"},
        BadCase{{"--input", "i", "--export-frames", ""}, "--export-frames needs a name"},
        BadCase{{"--export-video"}, "--export-video"}, BadCase{{"--start-at", "5"}, "--start-at needs --input"},
        BadCase{{"--input", "i", "--start-at", "0"}, "'0'"},
        BadCase{{"--input", "i", "--start-at", "9", "--export-audio", "a"}, "--start-at does"},
        BadCase{{"--replay-commands", "c"}, "--replay-commands needs --replay"},
        BadCase{{"--replay", "a", "--input", "b"}, "--input does not go with --replay"},
        BadCase{{"--input", "b", "--replay", "a"}, "--input does not go with --replay"},
        BadCase{{"--replay", "r", "--timedemo"}, "--replay plays in a window"}, BadCase{{"--replay"}, "--replay"},
        BadCase{{"--submit", "r", "--headless"}, "--submit sends a recording"},
        BadCase{{"--input", "i", "--submit", "r"}, "--submit sends a recording"}, BadCase{{"--submit"}, "--submit"},
        BadCase{{"--world", "--headless"}, "--world prints the score board"},
        BadCase{{"--world", "--scores"}, "--world prints the score board"},
        BadCase{{"--json"}, "--json goes with --scores or --world"}, BadCase{{"--watch-world", "0"}, "'0'"},
        BadCase{{"--watch-world", "11"}, "from 1 to 10"},
        BadCase{{"--watch-world", "2", "--input", "i"}, "--watch-world N plays a run of the board"},
        BadCase{{"--watch-world", "2", "--watch", "1"}, "--watch-world N plays a run of the board"}),
    [](const ::testing::TestParamInfo<BadCase>& i) {
      // gtest wants names of letters, digits and underscores, each used once. The name is made
      // from the arguments alone, so two rows with the same arguments would clash.
      std::string name;
      for (const std::string& arg : i.param.args) name += (name.empty() ? "" : "_") + CaseText(arg);
      return name;
    });

TEST(Options, UsageListsEveryOption) {
  std::string usage = Usage("kz");
  // The name in the first line is the one passed in.
  EXPECT_EQ(usage.rfind("Usage: kz", 0), 0u);
  for (const char* option :
       {"--headless", "--input", "--record", "--frames", "--trace", "--screenshot", "--data", "--export-audio",
        "--export-frames", "--export-video", "--replay", "--start-at", "--replay-commands", "--submit"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The options as the help lists them: "--NAME VALUE" (the name and the
// value's name) to the entry's lines, as written. An entry is a line
// "  --NAME ..." and the lines below it indented further than its name.
using OptionEntries = std::map<std::string, std::string>;
OptionEntries EntriesOf(const std::vector<std::string>& lines) {
  OptionEntries entries;
  std::string current;
  for (const std::string& line : lines) {
    // "  --NAME ..." or, with a short form, "  -X, --NAME ...".
    size_t name_at = line.rfind("  --", 0) == 0 ? 2
                     : line.size() > 8 && line.rfind("  -", 0) == 0 && line.compare(4, 4, ", --") == 0
                         ? 6
                         : std::string::npos;
    // The name starts at 2 in "  --frames N" and at 6 in "  -h, --help". The length is tested
    // before position 4 is compared, because compare throws when it starts past the end of a short
    // line.
    if (name_at != std::string::npos) {
      // Two spaces end the name and its value, while a single space belongs to them: "  --frames N
      // text" gives the key "--frames N". With no such gap the rest of the line is the key, and
      // the description starts on the next one.
      size_t gap = line.find("  ", name_at);
      current = line.substr(name_at, gap == std::string::npos ? std::string::npos : gap - name_at);
      entries[current] = line + "\n";
    } else if (!current.empty() && line.rfind(std::string(20, ' '), 0) == 0) {
      // Twenty spaces or more continue the entry. The line is kept with its indentation, so a copy
      // that is wrapped differently does not compare equal.
      entries[current] += line + "\n";
    } else {
      // A blank line, a heading or any other text closes the entry, so deeply indented lines
      // further down are not added to it.
      current.clear();
    }
  }
  return entries;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line break, and a last line without one is still returned.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  // A file that cannot be opened gives an empty text and no error of its own. For the manual page
  // that means an empty map, which cannot equal the help's.
  text << in.rdbuf();
  return text.str();
}

// Every copy of the help's option lines in the docs (README.md, docs/*.md:
// a fenced block of "  --NAME" lines) is the help's own text, and a copy that
// lists --help lists them all. Adding an option to the table in
// shell/options.cpp makes this name each copy to mend.
TEST(Options, DocsCopyTheHelpsOptionsWordForWord) {
  const OptionEntries help = EntriesOf(LinesOf(Usage("korvozap")));
  // Shows that EntriesOf can still read the layout of the help before anything is measured against
  // it.
  ASSERT_GT(help.size(), 15u);
  std::vector<std::filesystem::path> docs = {std::filesystem::path(KZ_SOURCE_DIR) / "README.md"};
  // Looks only at the files directly in docs, not in folders below it.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KZ_SOURCE_DIR) / "docs")) {
    if (e.path().extension() == ".md") docs.push_back(e.path());
  }
  int copies = 0;
  for (const std::filesystem::path& doc : docs) {
    std::vector<std::string> block;
    bool fenced = false;
    for (const std::string& line : LinesOf(FileText(doc))) {
      // Only lines inside a fence are collected. A fence line may go on after its three
      // backquotes, with a language for example.
      if (line.rfind("```", 0) != 0) {
        if (fenced) block.push_back(line);
        continue;
      }
      // The same mark opens and closes a block. If fenced is now true, a block has just begun and
      // there is nothing to judge yet; if false, the lines collected are a whole block.
      fenced = !fenced;
      if (fenced) continue;
      const OptionEntries copy = EntriesOf(block);
      block.clear();
      // A block without option lines, such as a sample command, is no copy of the help and is not
      // counted.
      if (copy.empty()) continue;
      ++copies;
      // A copy may list only some of the options, but each one it lists must match the help, line
      // breaks and indentation included.
      for (const auto& [option, text] : copy) {
        auto it = help.find(option);
        if (it == help.end()) {
          ADD_FAILURE() << doc << " lists " << option << ", which --help does not";
        } else {
          EXPECT_EQ(text, it->second) << doc << ": " << option << " differs from --help";
        }
      }
      if (copy.count("--help")) {
        for (const auto& [option, text] : help) EXPECT_TRUE(copy.count(option)) << doc << " leaves out " << option;
      }
    }
  }
  // Without this the test would pass with nothing compared, for instance after the docs changed
  // the way they fence their blocks.
  EXPECT_GT(copies, 0) << "no copy of the help's options found in the docs";
}

// The manual page describes every option of the help, by the same name and
// value, and no other (dist/korvozap.6.in, its OPTIONS section: ".B \-\-NAME"
// or ".BI \-\-NAME " VALUE"" after each ".TP").
TEST(Options, ManualPageDescribesEveryOptionOfTheHelp) {
  std::map<std::string, int> help;
  // The 1 is how often the manual should describe the option. The other map counts, so an entry
  // given twice comes out as 2 and fails too.
  for (const auto& [option, text] : EntriesOf(LinesOf(Usage("korvozap")))) help[option] = 1;
  std::map<std::string, int> manual;
  bool in_options = false, after_tp = false;
  for (const std::string& line : LinesOf(FileText(std::filesystem::path(KZ_SOURCE_DIR) / "dist/korvozap.6.in"))) {
    // Each section heading sets this anew, so the next .SH after OPTIONS ends the part that is
    // read.
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (line == ".TP") {
      after_tp = true;
      continue;
    }
    if (!after_tp) continue;
    // Only the line right after .TP names an option; a .B or .BI further down in its description
    // is passed over.
    after_tp = false;
    // ".BI \-\-screenshot " N" : FILE" -> "--screenshot N:FILE"
    std::string words = line.substr(line.find(' ') + 1), plain;
    // Taking out backslashes and quotes turns \-\-screenshot " N" : FILE into --screenshot, N, :
    // and FILE, with spaces between them.
    for (char c : words) {
      if (c != '\\' && c != '"') plain += c;
    }
    // Reading word by word drops those spaces. The first word is the name, and the others are
    // joined without a gap, N, : and FILE to N:FILE, which gives a key of the same form as in
    // EntriesOf.
    std::istringstream in(plain);
    std::string name, value, part;
    in >> name;
    while (in >> part) value += part;
    ++manual[value.empty() ? name : name + " " + value];
  }
  // Comparing whole maps catches an option missing from the manual, one the help does not have,
  // and one whose value has another name.
  EXPECT_EQ(manual, help);
}

}  // namespace
