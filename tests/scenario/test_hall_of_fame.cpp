// Runs kept and the hall of fame, through the headless binary: a kept game to
// game over and a game left with SELECT followed by a second one, their
// entries, --watch replaying exactly their passes, the index and the runs
// damaged by hand, pruning, and a data folder that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using Trace = std::vector<nlohmann::json>;

// One game: PLAY, then the ship stays in the middle firing until game over.
const std::string kOneGame = "1 START\n250 -\n20000 X\n";
constexpr long long kOneGamePasses = 9000;
// Two games: PLAY at pass 5, 400 passes firing, SELECT; the title for 30
// passes, PLAY again and firing until game over.
const std::string kTwoGames = "4 -\n1 START\n250 -\n400 X\n1 SELECT\n30 -\n1 START\n20000 X\n";
constexpr long long kTwoGamesPasses = 9000;

struct Kept {
  RunResult run;
  Trace trace;
};

// Plays a script headless with --keep-runs into the data folder `home`.
Kept KeepRun(const TempDir& dir, const std::string& script, long long passes, const std::string& home) {
  WriteText(dir.File("input.txt"), script);
  Kept k;
  k.run = RunGame({"--headless", "--keep-runs", "--data-home", home, "--data", KZ_ASSETS, "--input",
                   dir.File("input.txt"), "--trace", dir.File("kept.jsonl"), "--frames", std::to_string(passes)},
                  dir.path());
  k.trace = ReadTrace(dir.File("kept.jsonl"));
  return k;
}

struct Table {
  RunResult run;
  nlohmann::json games;
};

Table Scores(const std::string& home) {
  Table t;
  t.run = RunGame({"--scores", "--json", "--data-home", home});
  if (t.run.status == 0) t.games = nlohmann::json::parse(t.run.out, nullptr, false);
  return t;
}

// --watch N headless, with a trace.
Trace Watch(const TempDir& dir, const std::string& home, int rank, RunResult* run) {
  std::string trace = dir.File("watch-" + std::to_string(rank) + ".jsonl");
  fs::remove(trace);
  *run = RunGame(
      {"--headless", "--watch", std::to_string(rank), "--data-home", home, "--data", KZ_ASSETS, "--trace", trace},
      dir.path());
  return ReadTrace(trace);
}

// The trace lines of passes first..last of a trace (passes from 1).
Trace Lines(const Trace& t, long long first, long long last) {
  if (first < 1 || last > static_cast<long long>(t.size()) || first > last) return {};
  return Trace(t.begin() + (first - 1), t.begin() + last);
}

std::vector<std::string> RunFiles(const std::string& home) {
  std::vector<std::string> names;
  if (!fs::exists(home + "/runs")) return names;
  for (const auto& e : fs::directory_iterator(home + "/runs")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder of a kept one-game run, made once for the tests that damage it.
class HallOfFame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    one_ = new Kept(KeepRun(*dir_, kOneGame, kOneGamePasses, dir_->File("one")));
    // As the run left it, before any table was shown.
    fs::copy(dir_->File("one"), dir_->File("fresh"), fs::copy_options::recursive);
  }
  static void TearDownTestSuite() {
    delete one_;
    delete dir_;
  }
  static TempDir* dir_;
  static Kept* one_;
};
TempDir* HallOfFame::dir_ = nullptr;
Kept* HallOfFame::one_ = nullptr;

TEST_F(HallOfFame, AGameToGameOverIsOneEntryWithTheTracesLastScore) {
  ASSERT_EQ(one_->run.status, 0) << one_->run.err;
  EXPECT_EQ(one_->run.err, "");
  ASSERT_EQ(RunFiles(dir_->File("one")).size(), 1u);
  Table t = Scores(dir_->File("one"));
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  ASSERT_EQ(t.games.size(), 1u) << t.run.out;
  const nlohmann::json& g = t.games[0];
  long long last = g["last_pass"];
  ASSERT_GT(last, 1000);
  ASSERT_LE(last, static_cast<long long>(one_->trace.size()));
  // The pass that went back to the title, after the game-over screen.
  EXPECT_EQ(Pass(one_->trace, last)["gamestate"], 0);
  EXPECT_EQ(Pass(one_->trace, last - 1)["gamestate"], 4);
  EXPECT_EQ(g["score"], Pass(one_->trace, last)["score"]);
  EXPECT_GT(g["score"].get<int>(), 0);
  EXPECT_EQ(g["world"], Pass(one_->trace, last)["world"]);
  EXPECT_EQ(g["rank"], 1);
  EXPECT_EQ(g["ended"], "game over");
  EXPECT_EQ(g["first_pass"], 1);
  EXPECT_EQ(g["passes"], last);
  EXPECT_EQ(g["run"], dir_->File("one") + "/runs/" + RunFiles(dir_->File("one"))[0]);
  EXPECT_EQ(g["date"].get<std::string>().size(), 20u);

  RunResult watched;
  Trace w = Watch(*dir_, dir_->File("one"), 1, &watched);
  ASSERT_EQ(watched.status, 0) << watched.err;
  EXPECT_EQ(w, Lines(one_->trace, 1, last)) << "--watch replays exactly the game's passes";
}

