#include "board/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "board/cache.h"
#include "board/html.h"
#include "board/limits.h"
#include "board/log.h"
#include "board/metrics.h"
#include "board/rate_limit.h"
#include "board/site.h"
#include "board/site_data.h"
#include "board/store.h"
#include "board/tokens.h"
#include "harness/input_script.h"
#include "state/player_name.h"

using nlohmann::json;

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// JSON text; bytes that are not UTF-8 (a recording's comment quoted in a
// reason) are replaced rather than refused.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// One store connection per request under way, taken from a pool; a request
// waits for one at most kPoolWait seconds (then the board answers 503).
constexpr double kPoolWait = 5;

class StorePool {
 public:
  bool Open(const std::string& url, unsigned count, Error* error) {
    for (unsigned i = 0; i < count; ++i) {
      std::unique_ptr<Store> s = OpenStore(url, error);
      if (!s) return false;
      if (i == 0 && !s->Prepare(error)) return false;
      free_.push_back(std::move(s));
    }
    return true;
  }
  // Null when none came free in time.
  std::unique_ptr<Store> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, std::chrono::duration<double>(kPoolWait), [this] { return !free_.empty(); })) {
      return nullptr;
    }
    std::unique_ptr<Store> s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void Give(std::unique_ptr<Store> s) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(s));
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Store>> free_;
};

// A store connection for the length of a request; false when none came
// free in time.
class Borrowed {
 public:
  explicit Borrowed(StorePool* pool) : pool_(pool), store_(pool->Take()) {}
  ~Borrowed() {
    if (store_) pool_->Give(std::move(store_));
  }
  explicit operator bool() const { return store_ != nullptr; }
  Store* operator->() { return store_.get(); }
  Store* get() { return store_.get(); }

 private:
  StorePool* pool_;
  std::unique_ptr<Store> store_;
};

struct Reply {
  Reply(unsigned status_, std::string body_, std::string type_ = "application/json", std::string cache_ = "no-store",
        std::string etag_ = "")
      : status(status_),
        body(std::move(body_)),
        type(std::move(type_)),
        cache(std::move(cache_)),
        etag(std::move(etag_)) {}
  unsigned status;
  std::string body;
  std::string type;
  std::string cache;     // Cache-Control
  std::string etag;      // empty: none
  std::string location;  // a redirect's target
};

// What the server knows of one request while it arrives.
struct Request {
  double started = 0;
  size_t limit = 0;  // the most body bytes taken
  std::string body;
  bool refused = false;  // a response was queued before the body was read
  // The bytes of the body budget this request holds, and whose they are.
  size_t reserved = 0;
  std::string address;
  // POST /api/runs: the player proven by the token.
  long long player = 0;
  std::string player_name;
  // For the log and the metrics: who asked what, and the answer's status.
  std::string path;
  const char* method = "other";
  const char* route = "other";
  unsigned status = 0;
  // A POST's answer, made on a writer thread while the connection waits.
  std::unique_ptr<Reply> reply;
};

// Requests that write (POST) are answered off the threads that read: their
// connection is suspended while a writer thread waits for the database, so
// a read on the same thread is never held up by a write. A job pushed after
// Stop runs at once on the caller's thread.
class Writers {
 public:
  void Start(unsigned count) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
  }
  void Push(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stop_) {
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return;
      }
    }
    job();
  }
  // Finishes the jobs queued, then ends the threads.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

Reply JsonReply(unsigned status, const json& j) { return Reply{status, Dump(j) + "\n"}; }
Reply HtmlReply(unsigned status, std::string html) {
  return Reply{status, std::move(html), "text/html; charset=utf-8"};
}
Reply ErrorReply(unsigned status, const std::string& reason) { return JsonReply(status, json{{"error", reason}}); }

MHD_Result Send(MHD_Connection* connection, const Reply& reply, bool close = false) {
  MHD_Response* response =
      MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", reply.type.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Cache-Control", reply.cache.c_str());
  if (!reply.etag.empty()) MHD_add_response_header(response, "ETag", reply.etag.c_str());
  // Pages take nothing from elsewhere; the game's page (/play/) runs its
  // WebAssembly and its style sheet, the board's own its inline style.
  if (reply.type.rfind("text/html", 0) == 0) {
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
                            "'unsafe-inline'; img-src 'self' data:");
  }
  if (!reply.location.empty()) MHD_add_response_header(response, "Location", reply.location.c_str());
  if (close) MHD_add_response_header(response, "Connection", "close");
  MHD_Result r = MHD_queue_response(connection, reply.status, response);
  MHD_destroy_response(response);
  return r;
}

// The number at the start of text, all of it digits; false otherwise.
bool ParseCount(const char* text, long long max, long long* out) {
  if (!text || *text < '0' || *text > '9') return false;
  const char* end = text + std::strlen(text);
  long long v = 0;
  auto [at, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || at != end || v > max) return false;
  *out = v;
  return true;
}

