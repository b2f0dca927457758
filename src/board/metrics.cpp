/*
 * Counts the requests answered and turns the counts into Prometheus text, a health answer and a
 * log line. RouteOf and MethodOf reduce what a client sent to fixed names, under which Request
 * files each answer. The maps and the 429 count share one mutex; accepted runs and worker numbers
 * are atomics, read without it. What the database and the HTTP library know comes in with each
 * call as Gauges, and the counters start from zero with the process.
 */
#include "board/metrics.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "board/log.h"

// Must stay in ascending order, because Request stops at the first bound that is not exceeded, and
// must number kBuckets.
const double Metrics::kBounds[Metrics::kBuckets] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,    0.25,  0.5,    1,     2.5,  5,     10};

// Returns string literals, so the pointer stays valid for the whole run. Exact paths are compared
// first, then prefixes.
const char* Metrics::RouteOf(const std::string& path) {
  static const char* const kExact[] = {"/", "/api/board", "/api/players", "/api/runs", "/healthz", "/metrics"};
  for (const char* r : kExact) {
    if (path == r) return r;
  }
  const std::string runs = "/api/runs/";
  if (path.rfind(runs, 0) == 0) {
    // The search starts at 10, the length of the prefix, so it finds the slash after the id: in
    // "/api/runs/12/verdict" that is position 12, and the rest is compared from there. The id
    // itself is not checked, so "/api/runs/abc" counts as a run too.
    size_t slash = path.find('/', runs.size());
    if (slash == std::string::npos) return "/api/runs/{id}";
    if (path.compare(slash, std::string::npos, "/recording") == 0) return "/api/runs/{id}/recording";
    return path.compare(slash, std::string::npos, "/verdict") == 0 ? "/api/runs/{id}/verdict" : "other";
  }
  if (path.rfind("/runs/", 0) == 0) return "/runs/{id}";
  if (path.rfind("/players/", 0) == 0) return "/players/{name}";
  if (path.rfind("/site/", 0) == 0) return "/site/";
  if (path == "/play" || path.rfind("/play/", 0) == 0) return "/play/";
  return "other";
}

