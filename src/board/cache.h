// The board's most read answers (GET /api/board and GET /) kept in memory
// and rendered again only when the board changed: a read never waits for a
// write. Changes are learnt from the database's board version (a number its
// triggers raise whenever a player's best game or name changes, whoever made
// the change: this process, its workers, another board sharing the
// database, the operator's commands). While the page is being read, a
// thread of the cache's own looks at the version every kCheckSeconds (and
// renders again when it changed), so no read queries the database; a read
// after a quiet spell (the page older than kStaleSeconds) looks itself
// first. So a board answers with what was true at most kStaleSeconds ago.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class BoardCache {
 public:
  static constexpr double kCheckSeconds = 0.1;
  static constexpr double kStaleSeconds = 0.3;
  // The thread stops looking once the page was not read for this long.
  static constexpr double kIdleSeconds = 2;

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

  BoardCache(VersionFn version, RenderFn render);
  ~BoardCache();
  BoardCache(const BoardCache&) = delete;
  BoardCache& operator=(const BoardCache&) = delete;

  // The page; looked at first by this request when there is none or it is
  // older than kStaleSeconds (null when the database fails then).
  std::shared_ptr<const Page> Get();
  // Ends the cache's thread (before what the functions use goes away).
  void Stop();

 private:
  static double Now();
  bool Refresh();
  void Loop();

  VersionFn version_;
  RenderFn render_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<const Page> page_;
  double checked_ = -1e9;  // when the version was last looked at
  double read_ = -1e9;     // when the page was last read
  bool looking_ = false;   // the thread looks every kCheckSeconds
  bool stop_ = false;
  std::mutex render_mutex_;  // one look at a time
  std::thread thread_;
};