TEST_F(HallOfFame, TheTableAsTextMarksANewGameOnce) {
  TempDir d;
  fs::copy(dir_->File("fresh"), d.File("h"), fs::copy_options::recursive);
  RunResult first = RunGame({"--scores", "--data-home", d.File("h")});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("RANK"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("   1 "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("game over"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("NEW"), std::string::npos) << first.out;
  RunResult again = RunGame({"--scores", "--data-home", d.File("h")});
  EXPECT_EQ(again.out.find("NEW"), std::string::npos) << again.out;
  EXPECT_EQ(again.err, "");
}

TEST_F(HallOfFame, ARunWhoseChecksFailIsMarkedAndNotPlayed) {
  TempDir d;
  const std::string home = d.File("h");
  fs::copy(dir_->File("fresh"), home, fs::copy_options::recursive);
  const std::string run = home + "/runs/" + RunFiles(home)[0];
  // The buttons of ten seconds into the game changed by hand: the ship goes
  // left where it stood still.
  std::string text = ReadText(run);
  size_t check = text.find("# check 600 ");
  ASSERT_NE(check, std::string::npos);
  size_t line = text.find('\n', check) + 1;
  size_t end = text.find('\n', line);
  ASSERT_EQ(text.substr(end - 2, 2), " X") << text.substr(line, end - line);
  text.replace(end - 1, 1, "LEFT+X");
  WriteText(run, text);

  RunResult watched;
  Watch(d, home, 1, &watched);
  EXPECT_EQ(watched.status, 3) << watched.err;
  EXPECT_NE(watched.err.find("diverged"), std::string::npos) << watched.err;
  Table t = Scores(home);
  ASSERT_EQ(t.games.size(), 1u);
  EXPECT_EQ(t.games[0]["checks_failed"], true);
  RunResult text_table = RunGame({"--scores", "--data-home", home});
  EXPECT_NE(text_table.out.find("checks failed"), std::string::npos) << text_table.out;
  RunResult again;
  Trace none = Watch(d, home, 1, &again);
  EXPECT_EQ(again.status, 3);
  EXPECT_NE(again.err.find("not played"), std::string::npos) << again.err;
  EXPECT_TRUE(none.empty());
}

TEST(HallOfFameGames, AGameLeftWithSelectAndASecondGameAreTwoEntriesEachWatchedExactly) {
  TempDir dir;
  Kept k = KeepRun(dir, kTwoGames, kTwoGamesPasses, dir.File("home"));
  ASSERT_EQ(k.run.status, 0) << k.run.err;
  Table t = Scores(dir.File("home"));
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  ASSERT_EQ(t.games.size(), 2u) << t.run.out;
  // The SELECT game scored less than the full one: it ranks second.
  const nlohmann::json& left = t.games[1];
  const nlohmann::json& over = t.games[0];
  const long long select = 5 + 250 + 400 + 1;
  EXPECT_EQ(left["ended"], "left");
  EXPECT_EQ(left["first_pass"], 5);
  EXPECT_EQ(left["last_pass"], select);
  EXPECT_EQ(left["score"], Pass(k.trace, select)["score"]);
  EXPECT_EQ(over["ended"], "game over");
  EXPECT_EQ(over["first_pass"], select + 31);
  EXPECT_GT(over["score"].get<int>(), left["score"].get<int>());
  long long last = over["last_pass"];
  EXPECT_EQ(Pass(k.trace, last)["gamestate"], 0);
  EXPECT_EQ(over["score"], Pass(k.trace, last)["score"]);

  for (int rank : {1, 2}) {
    const nlohmann::json& g = t.games[static_cast<size_t>(rank - 1)];
    RunResult watched;
    Trace w = Watch(dir, dir.File("home"), rank, &watched);
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_EQ(w, Lines(k.trace, g["first_pass"], g["last_pass"])) << "rank " << rank;
  }
  RunResult none;
  Watch(dir, dir.File("home"), 3, &none);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("holds 2 games"), std::string::npos) << none.err;
}

// ---- damage by hand -----------------------------------------------------------------------

struct Damage {
  std::string name;
  // Damages the copied folder; `run` is the run file's path.
  void (*apply)(const std::string& home, const std::string& run);
  size_t games;         // entries left in the table
  std::string message;  // in the first start's standard error ("" = none)
};
// Cuts a file short after the last whole line of its first `keep` part.
void Truncate(const std::string& path, double keep) {
  std::string text = ReadText(path);
  size_t end = text.rfind('\n', static_cast<size_t>(static_cast<double>(text.size()) * keep));
  fs::resize_file(path, end == std::string::npos ? 0 : end + 1);
}
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}

