// The stores' connections, each set up alike: a SQLite connection that did
// not make the tables (a request thread's, a worker's) checks references as
// the first does, and the file is its owner's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "board/store.h"

namespace {

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/kz-store-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/data/board.db";
  }
  void TearDown() override {
    for (const char* end : {"", "-wal", "-shm"}) unlink((path_ + end).c_str());
    rmdir((folder_ + "/data").c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_, path_;
};

TEST_F(SqliteStoreTest, EveryConnectionChecksReferences) {
  Error error;
  std::unique_ptr<Store> first = OpenStore("sqlite:" + path_, &error);
  ASSERT_TRUE(first && first->Prepare(&error)) << error.text;
  // A second connection, as the pool's others and the workers' open theirs.
  std::unique_ptr<Store> second = OpenStore("sqlite:" + path_, &error);
  ASSERT_TRUE(second) << error.text;
  long long id = 0;
  EXPECT_NE(second->AddRun(424242, "1 -\n", "digest", 0, 4, &id, &error), Added::kAdded)
      << "a run of a player that does not exist was stored";
  EXPECT_EQ(second->AddPlayer("alice", "hash-1", &error), Added::kAdded) << error.text;
  EXPECT_EQ(second->AddPlayer("ALICE", "hash-2", &error), Added::kTaken);
}

TEST_F(SqliteStoreTest, TheFileIsTheOwnersAlone) {
  Error error;
  std::unique_ptr<Store> store = OpenStore("sqlite:" + path_, &error);
  ASSERT_TRUE(store && store->Prepare(&error)) << error.text;
  ASSERT_EQ(store->AddPlayer("bob", "hash", &error), Added::kAdded) << error.text;
  for (const char* end : {"", "-wal"}) {
    struct stat st;
    ASSERT_EQ(stat((path_ + end).c_str(), &st), 0) << path_ << end;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path_ << end;
  }
}

}  // namespace