json GameJson(const BoardGame& g) {
  return json{{"score", g.score},
              {"world", g.world},
              {"ended", g.ended},
              {"first_pass", g.first_pass},
              {"last_pass", g.last_pass}};
}

const char* TypeOf(const std::string& path) {
  struct Type {
    const char* ending;
    const char* type;
  };
  static const Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"},
      {".wasm", "application/wasm"},         {".css", "text/css"},
      {".json", "application/json"},         {".png", "image/png"},
      {".txt", "text/plain; charset=utf-8"}, {".ico", "image/x-icon"},
  };
  for (const Type& t : kTypes) {
    size_t n = std::strlen(t.ending);
    if (path.size() > n && path.compare(path.size() - n, n, t.ending) == 0) return t.type;
  }
  return "application/octet-stream";
}

// A path under /play/ that names a file of the page's folder: words of
// letters, digits, '_', '-' and '.', none starting with '.', joined by '/'.
bool SafePagePath(const std::string& path) {
  if (path.empty() || path.size() > 200) return false;
  bool word_start = true;
  for (char c : path) {
    if (c == '/') {
      if (word_start) return false;
      word_start = true;
      continue;
    }
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok || (word_start && c == '.')) return false;
    word_start = false;
  }
  return !word_start;
}

// Memory for bodies in flight: each upload takes its declared length from a
// budget for the whole board and one for its address before its first byte
// is read, and gives it back when its request ends. An upload beyond either
// is refused (503, 429) without being read.
class BodyBudget {
 public:
  BodyBudget(size_t total, size_t per_address) : total_(total), per_address_(per_address) {}
  // 0 when taken; else the status to refuse with.
  unsigned Take(const std::string& address, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t& mine = held_[address];
    if (mine + bytes > per_address_) {
      if (mine == 0) held_.erase(address);
      return 429;
    }
    if (used_ + bytes > total_) {
      if (mine == 0) held_.erase(address);
      return 503;
    }
    mine += bytes;
    used_ += bytes;
    return 0;
  }
  void Give(const std::string& address, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = held_.find(address);
    if (it == held_.end()) return;
    it->second -= bytes;
    used_ -= bytes;
    if (it->second == 0) held_.erase(it);
  }

 private:
  std::mutex mutex_;
  size_t total_, per_address_, used_ = 0;
  std::map<std::string, size_t> held_;
};

// Each connection's deadline, from the moment it is accepted (and again from
// the end of each answer, for the next request on it): its request must
// arrive whole, headers included, by then; once the answer is queued, the
// client has kAnswerTimes as long again to take it. A thread of its own looks
// every quarter second and shuts the socket of a connection past its
// deadline; the library then sees it closed and ends it. The idle timeout
// alone would not do: a byte now and then keeps a connection busy forever.
constexpr double kAnswerTimes = 4;

class Deadlines {
 public:
  void Start(double request_timeout) {
    timeout_ = request_timeout;
    sweeper_ = std::thread([this] { Sweep(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
  }
  void Opened(MHD_Connection* connection, int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_[connection] = Entry{fd, Now() + timeout_, false};
  }
  // The library calls back before it closes the socket, so a socket in the
  // table is never one it has closed (and another may have reused).
  void Closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(connection);
  }
  // From now: times the request timeout.
  void Renew(MHD_Connection* connection, double times) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = open_.find(connection);
    if (it != open_.end()) it->second.deadline = Now() + times * timeout_;
  }

 private:
  struct Entry {
    int fd;
    double deadline;
    bool cut;
  };
  void Sweep() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(250));
      double now = Now();
      int cut = 0;
      for (auto& [connection, e] : open_) {
        if (e.cut || now < e.deadline) continue;
        shutdown(e.fd, SHUT_RDWR);
        e.cut = true;
        ++cut;
      }
      if (cut > 0)
        Log("closed %d connection%s past its deadline (%.0f s to send a request)", cut, cut == 1 ? "" : "s", timeout_);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<MHD_Connection*, Entry> open_;
  std::thread sweeper_;
  double timeout_ = 30;
  bool stop_ = false;
};

// The query string of a GET, percent-encoded again (for a redirect).
std::string QueryOf(MHD_Connection* connection) {
  std::string query;
  MHD_get_connection_values(
      connection, MHD_GET_ARGUMENT_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) {
        std::string& q = *static_cast<std::string*>(cls);
        auto encode = [&q](const char* text) {
          for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            if (std::isalnum(*p) || std::strchr("-._~/", *p)) {
              q += static_cast<char>(*p);
            } else {
              char hex[4];
              std::snprintf(hex, sizeof hex, "%%%02X", *p);
              q += hex;
            }
          }
        };
        q += q.empty() ? "?" : "&";
        encode(key);
        if (value) {
          q += "=";
          encode(value);
        }
        return MHD_YES;
      },
      &query);
  return query;
}

