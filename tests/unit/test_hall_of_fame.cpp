// Where the hall of fame lives, and the words its files use.
#include <gtest/gtest.h>

#include <string>

#include "harness/hall_of_fame.h"

namespace {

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

}  // namespace
