#include "board/cache.h"

std::shared_ptr<const BoardCache::Page> BoardCache::Get(double now, const VersionFn& version, const RenderFn& render) {
  std::shared_ptr<const Page> current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current = page_;
    if (current && (now - checked_ < kCheckSeconds || refreshing_)) return current;
    refreshing_ = true;
  }
  // This request looks at the version, and renders when it changed.
  long long v = 0;
  std::shared_ptr<const Page> fresh = current;
  bool ok = version(&v);
  if (ok && (!current || current->version != v)) {
    auto page = std::make_shared<Page>();
    ok = render(v, page.get());
    if (ok) fresh = page;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  refreshing_ = false;
  if (!ok) return nullptr;  // the database failed: the caller answers 503
  page_ = fresh;
  checked_ = now;
  return fresh;
}
