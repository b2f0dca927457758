// Where the hall of fame lives, and the words its files use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/hall_of_fame.h"

namespace {

// Tests three separate parts: the choice of the data folder from two base paths, the one-line note
// of a game with its words for how a game ended, and the marks of games sent to the board. The
// marks test works on a real folder under /tmp, and its order matters, since its four HallOfFame
// objects pass marks on only through the files there. The first saves, the second reads back, the
// third loads after a run was deleted and saves again, and the fourth checks what that save left.
struct HomeCase {
  const char* xdg;
  const char* home;
  const char* want;
};

TEST(DataHomePath, FollowsTheBaseDirectoryRules) {
  const HomeCase cases[] = {
      {"/x/data", "/home/p", "/x/data/korvozap"},
      {nullptr, "/home/p", "/home/p/.local/share/korvozap"},
      {"", "/home/p", "/home/p/.local/share/korvozap"},
      {"relative/data", "/home/p", "/home/p/.local/share/korvozap"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "not/absolute", ""},
  };
  for (const HomeCase& c : cases) {
    // Either path may be null, and a null char pointer must not be streamed, so the message says
    // (unset) for it.
    EXPECT_EQ(DataHomePath(c.xdg, c.home), c.want)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(GameNote, ReadsBackWhatItWrites) {
  char note[kGameNoteSize];
  FormatGameNote(GameEntry{5, 656, GameEnd::kLeft, 1200, 1}, "2026-12-16T17:05:12Z", note, sizeof note);
  EXPECT_STREQ(note, "game 5 656 left 1200 1 2026-12-16T17:05:12Z");
  for (GameEnd e : {GameEnd::kGameOver, GameEnd::kLeft, GameEnd::kUnfinished}) {
    GameEnd back = GameEnd::kUnfinished;
    ASSERT_TRUE(ParseGameEndWord(GameEndWord(e), &back));
    EXPECT_EQ(back, e);
  }
  GameEnd end;
  EXPECT_FALSE(ParseGameEndWord("game over", &end)) << "the files use one word";
}

// The board's marks of games sent are kept in the index beside their runs:
// read back as written (a reason with spaces too), and gone with their run.
TEST(BoardMarks, SurviveTheIndexAndGoWithTheirRun) {
  // mkdtemp writes the chosen name over the X's, so this has to be an array of its own and not a
  // pointer to a literal.
  char folder[] = "/tmp/kz-marks-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string runs = std::string(folder) + "/runs";
  ASSERT_EQ(mkdir(runs.c_str(), 0700), 0);
  for (const char* name : {"run-a.txt", "run-b.txt"}) {
    std::FILE* f = std::fopen((runs + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("30 -\n# game 1 20 left 100 1 2026-12-16T17:05:12Z\n", f);
    std::fclose(f);
  }
  std::vector<std::string> messages;
  HallOfFame hall;
  hall.Load(folder, &messages);
  BoardMark verified;
  verified.run = "run-a.txt";
  verified.first_pass = 1;
  verified.state = BoardState::kVerified;
  verified.id = 41;
  verified.rank = 12;
  // The copy keeps first_pass 1 and id 41, so a lookup that went by the pass alone could not tell
  // the two marks apart.
  BoardMark refused = verified;
  refused.run = "run-b.txt";
  refused.state = BoardState::kRefused;
  refused.rank = 0;
  // The line break must come back as one space, or the mark would take two lines.
  refused.reason = "a check fails at pass 60\n(build x)";
  hall.SetMark(verified);
  hall.SetMark(refused);
  Error error;
  ASSERT_TRUE(hall.Save(&error)) << error.text;

  HallOfFame again;
  again.Load(folder, &messages);
  EXPECT_TRUE(messages.empty()) << messages[0];
  const BoardMark* a = again.MarkOf("run-a.txt", 1);
  const BoardMark* b = again.MarkOf("run-b.txt", 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(BoardMarkText(*a), "ON THE BOARD: RANK 12");
  EXPECT_EQ(a->id, 41);
  EXPECT_EQ(b->reason, "a check fails at pass 60 (build x)") << "one line in the index";
  EXPECT_EQ(BoardMarkText(*b), "REFUSED: a check fails at pass 60 (build x)");
  EXPECT_NE(ScoresJson(again).find("\"board\":{\"state\":\"verified\",\"id\":41,\"rank\":12,\"reason\":\"\"}"),
            std::string::npos)
      << ScoresJson(again);
  EXPECT_NE(ScoresText(again).find("board: REFUSED: a check fails"), std::string::npos) << ScoresText(again);

  // The run deleted: its mark goes with it, and the index reads again.
  ASSERT_EQ(unlink((runs + "/run-b.txt").c_str()), 0);
  HallOfFame third;
  third.Load(folder, &messages);
  EXPECT_EQ(third.MarkOf("run-b.txt", 1), nullptr);
  ASSERT_TRUE(third.Save(&error)) << error.text;
  HallOfFame fourth;
  // Loading with run-b.txt gone may have left a message, so the list is emptied before the fourth
  // load is judged.
  messages.clear();
  fourth.Load(folder, &messages);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(fourth.marks().size(), 1u);
  // rmdir removes only empty folders: the files go first, then runs, then the folder around it.
  for (const char* name : {"/runs/run-a.txt", "/index.txt"}) unlink((std::string(folder) + name).c_str());
  rmdir(runs.c_str());
  rmdir(folder);
}

}  // namespace
