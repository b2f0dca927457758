// Start-up and the harness: the progress count, the exit statuses and their
// messages, the trace, screenshots and recordings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "state/assets.h"
#include "state/fields.h"
#include "support/bmp.h"
#include "support/case_name.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;

// "  0%  2%  4% ... 90%  100%": the progress texts of the 21 files.
std::string Progress() {
  // The texts are joined in the order of kAssetList with nothing put between them, so comparing
  // the program's whole output with the result checks their order and spacing too.
  std::string all;
  for (const AssetInfo& a : kAssetList) all += a.progress;
  return all;
}
const std::string kProgress = Progress();

// Splits at each newline. A newline at the very end adds no empty line, so "a\nb\n" gives two
// lines and an empty text gives none; blank lines in the middle are kept. Tests can therefore take
// the size as the number of message lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts: it runs to the end of the text, and start then
    // lies past the end, which stops the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A copy of the game's assets that a test may spoil.
class AssetCopy {
 public:
  // The target folder does not exist yet, so the recursive copy creates "data" and puts the
  // contents of KZ_ASSETS straight into it. Each object has its own copy, so what one test removes
  // or overwrites never reaches the shared assets or another test.
  AssetCopy() { fs::copy(KZ_ASSETS, dir_.File("data"), fs::copy_options::recursive); }
  std::string Path(const std::string& file) const { return dir_.File("data/" + file); }
  std::string Dir() const { return dir_.File("data"); }

 private:
  TempDir dir_;
};