const Damage kDamages[] = {
    {"IndexMissing", [](const std::string& h, const std::string&) { fs::remove(h + "/index.txt"); }, 1, ""},
    {"IndexEmpty", [](const std::string& h, const std::string&) { WriteText(h + "/index.txt", ""); }, 1, "damaged"},
    {"IndexCutShort", [](const std::string& h, const std::string&) { Truncate(h + "/index.txt", 0.6); }, 1, "damaged"},
    {"IndexNotText",
     [](const std::string& h, const std::string&) {
       WriteText(h + "/index.txt",
                 "\x7f"
                 "ELF\x01\x02");
     },
     1, "damaged"},
    {"IndexScoreEditedByHand",
     [](const std::string& h, const std::string&) { Replace(h + "/index.txt", " game-over ", " game-over 9"); }, 1,
     "changed by hand"},
    {"RunDeleted", [](const std::string&, const std::string& r) { fs::remove(r); }, 0, "is gone"},
    {"RunCutShort", [](const std::string&, const std::string& r) { Truncate(r, 0.5); }, 0, "no longer holds"},
    {"RunNotARecording", [](const std::string&, const std::string& r) { WriteText(r, "this is not\na recording\n"); },
     0, "cannot be read"},
    {"RunGameNoteBeyondItsPasses",
     [](const std::string&, const std::string& r) { Replace(r, "# game 1 ", "# game 1 9"); }, 0, "does not hold"},
};

class DamagedHallOfFame : public HallOfFame, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedHallOfFame, IsReadWithOneMessageAndTheIndexRebuilt) {
  const Damage& d = GetParam();
  ASSERT_EQ(one_->run.status, 0) << one_->run.err;
  TempDir copy;
  const std::string home = copy.File("h");
  fs::copy(dir_->File("one"), home, fs::copy_options::recursive);
  std::vector<std::string> runs = RunFiles(home);
  ASSERT_EQ(runs.size(), 1u);
  d.apply(home, home + "/runs/" + runs[0]);

  Table t = Scores(home);
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  EXPECT_EQ(t.games.size(), d.games) << t.run.out;
  if (d.games == 1) {
    EXPECT_EQ(t.games[0]["score"], Pass(one_->trace, t.games[0]["last_pass"])["score"]);
  }
  if (d.message.empty()) {
    EXPECT_EQ(t.run.err, "");
  } else {
    EXPECT_NE(t.run.err.find(d.message), std::string::npos) << t.run.err;
    EXPECT_EQ(std::count(t.run.err.begin(), t.run.err.end(), '\n'), 1) << "one message: " << t.run.err;
  }
  // The index was written again: the next start reads it without a word.
  Table again = Scores(home);
  EXPECT_EQ(again.run.err, "");
  EXPECT_EQ(again.games.size(), d.games);

