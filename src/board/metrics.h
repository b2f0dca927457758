// What the board counts about itself: every request answered (by method,
// route and status, with its time), the runs accepted, the refusals for
// rate, and the workers alive; and from the database, the runs by status and
// the verifications with their CPU time; given as /metrics in Prometheus' text format
// and as /healthz for a load balancer. Each request is also logged in one
// line on standard error (journald, or a file that logrotate turns).
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board/records.h"

// What the database and the HTTP library say at the time of a look.
struct Gauges {
  bool database = false;                                // the database answered
  std::vector<std::pair<std::string, long long>> runs;  // runs by status
  long long connections = -1;                           // connections open; -1: unknown
  std::vector<VerificationTotal> verifications;         // by every worker on the database
};

class Metrics {
 public:
  // The route a request is counted under: a pattern ("/api/runs/{id}"), never
  // the path itself, so that the number of series stays bounded.
  static const char* RouteOf(const std::string& path);
  // A method as counted: one of the known ones, else "other".
  static const char* MethodOf(const char* method);

  // A request answered (status 0: the client left before an answer).
  void Request(const char* method, const char* route, unsigned status, double seconds);
  void RunAccepted() { runs_accepted_++; }
  // The verification workers the board keeps, and how many run now.
  void SetWorkers(int wanted, int alive) {
    workers_wanted_ = wanted;
    workers_alive_ = alive;
  }

  // /metrics: the exposition text (version 0.0.4).
  std::string Text(const Gauges& gauges) const;
  // /healthz: 200 when the database answers and every worker runs, else 503;
  // the body says what was found, in JSON.
  unsigned Health(const Gauges& gauges, std::string* body) const;

  static constexpr int kBuckets = 14;
  static const double kBounds[kBuckets];  // seconds, the histogram's upper bounds

 private:
  struct Histogram {
    long long counts[kBuckets + 1] = {};  // the last: above every bound
    double sum = 0;
    long long count = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, unsigned>, long long> requests_;
  std::map<std::string, Histogram> durations_;  // by route
  long long rate_limited_ = 0;
  std::atomic<long long> runs_accepted_{0};
  std::atomic<int> workers_wanted_{0};
  std::atomic<int> workers_alive_{0};
};

// The request's line in the log: time (UTC, milliseconds), address, method,
// route, path, status and milliseconds.
void LogRequest(const std::string& address, const char* method, const char* route, const std::string& path,
                unsigned status, double seconds);