// Writes an uncompressed 24-bit BMP of one colour.
void WriteBmp(const std::string& path, int w, int h) {
  // A BMP row is padded to a multiple of 4 bytes. For a width of 143 the pixels take 429 bytes,
  // and (429 + 3) / 4 * 4 gives a stride of 432.
  int stride = (w * 3 + 3) / 4 * 4;
  // The 54 bytes in front are the 14-byte file header and the 40-byte info header. Everything
  // starts as 0x40, which is left as it is in the pixels, so each header field has to be written
  // below, the zero ones included.
  std::vector<unsigned char> d(54 + static_cast<size_t>(stride) * h, 0x40);
  // BMP numbers are stored low byte first whatever the host's byte order: 320 becomes 0x40, 0x01,
  // 0x00, 0x00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  d[0] = 'B';
  d[1] = 'M';
  put32(2, static_cast<uint32_t>(d.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  // The two 16-bit fields, one colour plane and 24 bits per pixel, are set byte by byte because
  // put32 would write over both at once.
  d[26] = 1;
  d[27] = 0;
  d[28] = 24;
  d[29] = 0;
  put32(30, 0);
  put32(34, static_cast<uint32_t>(stride * h));
  put32(38, 2835);
  put32(42, 2835);
  put32(46, 0);
  put32(50, 0);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the caller starts the game on the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
}

TEST(Startup, PrintsTheProgressCountAndNothingElse) {
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--frames", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kProgress);
}

TEST(Startup, EndsCleanlyAfterTheLastRequestedPass) {
  ScenarioResult s = PlayScenario({"", 40, {}});
  EXPECT_EQ(s.run.status, 0) << s.run.err;
  ASSERT_EQ(s.trace.size(), 40u);
  // The expected clock multiplies before it divides, so rounding down does not add up over the
  // passes: pass 2 reads 1016, pass 3 reads 1033 and pass 4 reads 1050.
  for (long long n = 1; n <= 40; ++n) {
    const nlohmann::json& p = Pass(s.trace, n);
    EXPECT_EQ(p["pass"], n);
    // The clock reads 1000 ms plus a 60th of a second per present made.
    EXPECT_EQ(p["ticks"], 1000 + (n - 1) * 1000 / 60) << "pass " << n;
  }
}

// The parameter holds only the faulty arguments. They are added to a command line that is
// otherwise good, so the refusal can come from nothing else.
class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

// The error stays on screen: one line saying what is wrong, one pointing at
// the help, never the whole help after it.
TEST_P(BadCommandLine, ExitsWithStatus2AndOneLinePlusAPointerToTheHelp) {
  std::vector<std::string> args = {"--headless", "--data", KZ_ASSETS};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  RunResult r = RunGame(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "") << "nothing may be loaded or printed";
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text. The other tests here use the same idiom.
  EXPECT_EQ(lines[0].rfind("korvozap: ", 0), 0u) << r.err;
  EXPECT_EQ(lines[1].rfind("Try '", 0), 0u) << r.err;
  EXPECT_NE(lines[1].find(" --help' for more information."), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLine,
    ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--frames"},
                      std::vector<std::string>{"--frames", "0"}, std::vector<std::string>{"--frames", "-1"},
                      std::vector<std::string>{"--frames", "abc"}, std::vector<std::string>{"--screenshot", "shot.bmp"},
                      std::vector<std::string>{"--screenshot", "x:shot.bmp"}, std::vector<std::string>{"extra"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& i) {
      // GoogleTest accepts only letters, digits and underscores in a case name, and no name twice,
      // so every argument goes through CaseText and the parts are joined with underscores.
      std::string name;
      for (const std::string& arg : i.param) name += (name.empty() ? "" : "_") + CaseText(arg);
      return name;
    });

TEST(Startup, HelpGoesToStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    RunResult r = RunGame({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << help << ": " << r.out;
    EXPECT_EQ(r.err, "") << help;
  }
}

// A misspelt option is named with the one it was perhaps meant to be.
TEST(Startup, AMisspeltOptionSuggestsTheNearestOne) {
  RunResult r = RunGame({"--fulscreen"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "korvozap: unknown option '--fulscreen'; did you mean --fullscreen?\n"
            "Try '" +
                std::string(KZ_BINARY) + " --help' for more information.\n");
}

// The player's settings belong to runs in a window: a headless run neither
// reads them nor writes the file of defaults.
TEST(Startup, AHeadlessRunWritesNoSettings) {
  TempDir config;
  const char* was = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned. After this
  // line "was" only tells whether the variable was set.
  std::string saved = was ? was : "";
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--frames", "1"});
  // The environment is put back before the first expectation, so later tests in this process see
  // what they would have seen anyway. A variable that was unset is removed again, which is not the
  // same as setting it to an empty text.
  if (was) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_empty(config.path())) << "a headless run wrote into " << config.path();
}

TEST(Startup, MalformedInputScriptNamesFileAndLine) {
  TempDir dir;
  std::string input = dir.File("in.txt");
  WriteText(input, "# two passes\n2 X\n\n3 UP+FIRE\n");
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", input, "--frames", "5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind("korvozap: " + input + ":4: ", 0), 0u) << r.err;
  EXPECT_NE(lines[0].find("FIRE"), std::string::npos) << r.err;
}

TEST(Startup, MissingInputScriptIsReported) {
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--input", "/nonexistent/in.txt", "--frames", "5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvozap: cannot read /nonexistent/in.txt: No such file or directory\n");
}

class MissingAsset : public ::testing::TestWithParam<std::string> {};

TEST_P(MissingAsset, EndsWithStatus1NamingTheFile) {
  AssetCopy data;
  // remove returns false for a file that is not there, so a mistyped name in the table fails here
  // and does not pass as a missing asset.
  ASSERT_TRUE(fs::remove(data.Path(GetParam())));
  RunResult r = RunGame({"--headless", "--data", data.Dir(), "--frames", "1"});
  EXPECT_EQ(r.status, 1);
  std::string want = "korvozap: cannot load " + GetParam() + ": ";
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind(want, 0), 0u) << r.err;
  // Only the presence of a reason after the prefix is checked; its wording is left open.
  EXPECT_GT(lines[0].size(), want.size()) << "the reason is missing";
}

INSTANTIATE_TEST_SUITE_P(Files, MissingAsset,
                         ::testing::Values("gfx/sprites.bmp", "gfx/title.bmp", "gfx/gameover.bmp", "sfx/move.wav",
                                           "sfx/ohno.wav", "sfx/music_menu.ogg", "sfx/gameover.ogg"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return CaseText(i.param); });

TEST(Startup, PictureThatIsNotABmpIsReported) {
  AssetCopy data;
  WriteText(data.Path("gfx/clear.bmp"), "this is not a picture\n");
  RunResult r = RunGame({"--headless", "--data", data.Dir(), "--frames", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("korvozap: cannot load gfx/clear.bmp: ", 0), 0u) << r.err;
}

TEST(Startup, EmptyAssetFileIsReported) {
  AssetCopy data;
  WriteText(data.Path("sfx/hit.wav"), "");
  RunResult r = RunGame({"--headless", "--data", data.Dir(), "--frames", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("korvozap: cannot load sfx/hit.wav: ", 0), 0u) << r.err;
}

struct SmallCase {
  std::string file;
  int w, h;  // the size written
  // The size the message has to ask for. Each case falls short of it in at least one direction,
  // and explosion.bmp by a single row: 335 against 336.
  int need_w, need_h;
};

// GoogleTest finds this function by its name and uses it in failure messages, where it would
// otherwise print the bytes of the struct.
void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.file << " " << c.w << " x " << c.h; }

class PictureTooSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(PictureTooSmall, EndsWithStatus1NamingFileAndBothSizes) {
  const SmallCase& c = GetParam();
  AssetCopy data;
  // The replacement is a well-formed BMP, so loading it succeeds as far as the format goes and the
  // size is what gets refused.
  WriteBmp(data.Path(c.file), c.w, c.h);
  RunResult r = RunGame({"--headless", "--data", data.Dir(), "--frames", "1"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].rfind("korvozap: " + c.file, 0), 0u) << r.err;
  // Each number is looked for anywhere in the line. Where the written and the needed size share a
  // number, as with the width 512 of explosion.bmp, one occurrence satisfies both checks.
  for (int n : {c.w, c.h, c.need_w, c.need_h}) {
    EXPECT_NE(lines[0].find(std::to_string(n)), std::string::npos) << n << " missing from: " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureTooSmall,
                         ::testing::Values(SmallCase{"gfx/sprites.bmp", 320, 240, 448, 288},
                                           SmallCase{"gfx/explosion.bmp", 512, 335, 512, 336},
                                           SmallCase{"gfx/font9.bmp", 143, 108, 144, 108},
                                           SmallCase{"gfx/font25.bmp", 200, 30, 250, 30},
                                           SmallCase{"gfx/gameover.bmp", 224, 100, 224, 128}),
                         [](const ::testing::TestParamInfo<SmallCase>& i) {
                           return CaseText(i.param.file) + "_" + CaseNumber(i.param.w) + "x" + CaseNumber(i.param.h);
                         });

TEST(Trace, EveryLineCarriesTheWholeState) {
  // Pass 1 is a title pass; START on pass 2 chooses PLAY, a frame pass.
  ScenarioResult s = PlayScenario({"1 -\n1 START\n", 3, {}});
  ASSERT_EQ(s.trace.size(), 3u) << s.run.err;
  // The keys every line has, and those of the title's passes only, as the
  // field list (state/fields.h) gives them; the harness's own keys around
  // them. Nothing else.
  std::set<std::string> every = {"pass", "loop", "audio"}, title_only;
// KZ_GAME_FIELDS expands this once for each field, and the bits in "uses" pick the set. A field
// with both bits goes into "every" alone, so a field added to the list is expected here without a
// change to the test.
#define KZ_TRACE_KEY(name, value, kind, uses) \
  if ((uses)&kTrace) every.insert(#name);     \
  if (((uses)&kTitleTrace) && !((uses)&kTrace)) title_only.insert(#name);
  KZ_GAME_FIELDS(KZ_TRACE_KEY)
#undef KZ_TRACE_KEY
  ASSERT_GT(every.size(), 40u);
  ASSERT_FALSE(title_only.empty());
  for (int n = 1; n <= 3; ++n) {
    const nlohmann::json& p = Pass(s.trace, n);
    std::set<std::string> want = every;
    if (p["loop"] == "title") want.insert(title_only.begin(), title_only.end());
    std::set<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.insert(it.key());
    // Comparing whole sets fails on a key too many as well as on one that is missing.
    EXPECT_EQ(keys, want) << "pass " << n;
  }
  const nlohmann::json& first = Pass(s.trace, 1);
  EXPECT_EQ(first["loop"], "title");
  EXPECT_EQ(first["grid"], std::string(18, '1'));
  EXPECT_TRUE(first["shots"].is_array());
  EXPECT_TRUE(first["enemy_shots"].is_array());
  EXPECT_TRUE(first["explosions"].is_array());
  EXPECT_EQ(first["audio"], nlohmann::json::array({"music_menu:-1"}));
  EXPECT_EQ(first["rand_calls"], 320) << "the start-up scatters 320 stars";
  EXPECT_EQ(Pass(s.trace, 2)["loop"], "frame");
}

TEST(Screenshot, IsA320By240BmpOfTheRequestedPasses) {
  TempDir dir;
  // The game starts in a folder of its own, so a.bmp turning up in "run" and b.bmp beside it shows
  // that relative and absolute names are treated differently.
  fs::create_directory(dir.File("run"));
  // A relative name is taken from the folder the game was started in.
  RunResult r = RunGame({"--headless", "--data", KZ_ASSETS, "--frames", "6", "--screenshot", "2:a.bmp", "--screenshot",
                         "5:" + dir.File("b.bmp"), "--screenshot", "9:never.bmp"},
                        dir.File("run"));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& path : {dir.File("run/a.bmp"), dir.File("b.bmp")}) {
    Image image;
    ASSERT_TRUE(LoadBmp(path, &image)) << path;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
  }
  EXPECT_FALSE(fs::exists(dir.File("run/never.bmp"))) << "a pass that is never reached writes nothing";
}

TEST(Record, ReplayingARecordingGivesTheSameGame) {
  TempDir dir;
  std::string rec = dir.File("rec.txt");
  // The script mixes held buttons, two buttons at once and pauses between presses. It moves to
  // CREDIT and back, chooses PLAY on pass 16 and reaches play on pass 267. It covers 296 passes,
  // so the last 4 of the 300 lie beyond its end.
  const char* script = "3 -\n2 DOWN\n1 -\n1 X\n4 -\n1 UP\n1 UP+START\n2 -\n1 START\n250 -\n20 LEFT+X\n10 RIGHT+START\n";
  ScenarioResult first = PlayScenario({script, 300, {"--record", rec}});
  ASSERT_EQ(first.run.status, 0) << first.run.err;
  std::string recorded = ReadText(rec);
  ASSERT_FALSE(recorded.empty());
  // What the first run wrote is used unchanged as the second run's script, so the recording has to
  // be a valid script that gives the same state on every pass.
  ScenarioResult second = PlayScenario({recorded, 300, {}});
  ASSERT_EQ(second.run.status, 0) << second.run.err;
  // Equal lengths are required first, because the loop indexes both traces by the first one's
  // size.
  ASSERT_EQ(first.trace.size(), second.trace.size());
  for (size_t i = 0; i < first.trace.size(); ++i) {
    ASSERT_EQ(first.trace[i], second.trace[i]) << "pass " << i + 1;
  }
}

}  // namespace