// An address as text, the same whatever way it was written ("::1", "0::1");
// empty when text is not an IPv4 or IPv6 address.
std::string CanonicalAddress(const char* text) {
  unsigned char bytes[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN] = "";
  if (inet_pton(AF_INET, text, bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out) ? out : "";
  if (inet_pton(AF_INET6, text, bytes) == 1) return inet_ntop(AF_INET6, bytes, out, sizeof out) ? out : "";
  return "";
}

// Connections at once per address, counted as the library starts each one:
// one past the limit has its socket shut at once (the library then closes
// it). The trusted proxies' own connections are not counted: the proxy
// limits its clients.
class PerAddress {
 public:
  void Set(unsigned limit, const std::vector<std::string>& exempt) {
    limit_ = limit;
    exempt_ = exempt;
  }
  // False when the connection is one too many from its address.
  bool Opened(MHD_Connection* connection, const std::string& address) {
    for (const std::string& e : exempt_) {
      if (e == address) return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned& n = counts_[address];
    if (n >= limit_) return false;
    ++n;
    counted_[connection] = address;
    return true;
  }
  void Closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counted_.find(connection);
    if (it == counted_.end()) return;
    auto n = counts_.find(it->second);
    if (n != counts_.end() && --n->second == 0) counts_.erase(n);
    counted_.erase(it);
  }

 private:
  unsigned limit_ = 16;
  std::vector<std::string> exempt_;
  std::mutex mutex_;
  std::unordered_map<std::string, unsigned> counts_;
  std::unordered_map<MHD_Connection*, std::string> counted_;
};

// How often a header comes in a request.
int HeaderCount(MHD_Connection* connection, const char* name) {
  struct Count {
    const char* name;
    int n;
  } count{name, 0};
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char*) {
        Count& c = *static_cast<Count*>(cls);
        if (strcasecmp(key, c.name) == 0) ++c.n;
        return MHD_YES;
      },
      &count);
  return count.n;
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  StorePool pool;
  std::unique_ptr<RateLimit> per_player;
  std::unique_ptr<RateLimit> per_address;
  std::unique_ptr<BodyBudget> bodies;
  Deadlines deadlines;
  PerAddress connections_per_address;
  MHD_Daemon* daemon = nullptr;
  Writers writers;
  Metrics metrics;
  BoardCache cache;        // the played board's first page
  BoardCache tools_cache;  // the tools board's first page
  std::unique_ptr<Site> site;

  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char* version, const char* upload_data, size_t* upload_size, void** context) {
    return static_cast<Impl*>(cls)->Handle(connection, url, method, version, upload_data, upload_size, context);
  }

  static void Completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    Impl& s = *static_cast<Impl*>(cls);
    Request* request = static_cast<Request*>(*context);
    if (request) {
      double seconds = Now() - request->started;
      s.metrics.Request(request->method, request->route, request->status, seconds);
      LogRequest(request->address, request->method, request->route, request->path, request->status, seconds);
      if (request->reserved > 0) s.bodies->Give(request->address, request->reserved);
    }
    delete request;
    *context = nullptr;
    // The next request on this connection has its time from now.
    s.deadlines.Renew(connection, 1);
  }

  static void Notify(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    Impl& s = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info) s.deadlines.Opened(connection, info->connect_fd);
      if (info && !s.connections_per_address.Opened(connection, s.AddressOf(connection))) {
        shutdown(info->connect_fd, SHUT_RDWR);
      }
    } else {
      s.deadlines.Closed(connection);
      s.connections_per_address.Closed(connection);
    }
  }

  std::string AddressOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
  }

  // The client's address: the peer's, or, when the peer is a trusted proxy,
  // the one its X-Real-IP header gives (once, and an address; else the
  // proxy's own). Nobody else can put an address in its place.
  std::string ClientOf(MHD_Connection* connection) {
    std::string peer = AddressOf(connection);
    bool trusted = false;
    for (const std::string& p : options.trusted_proxies) trusted = trusted || p == peer;
    if (!trusted || HeaderCount(connection, "X-Real-IP") != 1) return peer;
    const char* real = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP");
    std::string client = real ? CanonicalAddress(real) : "";
    return client.empty() ? peer : client;
  }

  MHD_Result Handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
                    const char* upload_data, size_t* upload_size, void** context) {
    std::string path = url;
    bool post = std::strcmp(method, "POST") == 0;
    if (!*context) {
      Request* request = new Request;
      request->started = Now();
      request->address = ClientOf(connection);
      request->path = path;
      request->method = Metrics::MethodOf(method);
      request->route = Metrics::RouteOf(path);
      *context = request;
      // Requests that cannot be read one way only are refused: HTTP/1.1
      // without Host, two lengths, a length beside chunks.
      int lengths = HeaderCount(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0 && HeaderCount(connection, MHD_HTTP_HEADER_HOST) != 1) {
        request->refused = true;
        request->status = 400;
        return Send(connection, ErrorReply(400, "an HTTP/1.1 request needs one Host header"), true);
      }
      if (lengths > 1 || (lengths == 1 && HeaderCount(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING) > 0)) {
        request->refused = true;
        request->status = 400;
        return Send(connection, ErrorReply(400, "the body's length is given twice"), true);
      }
      if (!post) return MHD_YES;
      request->limit = path == "/api/runs" ? kMaxRecordingBytes : kMaxSmallBody;
      // What can be refused from the headers is refused before the body is
      // read: its size, the rate, the memory for it and the token.
      Reply early{0, ""};
      const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      long long size = 0;
      if (!length) {
        early = ErrorReply(411, "a body needs its Content-Length");
      } else if (!ParseCount(length, 1LL << 40, &size) || static_cast<size_t>(size) > request->limit) {
        early = ErrorReply(413, "the body is larger than " + std::to_string(request->limit) + " bytes");
      } else if (path != "/api/players" && path != "/api/runs") {
        early = ErrorReply(path.rfind("/api/", 0) == 0 || path == "/" ? 405 : 404, "no such thing to send to");
      } else if (!per_address->Allow(request->address, Now())) {
        early = ErrorReply(429, "too many requests from this address; wait a minute");
      } else if (unsigned busy = bodies->Take(request->address, static_cast<size_t>(size))) {
        early = busy == 429 ? ErrorReply(429, "too many uploads at once from this address; send one at a time")
                            : ErrorReply(503, "too many uploads at once; try again in a minute");
      } else {
        request->reserved = static_cast<size_t>(size);
        request->body.reserve(request->reserved);
        if (path == "/api/runs") early = Authenticate(connection, request);
      }
      if (early.status != 0) {
        request->refused = true;
        request->status = early.status;
        return Send(connection, early, true);
      }
      return MHD_YES;
    }
    Request* request = static_cast<Request*>(*context);
    if (*upload_size > 0) {
      size_t size = *upload_size;
      *upload_size = 0;
      if (request->refused) return MHD_YES;
      if (Now() - request->started > options.request_timeout) {
        Log("a request from %s took longer than %.0f s to arrive; closed", request->address.c_str(),
            options.request_timeout);
        request->refused = true;
        request->status = 408;
        return Send(connection, ErrorReply(408, "the request took too long to arrive"), true) == MHD_YES ? MHD_YES
                                                                                                         : MHD_NO;
      }
      if (request->body.size() + size > request->limit) {
        request->refused = true;
        request->status = 413;
        request->body.clear();
        request->body.shrink_to_fit();
        // Refused while it is read; if the library cannot answer before the
        // body's end, the connection is closed.
        if (Send(connection, ErrorReply(413, "the body is larger than " + std::to_string(request->limit) + " bytes"),
                 true) != MHD_YES) {
          return MHD_NO;
        }
        return MHD_YES;
      }
      request->body.append(upload_data, size);
      return MHD_YES;
    }
    if (request->refused) return MHD_YES;
    if (post) {
      if (request->reply) {
        request->status = request->reply->status;
        return Send(connection, *request->reply);
      }
      // Arrived whole: the answer has its own time, from now; the library
      // asks again once a writer has made it.
      deadlines.Renew(connection, kAnswerTimes);
      MHD_suspend_connection(connection);
      writers.Push([this, connection, request, path] {
        request->reply = std::make_unique<Reply>(Route(connection, path, "POST", request));
        MHD_resume_connection(connection);
      });
      return MHD_YES;
    }
    // Arrived whole: the answer has its own time, from now.
    deadlines.Renew(connection, kAnswerTimes);
    Reply reply = Route(connection, path, method, request);
    request->status = reply.status;
    return Send(connection, reply);
  }

  static Reply Busy() {
    Log("no database connection came free within %.0f s", kPoolWait);
    return ErrorReply(503, "the board is busy; try again later");
  }

  // The player proven by "Authorization: Bearer TOKEN"; a reply with status 0
  // when proven.
  Reply Authenticate(MHD_Connection* connection, Request* request) {
    long long id = 0;
    std::string name;
    Reply proven = TokenPlayer(connection, &id, &name);
    if (proven.status != 0) return proven;
    if (!per_player->Allow(name, Now())) return ErrorReply(429, "too many runs from this player; wait a minute");
    request->player = id;
    request->player_name = name;
    return Reply{0, ""};
  }

  // The player whose token "Authorization: Bearer TOKEN" gives (checked
  // against its stored hash); a reply with status 0 when proven.
  Reply TokenPlayer(MHD_Connection* connection, long long* player, std::string* player_name) {
    const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    std::string value = header ? header : "";
    const std::string bearer = "Bearer ";
    if (value.rfind(bearer, 0) != 0) return ErrorReply(401, "a player's token is needed: Authorization: Bearer TOKEN");
    std::string token = value.substr(bearer.size());
    std::string hash = Sha256Hex(token);
    long long id = 0;
    std::string name, stored;
    bool found = false;
    Error error;
    {
      Borrowed store(&pool);
      if (!store) return Busy();
      if (!store->PlayerByToken(hash, &id, &name, &stored, &found, &error)) {
        Log("%s", error.text);
        return ErrorReply(503, "the board's database is not available; try again later");
      }
    }
    if (!found || !LooksLikeToken(token) || !SameSecret(hash, stored)) return ErrorReply(401, "unknown token");
    *player = id;
    *player_name = name;
    return Reply{0, ""};
  }

  Reply Route(MHD_Connection* connection, const std::string& path, const char* method, Request* request) {
    bool get = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    bool post = std::strcmp(method, "POST") == 0;
    if (post && path == "/api/players") return AddPlayer(request);
    if (post && path == "/api/runs") return AddRun(request);
    if (!get) return ErrorReply(405, "method not allowed");
    if (path == "/") return BoardPage(connection);
    if (path.rfind("/site/", 0) == 0 || path.rfind("/runs/", 0) == 0 || path.rfind("/players/", 0) == 0) {
      return SitePage(path);
    }
    if (path == "/api/board") return BoardJson(connection);
    if (path == "/healthz" || path == "/metrics") return Health(path == "/metrics");
    const std::string runs = "/api/runs/";
    if (path.rfind(runs, 0) == 0) {
      std::string rest = path.substr(runs.size());
      std::string part;
      size_t slash = rest.find('/');
      if (slash != std::string::npos) {
        part = rest.substr(slash);
        if (part != "/recording" && part != "/verdict") return ErrorReply(404, "no such page");
        rest.resize(slash);
      }
      long long id = 0;
      if (!ParseCount(rest.c_str(), 1LL << 53, &id)) return ErrorReply(404, "no such run");
      if (part == "/verdict") return OwnVerdict(connection, id);
      return part == "/recording" ? Recording(id) : Run(id);
    }
    if (path == "/play") {
      // The page's files are named from its folder: /play/.
      Reply moved = ErrorReply(308, "the page is at /play/");
      moved.location = "/play/" + QueryOf(connection);
      return moved;
    }
    if (path.rfind("/play/", 0) == 0) return Page(connection, path);
    return ErrorReply(404, "no such page");
  }

  Reply AddPlayer(Request* request) {
    std::string name;
    try {
      json body = json::parse(request->body);
      name = body.at("name").get<std::string>();
    } catch (const json::exception&) {
      return ErrorReply(400, "expected {\"name\": NAME}");
    }
    if (!ValidPlayerName(name)) return ErrorReply(400, std::string("a name is ") + kPlayerNameRule);
    std::string token;
    Error error;
    if (!NewToken(&token, &error)) {
      Log("%s", error.text);
      return ErrorReply(503, "no token can be made now; try again later");
    }
    Added added;
    {
      Borrowed store(&pool);
      if (!store) return Busy();
      added = store->AddPlayer(name, Sha256Hex(token), &error);
    }
    if (added == Added::kTaken) return ErrorReply(409, "the name is taken (names differing only in case are one)");
    if (added == Added::kFailed) {
      Log("%s", error.text);
      return ErrorReply(503, "the board's database is not available; try again later");
    }
    Log("new player %s", name.c_str());
    return JsonReply(201, json{{"name", name}, {"token", token}});
  }

  Reply AddRun(Request* request) {
    InputScript script;
    Error error;
    if (!ParseInputScript(request->body, "recording", &script, &error)) {
      return ErrorReply(400, std::string("not a recording: ") + error.text);
    }
    if (script.total_passes == 0) return ErrorReply(400, "not a recording: it holds no passes");
    long long id = 0;
    Added added;
    {
      Borrowed store(&pool);
      if (!store) return Busy();
      added = store->AddRun(request->player, request->body, Sha256Hex(request->body), std::time(nullptr), options.quota,
                            &id, &error);
    }
    if (added == Added::kTaken) return ErrorReply(409, "this recording was submitted before");
    if (added == Added::kQuota) {
      return ErrorReply(429, "you have " + std::to_string(options.quota) + " runs (or " +
                                 std::to_string(kMaxWaitingBytes >> 20) +
                                 " MiB) waiting for verification; send more once they have their verdicts");
    }
    if (added == Added::kFailed) {
      Log("%s", error.text);
      return ErrorReply(503, "the board's database is not available; try again later");
    }
    metrics.RunAccepted();
    Log("run %lld from %s queued (%lld passes)", id, request->player_name.c_str(), script.total_passes);
    return JsonReply(202, json{{"id", id}, {"status", "queued"}});
  }

  // A run from the database; a reply with status 0 when it was found.
  Reply ReadRun(long long id, RunRecord* run) {
    bool found = false;
    Error error;
    Borrowed store(&pool);
    if (!store) return Busy();
    if (!store->GetRun(id, run, &found, &error)) {
      Log("%s", error.text);
      return ErrorReply(503, "the board's database is not available; try again later");
    }
    if (!found) return ErrorReply(404, "no such run");
    return Reply{0, ""};
  }

  Reply Run(long long id) {
    RunRecord run;
    Reply read = ReadRun(id, &run);
    if (read.status != 0) return read;
    json games = json::array();
    for (const BoardGame& g : run.games) games.push_back(GameJson(g));
    return JsonReply(200, json{{"id", run.id},
                               {"player", run.player},
                               {"status", run.status},
                               {"reason", run.reason},
                               {"games", games},
                               {"hidden", run.hidden},
                               {"board", run.status == "verified" ? json(run.board) : json(nullptr)}});
  }

  // GET /api/runs/ID/verdict: a run's verdict with its reason, for the
  // player who sent it (their token), whatever it is; the site's script
  // shows a refused run's reason with it.
  Reply OwnVerdict(MHD_Connection* connection, long long id) {
    long long player = 0;
    std::string name;
    Reply proven = TokenPlayer(connection, &player, &name);
    if (proven.status != 0) return proven;
    RunRecord run;
    Reply read = ReadRun(id, &run);
    if (read.status != 0) return read;
    if (run.player != name) return ErrorReply(403, "only the player who sent a run is told its verdict here");
    return JsonReply(200, json{{"id", run.id}, {"status", run.status}, {"reason", run.reason}});
  }

  // GET /?page=N: the board's pages of Site::kPerPage entries; the first from
  // memory (board/cache.h), the others from the database.
  Reply BoardPage(MHD_Connection* connection) {
    const char* p = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "page");
    const char* b = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "board");
    std::string board = b ? b : kPlayedBoard;
    if (board != kPlayedBoard && board != kToolsBoard) return HtmlReply(404, site->NotFoundPage("board"));
    long long page = 1;
    if (p && (!ParseCount(p, 10000000, &page) || page == 0)) return HtmlReply(404, site->NotFoundPage("page"));
    if (page == 1) return CachedBoard(connection, true, board);
    std::vector<BoardEntry> entries;
    if (!ReadBoard(board, Site::kPerPage + 1, (page - 1) * Site::kPerPage, &entries)) {
      return HtmlReply(503, site->UnavailablePage());
    }
    if (entries.empty()) return HtmlReply(404, site->NotFoundPage("page"));
    bool more = entries.size() > static_cast<size_t>(Site::kPerPage);
    if (more) entries.pop_back();
    return HtmlReply(200, site->BoardPage(entries, page, more, board == kToolsBoard));
  }

  // The site's pages beside the board: /runs/ID, /players/NAME, and its
  // logo and script under /site/.
  Reply SitePage(const std::string& path) {
    if (path == "/site/site.js") return Reply{200, Site::Script(), "text/javascript", "public, max-age=300"};
    if (path == "/site/logo.png" && !site->LogoPng().empty()) {
      return Reply{200, site->LogoPng(), "image/png", "public, max-age=3600"};
    }
    Error error;
    bool found = false;
    if (path.rfind("/runs/", 0) == 0) {
      long long id = 0;
      if (!ParseCount(path.c_str() + 6, 1LL << 53, &id)) return HtmlReply(404, site->NotFoundPage("run"));
      RunView view;
      {
        Borrowed store(&pool);
        if (!store) return HtmlReply(503, site->UnavailablePage());
        if (!ReadRunView(store.get(), id, &view, &found, &error)) {
          Log("%s", error.text);
          return HtmlReply(503, site->UnavailablePage());
        }
      }
      if (!found) return HtmlReply(404, site->NotFoundPage("run"));
      return HtmlReply(200, site->RunPage(view));
    }
    if (path.rfind("/players/", 0) == 0) {
      std::string name = path.substr(9);
      if (!ValidPlayerName(name)) return HtmlReply(404, site->NotFoundPage("player"));
      PlayerView view;
      {
        Borrowed store(&pool);
        if (!store) return HtmlReply(503, site->UnavailablePage());
        if (!ReadPlayerView(store.get(), name, &view, &found, &error)) {
          Log("%s", error.text);
          return HtmlReply(503, site->UnavailablePage());
        }
      }
      if (!found) return HtmlReply(404, site->NotFoundPage("player"));
      return HtmlReply(200, site->PlayerPage(view));
    }
    return HtmlReply(404, site->NotFoundPage("page"));
  }

  Reply Recording(long long id) {
    std::string text;
    bool found = false;
    Error error;
    {
      Borrowed store(&pool);
      if (!store) return Busy();
      if (!store->GetRecording(id, &text, &found, &error)) {
        Log("%s", error.text);
        return ErrorReply(503, "the board's database is not available; try again later");
      }
    }
    if (!found) return ErrorReply(404, "no such run");
    return Reply{200, text, "text/plain; charset=utf-8"};
  }

  bool ReadBoard(const std::string& board, long long limit, long long offset, std::vector<BoardEntry>* entries) {
    Error error;
    Borrowed store(&pool);
    if (!store) {
      Log("no database connection came free within %.0f s", kPoolWait);
      return false;
    }
    if (store->Board(board, limit, offset, entries, &error)) return true;
    Log("%s", error.text);
    return false;
  }

  // The board's first hundred entries, from memory (board/cache.h), as JSON or
  // HTML (the played board's); 304 when the client has this very version.
  Reply CachedBoard(MHD_Connection* connection, bool html, const std::string& board = kPlayedBoard) {
    auto version = [this](long long* v) {
      Error error;
      Borrowed store(&pool);
      if (!store) {
        Log("no database connection came free within %.0f s", kPoolWait);
        return false;
      }
      if (store->BoardVersion(v, &error)) return true;
      Log("%s", error.text);
      return false;
    };
    const bool tools = board == kToolsBoard;
    auto render = [this, &board, tools](long long v, BoardCache::Page* page) {
      // One more than the page holds: whether there is a next page.
      std::vector<BoardEntry> entries;
      if (!ReadBoard(board, Site::kPerPage + 1, 0, &entries)) return false;
      bool more = entries.size() > static_cast<size_t>(Site::kPerPage);
      if (more) entries.pop_back();
      page->version = v;
      page->json = BoardJsonText(entries, 0);
      page->html = site->BoardPage(entries, 1, more, tools);
      page->etag = "\"" + std::string(tools ? "tools-" : "board-") + std::to_string(v) + "\"";
      return true;
    };
    std::shared_ptr<const BoardCache::Page> page = (tools ? tools_cache : cache).Get(Now(), version, render);
    if (!page) {
      if (html) return HtmlReply(503, site->UnavailablePage());
      return ErrorReply(503, "the board's database is not available; try again later");
    }
    // A cache in front may keep it a second; then it asks again with the tag.
    const char* cache_control = "public, max-age=1";
    const char* match = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    if (match && (page->etag == match || std::strcmp(match, "*") == 0)) {
      Reply r{304, "", html ? "text/html; charset=utf-8" : "application/json", cache_control, page->etag};
      return r;
    }
    return Reply{200, html ? page->html : page->json, html ? "text/html; charset=utf-8" : "application/json",
                 cache_control, page->etag};
  }

  static std::string BoardJsonText(const std::vector<BoardEntry>& entries, long long offset) {
    json list = json::array();
    for (size_t i = 0; i < entries.size(); ++i) {
      const BoardEntry& e = entries[i];
      list.push_back(json{{"rank", offset + static_cast<long long>(i) + 1},
                          {"player", e.player},
                          {"score", e.score},
                          {"world", e.world},
                          {"run", e.run},
                          {"first_pass", e.first_pass},
                          {"last_pass", e.last_pass},
                          {"date", IsoDate(e.date)}});
    }
    return Dump(json{{"entries", list}}) + "\n";
  }

  Reply BoardJson(MHD_Connection* connection) {
    long long limit = 100, offset = 0;
    const char* l = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "limit");
    const char* o = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "offset");
    if (l && (!ParseCount(l, 1000, &limit) || limit == 0)) return ErrorReply(400, "limit is 1 to 1000");
    if (o && !ParseCount(o, 1000000000, &offset)) return ErrorReply(400, "offset is 0 to 1000000000");
    // The played board, or the tools board (records.h).
    const char* b = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "board");
    std::string board = b ? b : kPlayedBoard;
    if (board != kPlayedBoard && board != kToolsBoard) return ErrorReply(400, "board is played or tools");
    if (limit == 100 && offset == 0) return CachedBoard(connection, false, board);
    std::vector<BoardEntry> entries;
    if (!ReadBoard(board, limit, offset, &entries)) {
      return ErrorReply(503, "the board's database is not available; try again later");
    }
    return Reply{200, BoardJsonText(entries, offset)};
  }

  // /healthz and /metrics: what the database, the library and the counters say now.
  Reply Health(bool text) {
    Gauges gauges;
    Error error;
    {
      Borrowed store(&pool);
      if (store) {
        gauges.database =
            store->CountRuns(&gauges.runs, &error) && store->VerificationTotals(&gauges.verifications, &error);
      } else {
        std::snprintf(error.text, sizeof error.text, "no database connection came free within %.0f s", kPoolWait);
      }
    }
    if (!gauges.database) Log("%s", error.text);
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    if (info) gauges.connections = info->num_connections;
    if (text) return Reply{200, metrics.Text(gauges), "text/plain; version=0.0.4; charset=utf-8"};
    std::string body;
    unsigned status = metrics.Health(gauges, &body);
    return Reply{status, body};
  }

  Reply Page(MHD_Connection*, const std::string& path) {
    if (options.page.empty()) return ErrorReply(404, "this board serves no browser page (--page DIR)");
    std::string rest = path.size() <= 6 ? "" : path.substr(6);
    if (rest.empty() || rest.back() == '/') rest += "index.html";
    if (!SafePagePath(rest)) return ErrorReply(404, "no such file");
    int fd = open((options.page + "/" + rest).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ErrorReply(404, "no such file");
    struct stat st;
    std::string content;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (64 << 20)) {
      content.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < content.size()) {
        ssize_t n = read(fd, &content[got], content.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      content.resize(got);
    } else {
      close(fd);
      return ErrorReply(404, "no such file");
    }
    close(fd);
    // The page asks for the board's API only when a board serves it: its
    // mark (index.html's <meta name="korvozap-board">) says so.
    static const std::string kMark = "<meta name=\"korvozap-board\" content=\"\">";
    if (rest == "index.html" && content.find(kMark) != std::string::npos) {
      content.replace(content.find(kMark), kMark.size(), "<meta name=\"korvozap-board\" content=\"1\">");
    }
    return Reply{200, content, TypeOf(rest)};
  }
};

