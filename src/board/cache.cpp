#include "board/cache.h"

#include <chrono>

BoardCache::BoardCache(VersionFn version, RenderFn render)
    : version_(std::move(version)), render_(std::move(render)), thread_([this] { Loop(); }) {}

BoardCache::~BoardCache() { Stop(); }

double BoardCache::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BoardCache::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const BoardCache::Page> BoardCache::Get() {
  const double now = Now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    read_ = now;
    if (!looking_ && !stop_) {
      looking_ = true;
      wake_.notify_one();
    }
    if (page_ && now - checked_ < kStaleSeconds) return page_;
  }
  // None yet, or after a quiet spell: this request looks first.
  if (!Refresh()) return nullptr;  // the database failed: the caller answers 503
  std::lock_guard<std::mutex> lock(mutex_);
  return page_;
}

// Looks at the version and renders when it changed; false when the database
// failed (the page stays as it was).
bool BoardCache::Refresh() {
  std::lock_guard<std::mutex> one(render_mutex_);
  const double now = Now();
  std::shared_ptr<const Page> current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current = page_;
    if (current && now - checked_ < kCheckSeconds) return true;  // looked at just now
  }
  long long v = 0;
  if (!version_(&v)) return false;
  std::shared_ptr<const Page> fresh = current;
  if (!current || current->version != v) {
    auto page = std::make_shared<Page>();
    if (!render_(v, page.get())) return false;
    fresh = page;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  page_ = fresh;
  checked_ = now;
  return true;
}

void BoardCache::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || looking_; });
    if (stop_) return;
    if (Now() - read_ > kIdleSeconds) {
      looking_ = false;
      continue;
    }
    lock.unlock();
    Refresh();
    lock.lock();
    wake_.wait_for(lock, std::chrono::duration<double>(kCheckSeconds), [this] { return stop_; });
  }
}
