// Requests counted per key (a player, an address) over a sliding minute.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimit {
 public:
  // At most per_minute requests per key in any 60 seconds; 0: no limit.
  explicit RateLimit(long long per_minute) : per_minute_(per_minute) {}
  // Counts a request of key at now (seconds); false when it is one too many.
  bool Allow(const std::string& key, double now);

 private:
  long long per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<double>> seen_;
  double swept_ = 0;
};
