#include "board/rate_limit.h"

namespace {
// The most keys remembered: past it, the forgotten keys start afresh (the
// memory stays bounded whatever the clients do).
constexpr size_t kMaxKeys = 100000;
}  // namespace

bool RateLimit::Allow(const std::string& key, double now) {
  if (per_minute_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (now - swept_ > 60 || seen_.size() > kMaxKeys) {
    for (auto it = seen_.begin(); it != seen_.end();) {
      while (!it->second.empty() && now - it->second.front() >= 60) it->second.pop_front();
      it = it->second.empty() ? seen_.erase(it) : std::next(it);
    }
    if (seen_.size() > kMaxKeys) seen_.clear();
    swept_ = now;
  }
  std::deque<double>& times = seen_[key];
  while (!times.empty() && now - times.front() >= 60) times.pop_front();
  if (static_cast<long long>(times.size()) >= per_minute_) return false;
  times.push_back(now);
  return true;
}