bool ParseTrustedProxies(const std::string& text, std::vector<std::string>* proxies, std::string* bad) {
  proxies->clear();
  size_t at = 0;
  while (!text.empty() && at <= text.size()) {
    size_t comma = std::min(text.find(',', at), text.size());
    std::string item = text.substr(at, comma - at);
    std::string address = CanonicalAddress(item.c_str());
    if (address.empty()) {
      *bad = item;
      return false;
    }
    proxies->push_back(address);
    at = comma + 1;
  }
  return true;
}

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() { Stop(); }

bool Server::Start(const ServerOptions& options, Error* error) {
  Impl& s = *impl_;
  s.options = options;
  s.per_player = std::make_unique<RateLimit>(options.rate);
  s.per_address = std::make_unique<RateLimit>(options.rate);
  s.bodies = std::make_unique<BodyBudget>(options.body_memory, options.body_memory_per_address);
  s.connections_per_address.Set(options.per_address, options.trusted_proxies);
  SiteArt art;
  if (!options.assets.empty() && !LoadSiteArt(options.assets, &art, error)) return false;
  s.site = std::make_unique<Site>(std::move(art), !options.page.empty(), kBoardKey);
  // SQLite takes one write at a time: one writer thread takes the writes in
  // the order they came (waiting in SQLite's busy handler, several would
  // take turns by chance, and one could wait past its timeout). A database
  // connection for each thread that reads and each writer, so that none
  // waits for another's.
  const unsigned writers = options.database.rfind("sqlite:", 0) == 0 ? 1 : options.threads;
  if (!s.pool.Open(options.database, options.threads + writers, error)) return false;
  s.writers.Start(writers);
  s.deadlines.Start(options.request_timeout);

  sockaddr_storage address{};
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, options.host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(options.port));
  } else if (inet_pton(AF_INET6, options.host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(options.port));
    flags |= MHD_USE_IPv6;
  } else {
    return Fail(error, "cannot listen on '%.60s': not an IPv4 or IPv6 address", options.host.c_str());
  }
  s.daemon = MHD_start_daemon(flags, static_cast<uint16_t>(options.port), nullptr, nullptr, &Impl::Access, &s,
                              MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE,
                              options.threads, MHD_OPTION_CONNECTION_LIMIT, options.connections,
                              MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                              options.connection_memory, MHD_OPTION_NOTIFY_COMPLETED, &Impl::Completed, &s,
                              MHD_OPTION_NOTIFY_CONNECTION, &Impl::Notify, &s, MHD_OPTION_END);
  if (!s.daemon) {
    return Fail(error, "cannot listen on %s port %d (in use, or not an address of this machine)", options.host.c_str(),
                options.port);
  }
  return true;
}

int Server::Port() const {
  if (!impl_->daemon) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

void Server::SetWorkers(int wanted, int alive) { impl_->metrics.SetWorkers(wanted, alive); }

void Server::Stop() {
  // The writes under way are answered first: no connection is left suspended.
  impl_->writers.Stop();
  if (impl_->daemon) MHD_stop_daemon(impl_->daemon);
  impl_->daemon = nullptr;
  impl_->deadlines.Stop();
}