  // And a game still starts and keeps its run beside them.
  TempDir play;
  Kept k = KeepRun(play, "1 START\n", 300, home);
  EXPECT_EQ(k.run.status, 0) << k.run.err;
  EXPECT_EQ(Scores(home).games.size(), d.games + 1);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedHallOfFame, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// ---- bounds -------------------------------------------------------------------------------

// A run file as the game writes it, holding `passes` passes and one game
// (none when score is negative).
void FakeRun(const std::string& path, int score, long long passes, std::time_t mtime, size_t padding = 0) {
  std::ofstream out(path);
  out << "# Korvo Zap input recording: COUNT BUTTONS per line\n" << passes << " -\n";
  if (score >= 0) out << "# game 1 " << passes << " left " << score << " 1 2026-01-01T00:00:00Z\n";
  std::string pad(100, 'x');
  for (size_t i = 0; i < padding / 102; ++i) out << "# " << pad << "\n";
  out.close();
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(HallOfFameBounds, RunsOfTheTableAndTheNewestTwentyOthersAreKept) {
  TempDir dir;
  const std::string home = dir.File("h");
  fs::create_directories(home + "/runs");
  // 40 old runs: the ten best scores are the oldest, so that age alone would
  // throw them away.
  for (int i = 0; i < 40; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "run-2026010%d-0000%02d-1.txt", 1 + i / 10, i);
    FakeRun(home + "/runs/" + name, i < 10 ? 100000 - i : 100 + i, 500, 1700000000 + i * 60);
  }
  Kept k = KeepRun(dir, "1 START\n", 300, home);
  ASSERT_EQ(k.run.status, 0) << k.run.err;
  std::vector<std::string> runs = RunFiles(home);
  ASSERT_EQ(runs.size(), 30u);  // the ten best, twenty others (this one among them)
  for (int i = 0; i < 10; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "run-20260101-0000%02d-1.txt", i);
    EXPECT_NE(std::find(runs.begin(), runs.end(), name), runs.end()) << name;
  }
  // The others kept are the newest: 21..39 and this run.
  EXPECT_EQ(std::find(runs.begin(), runs.end(), "run-20260103-000020-1.txt"), runs.end());
  EXPECT_NE(std::find(runs.begin(), runs.end(), "run-20260103-000021-1.txt"), runs.end());
  Table t = Scores(home);
  EXPECT_EQ(t.run.err, "");
  ASSERT_EQ(t.games.size(), 10u);
  EXPECT_EQ(t.games[0]["score"], 100000);
}

TEST(HallOfFameBounds, TheFolderStaysUnderItsSizeLimitOldestUnneededFirst) {
  TempDir dir;
  const std::string home = dir.File("h");
  fs::create_directories(home + "/runs");
  // Five runs of 12 MB (60 MB): the oldest holds the one game, the others
  // none.
  for (int i = 0; i < 5; ++i) {
    FakeRun(home + "/runs/run-2026010" + std::to_string(i + 1) + "-000000-1.txt", i == 0 ? 5000 : -1, 500,
            1700000000 + i * 60, 12u << 20);
  }
  Kept k = KeepRun(dir, "1 START\n", 300, home);
  ASSERT_EQ(k.run.status, 0) << k.run.err;
  std::vector<std::string> runs = RunFiles(home);
  uintmax_t total = 0;
  for (const std::string& r : runs) total += fs::file_size(home + "/runs/" + r);
  EXPECT_LE(total, 50u << 20);
  EXPECT_NE(std::find(runs.begin(), runs.end(), "run-20260101-000000-1.txt"), runs.end()) << "the best game's run";
  EXPECT_EQ(std::find(runs.begin(), runs.end(), "run-20260102-000000-1.txt"), runs.end()) << "the oldest other";
  EXPECT_NE(std::find(runs.begin(), runs.end(), "run-20260105-000000-1.txt"), runs.end()) << "the newest";
}

TEST(HallOfFameBounds, AFolderThatCannotBeWrittenIsOneMessageAndPlayGoesOn) {
  TempDir dir;
  // A file where the data folder's runs/ would go: no one, root included,
  // can make the folder.
  WriteText(dir.File("home"), "");
  const std::string home = dir.File("home") + "/korvozap";
  Kept k = KeepRun(dir, kOneGame, 400, home);
  EXPECT_EQ(k.run.status, 0) << k.run.err;
  EXPECT_EQ(k.trace.size(), 400u) << "play went on";
  EXPECT_NE(k.run.err.find("cannot keep this run"), std::string::npos) << k.run.err;
  EXPECT_EQ(std::count(k.run.err.begin(), k.run.err.end(), '\n'), 1) << k.run.err;
}

}  // namespace