// Case matters: "get" is counted as "other". Without the list a client could add a series with
// each invented method.
const char* Metrics::MethodOf(const char* method) {
  static const char* const kKnown[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
  for (const char* m : kKnown) {
    if (std::strcmp(method, m) == 0) return m;
  }
  return "other";
}

// Stores method and route as given, so callers should pass the results of MethodOf and RouteOf to
// keep the maps small.
void Metrics::Request(const char* method, const char* route, unsigned status, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_[std::make_tuple(std::string(method), std::string(route), status)]++;
  if (status == 429) rate_limited_++;
  Histogram& h = durations_[route];
  // Finds the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands at
  // b = 3 (0.005). A time equal to a bound belongs to it, as the format's "le" asks. 12 s passes
  // all 14 and lands in the extra last count.
  int b = 0;
  while (b < kBuckets && seconds > kBounds[b]) ++b;
  h.counts[b]++;
  h.sum += seconds;
  h.count++;
}

namespace {

// A number as the format writes it: nine significant digits (0.005, not
// 0.0050000000000000001; microseconds in a sum of an hour).
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

void Header(std::string* out, const char* name, const char* type, const char* help) {
  *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

// Holds the lock while the whole text is built, so the request figures agree with each other;
// Request waits meanwhile.
std::string Metrics::Text(const Gauges& gauges) const {
  std::string out;
  std::lock_guard<std::mutex> lock(mutex_);
  Header(&out, "korvozap_board_requests_total", "counter", "HTTP requests answered, by method, route and status.");
  // Labels are written without escaping, which relies on the fixed names for method and route.
  for (const auto& [key, n] : requests_) {
    out += "korvozap_board_requests_total{method=\"" + std::get<0>(key) + "\",route=\"" + std::get<1>(key) +
           "\",status=\"" + std::to_string(std::get<2>(key)) + "\"} " + std::to_string(n) + "\n";
  }
  Header(&out, "korvozap_board_request_duration_seconds", "histogram",
         "Time from a request's first byte to its answer, by route.");
  for (const auto& [route, h] : durations_) {
    // Each count holds its own bucket alone, while the format wants running totals: counts of 2,
    // 1, 0 are written as 2, 3, 3. The "+Inf" line comes last and equals the route's count.
    long long cumulative = 0;
    for (int b = 0; b <= kBuckets; ++b) {
      cumulative += h.counts[b];
      std::string le = b < kBuckets ? Number(kBounds[b]) : "+Inf";
      out += "korvozap_board_request_duration_seconds_bucket{route=\"" + route + "\",le=\"" + le + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += "korvozap_board_request_duration_seconds_sum{route=\"" + route + "\"} " + Number(h.sum) + "\n";
    out += "korvozap_board_request_duration_seconds_count{route=\"" + route + "\"} " + std::to_string(h.count) + "\n";
  }
  Header(&out, "korvozap_board_rate_limited_total", "counter", "Requests refused for rate (status 429).");
  out += "korvozap_board_rate_limited_total " + std::to_string(rate_limited_) + "\n";
  Header(&out, "korvozap_board_runs_accepted_total", "counter", "Runs accepted into the queue by this process.");
  out += "korvozap_board_runs_accepted_total " + std::to_string(runs_accepted_.load()) + "\n";
  Header(&out, "korvozap_board_database_up", "gauge", "1 when the database answered this scrape.");
  out += std::string("korvozap_board_database_up ") + (gauges.database ? "1" : "0") + "\n";
  // When the database did not answer, these series are left out rather than shown as 0, which
  // would look like an empty board.
  if (gauges.database) {
    // The verdicts are the runs that are not queued: verified or refused.
    Header(&out, "korvozap_board_runs", "gauge", "Runs in the database, by status (queued: the queue's depth).");
    // A status without runs may be missing from the list; an empty queue is then written as 0 so
    // that its series does not vanish.
    bool queued = false;
    for (const auto& [status, n] : gauges.runs) {
      queued = queued || status == "queued";
      out += "korvozap_board_runs{status=\"" + status + "\"} " + std::to_string(n) + "\n";
    }
    if (!queued) out += "korvozap_board_runs{status=\"queued\"} 0\n";
    // Every outcome, 0 until it happens, so that a rate is known from the start.
    static const char* const kOutcomes[] = {"none", "refused", "verified"};
    auto total = [&gauges](const char* outcome) {
      for (const VerificationTotal& t : gauges.verifications) {
        if (t.outcome == outcome) return t;
      }
      return VerificationTotal{outcome, 0, 0};
    };
    Header(&out, "korvozap_board_verifications_total", "counter",
           "Verifications done by the workers of every board on the database, by verdict (none: the machine failed "
           "it).");
    for (const char* o : kOutcomes) {
      out += std::string("korvozap_board_verifications_total{verdict=\"") + o + "\"} " +
             std::to_string(total(o).count) + "\n";
    }
    Header(&out, "korvozap_board_verification_cpu_seconds_total", "counter",
           "CPU seconds (user and system) the verifying children used, by verdict.");
    // The store counts microseconds: 2500000 is written as 2.5.
    for (const char* o : kOutcomes) {
      out += std::string("korvozap_board_verification_cpu_seconds_total{verdict=\"") + o + "\"} " +
             Number(static_cast<double>(total(o).cpu_microseconds) / 1e6) + "\n";
    }
  }
  Header(&out, "korvozap_board_workers", "gauge", "Verification workers this process keeps.");
  out += "korvozap_board_workers " + std::to_string(workers_wanted_.load()) + "\n";
  Header(&out, "korvozap_board_workers_alive", "gauge", "Verification workers running now.");
  out += "korvozap_board_workers_alive " + std::to_string(workers_alive_.load()) + "\n";
  if (gauges.connections >= 0) {
    Header(&out, "korvozap_board_connections_open", "gauge", "HTTP connections open now.");
    out += "korvozap_board_connections_open " + std::to_string(gauges.connections) + "\n";
  }
  return out;
}

// The queue stays 0 when no "queued" entry is given. A board that wants no workers passes on the
// database alone.
unsigned Metrics::Health(const Gauges& gauges, std::string* body) const {
  long long queue = 0;
  for (const auto& [status, n] : gauges.runs) {
    if (status == "queued") queue = n;
  }
  int wanted = workers_wanted_.load(), alive = workers_alive_.load();
  // While a dead worker's slot waits for its restart, alive is below wanted and the answer is 503.
  bool ok = gauges.database && alive >= wanted;
  nlohmann::json j{
      {"status", ok ? "ok" : "failing"}, {"database", gauges.database}, {"workers", wanted}, {"workers_alive", alive}};
  // Left out when the database is down, since the length is then unknown and not 0.
  if (gauges.database) j["queue"] = queue;
  *body = j.dump() + "\n";
  return ok ? 200 : 503;
}

// Safe to call from several threads as far as the time goes: gmtime_r writes to a local tm, not to
// a shared one.
void LogRequest(const std::string& address, const char* method, const char* route, const std::string& path,
                unsigned status, double seconds) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc;
  gmtime_r(&now.tv_sec, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
  // The path as sent, cut short and with anything but printable ASCII
  // replaced, so that a line is always one line.
  std::string shown;
  // At most 120 bytes. A space and a double quote are replaced too, so that the quoted field ends
  // where it should: /a b becomes /a?b. Bytes above 126 fail the test whether char is signed or
  // not.
  for (char c : path.substr(0, 120)) shown += (c > ' ' && c < 127 && c != '"') ? c : '?';
  // Nanoseconds are cut to milliseconds and padded to three digits: 45000000 gives .045.
  Log("request time=%s.%03ldZ address=%s method=%s route=%s path=\"%s\" status=%u ms=%.2f", when, now.tv_nsec / 1000000,
      address.c_str(), method, route, shown.c_str(), status, seconds * 1000);
}
