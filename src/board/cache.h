// The board's most read answers (GET /api/board and GET /) kept in memory
// and rendered again only when the board changed: a read never waits for a
// write, nor queries the database. Changes are learnt from the database's
// board version (a number its triggers raise whenever a player's best game
// or name changes, whoever made the change: this process, its workers,
// another board sharing the database, the operator's commands), looked at
// no more often than every kCheckSeconds; so a board answers with what was
// true at most that long ago.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class BoardCache {
 public:
  static constexpr double kCheckSeconds = 0.1;

  struct Page {
    long long version = 0;
    std::string json;  // GET /api/board (limit 100, offset 0)
    std::string html;  // GET /
    std::string etag;  // the same for both, quoted
  };
  // Reads the database's board version; false when it cannot be read.
  using VersionFn = std::function<bool(long long* version)>;
  // Renders the page for a version; false when the database failed.
  using RenderFn = std::function<bool(long long version, Page* page)>;

  // The page, looked at again when it is older than kCheckSeconds, and
  // rendered again when its version changed. While one request renders, the
  // others are given the page it replaces. Null when there is none and the
  // database fails.
  std::shared_ptr<const Page> Get(double now, const VersionFn& version, const RenderFn& render);

 private:
  std::mutex mutex_;
  std::shared_ptr<const Page> page_;
  double checked_ = -1e9;
  bool refreshing_ = false;
};
