#include "shell/board_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "draw/backend.h"
#include "draw/file_output.h"
#include "harness/hall_of_fame.h"
#include "harness/input_script.h"
#include "harness/kept_run.h"
#include "shell/options.h"
#include "shell/scores_command.h"
#include "shell/settings.h"
#include "state/board_limits.h"

using nlohmann::json;

namespace {

// How long the verdict is waited for before the run is left to the board.
constexpr int kVerdictSeconds = 120;

struct Response {
  long status = 0;  // 0: no answer
  std::string body;
  std::string failure;  // why there was no answer
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
  std::string* body = static_cast<std::string*>(out);
  if (body->size() > (1 << 20)) return 0;  // far more than any answer
  body->append(data, size * count);
  return size * count;
}

// The certificate authorities of board_ca_file, expanded; empty: the
// system's. Set once before the first request.
std::string g_ca_file;

void UseCaFile(const std::string& setting) {
  const char* home = std::getenv("HOME");
  g_ca_file = setting.compare(0, 2, "~/") == 0 && home ? std::string(home) + setting.substr(1) : setting;
}

// One request; body is sent with POST when post is true.
Response Call(const std::string& url, bool post, const std::string& body, const std::string& token) {
  Response r;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.failure = "cannot start an HTTP request";
    return r;
  }
  curl_slist* headers = nullptr;
  std::string auth = "Authorization: Bearer " + token;
  if (!token.empty()) headers = curl_slist_append(headers, auth.c_str());
  if (post) headers = curl_slist_append(headers, "Content-Type: text/plain");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // The board's certificate is always checked: against board_ca_file when set.
  if (!g_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  if (post) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  } else {
    r.failure = curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return r;
}

// The board's reason in an answer ({"error": ...}), or the status.
std::string ReasonOf(const Response& r) {
  if (r.status == 0) return r.failure;
  try {
    return json::parse(r.body).at("error").get<std::string>();
  } catch (const json::exception&) {
    return "the board answered " + std::to_string(r.status);
  }
}

std::string Base(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool ReadFile(const std::string& path, std::string* text, std::string* reason) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
    close(fd);
    return false;
  }
  char buffer[65536];
  ssize_t n;
  text->clear();
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text->append(buffer, static_cast<size_t>(n));
    if (text->size() > kMaxRecordingBytes) {
      *reason = "larger than the " + std::to_string(kMaxRecordingBytes >> 20) + " MiB a board takes";
      close(fd);
      return false;
    }
  }
  close(fd);
  if (n < 0) *reason = std::strerror(errno);
  return n == 0;
}

// The token kept for this board and name; empty when none.
std::string KeptToken(const std::string& path, const std::string& url, const std::string& name) {
  std::string text, reason;
  if (!ReadFile(path, &text, &reason)) return "";
  std::istringstream lines(text);
  std::string u, n, t;
  while (lines >> u >> n >> t) {
    if (u == url && n == name) return t;
  }
  return "";
}

// Adds the token to the file: a new file beside it, readable by the user
// alone, put in its place.
bool KeepToken(const std::string& path, const std::string& url, const std::string& name, const std::string& token,
               std::string* reason) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  std::string text, ignored;
  ReadFile(path, &text, &ignored);
  text += url + " " + name + " " + token + "\n";
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0 && WriteFully(fd, text.data(), text.size()) && SyncFile(fd);
  int saved = errno;
  ok = CloseFile(fd) && ok;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    *reason = std::strerror(saved);
  }
  return ok;
}

// The token for this board and name: the kept one, else a new player made
// and its token kept. Empty with the reason and the exit status otherwise.
std::string TokenFor(const std::string& tokens, const std::string& base, const std::string& name, bool quiet,
                     std::string* reason, int* status) {
  std::string token = KeptToken(tokens, base, name);
  if (!token.empty()) return token;
  Response r = Call(base + "/api/players", true, json{{"name", name}}.dump(), "");
  *status = 1;
  if (r.status == 409) {
    *reason = "the name " + name + " is taken on " + base + "; choose another board_name";
    return "";
  }
  try {
    if (r.status != 201) throw std::runtime_error(ReasonOf(r));
    token = json::parse(r.body).at("token").get<std::string>();
  } catch (const std::exception& e) {
    *reason = "cannot join the board " + base + " as " + name + ": " +
              (r.status == 201 ? std::string("its answer has no token") : std::string(e.what()));
    return "";
  }
  if (!KeepToken(tokens, base, name, token, reason)) {
    *reason = "joined " + base + " as " + name + ", but cannot keep its token in " + tokens + ": " + *reason;
    return "";
  }
  if (!quiet) std::printf("Joined %s as %s.\n", base.c_str(), name.c_str());
  return token;
}

// Sends a recording; its run's number, or 0 with the reason (and the
// board's status in *status when it answered).
long long Send(const std::string& base, const std::string& token, const std::string& recording, std::string* reason,
               long* status = nullptr) {
  Response r = Call(base + "/api/runs", true, recording, token);
  if (status) *status = r.status;
  try {
    if (r.status != 202) throw std::runtime_error(ReasonOf(r));
    return json::parse(r.body).at("id").get<long long>();
  } catch (const std::exception& e) {
    *reason = e.what();
    return 0;
  }
}

// ---- the board's verdicts and ranks -------------------------------------------

// The board's first page as far as a rank is looked for (the board's most).
constexpr int kRankPage = 1000;

// The board a verified run went to, from its GET /api/runs/ID: true for the
// tools board.
bool OnToolsBoard(const json& run) {
  auto b = run.find("board");
  return b != run.end() && b->is_string() && b->get<std::string>() == kToolsBoard;
}

// The board's entries (best first): GET /api/board?limit=N, of the played
// board or the tools board.
bool BoardEntries(const std::string& base, int limit, json* entries, std::string* reason, bool tools = false) {
  Response r = Call(base + "/api/board?limit=" + std::to_string(limit) + (tools ? "&board=tools" : ""), false, "", "");
  try {
    if (r.status != 200) throw std::runtime_error(ReasonOf(r));
    *entries = json::parse(r.body).at("entries");
    if (!entries->is_array()) throw std::runtime_error("its board is not a list");
    return true;
  } catch (const std::exception& e) {
    *reason = "cannot read the board " + base + ": " + e.what();
    return false;
  }
}

// The rank of run `id` on its board (the player's best), 0 when it is not in
// its first kRankPage entries or the board cannot be read.
long long RankOfRun(const std::string& base, long long id, bool tools) {
  json entries;
  std::string reason;
  if (!BoardEntries(base, kRankPage, &entries, &reason, tools)) return 0;
  for (const json& e : entries) {
    if (e.value("run", 0LL) == id) return e.value("rank", 0LL);
  }
  return 0;
}

// kUnverified: the board's machine could not verify it (no verdict); it may
// be sent again.
enum class Verdict { kNone, kQueued, kVerified, kRefused, kUnverified };

// One look at a run's verdict: GET /api/runs/ID.
Verdict AskVerdict(const std::string& base, long long id, json* run) {
  Response v = Call(base + "/api/runs/" + std::to_string(id), false, "", "");
  if (v.status != 200) return Verdict::kNone;
  try {
    *run = json::parse(v.body);
    std::string verdict = run->at("status").get<std::string>();
    if (verdict == "verified") return Verdict::kVerified;
    if (verdict == "refused") return Verdict::kRefused;
    if (verdict == "unverified") return Verdict::kUnverified;
    return Verdict::kQueued;
  } catch (const json::exception&) {
    return Verdict::kNone;
  }
}

// A run's recording cut after pass `last` (the end of the game that counts):
// its later passes, checks and game notes left out, so that a long session
// sends only what its best needs.
std::string CutRecording(const std::string& text, long long last) {
  std::string out;
  long long passes = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '#') {
      std::istringstream words(line);
      std::string hash, kind;
      long long a = 0, b = 0;
      words >> hash >> kind;
      if (kind == "check" && words >> a && a > last) continue;
      if (kind == "game" && words >> a >> b && b > last) continue;
      out += line + "\n";
      continue;
    }
    long long count = 0;
    auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), count);
    if (ec != std::errc() || count <= 0) {
      out += line + "\n";
      continue;
    }
    if (passes >= last) continue;
    if (passes + count > last) {
      out += std::to_string(last - passes) + line.substr(static_cast<size_t>(p - line.data())) + "\n";
      passes = last;
    } else {
      out += line + "\n";
      passes += count;
    }
  }
  return out;
}

// How long ago, in words the game's font has: "2 HOURS AGO".
std::string AgeText(long long seconds) {
  if (seconds < 60) return "JUST NOW";
  struct Unit {
    long long seconds;
    const char* name;
  };
  static const Unit units[] = {{86400, "DAY"}, {3600, "HOUR"}, {60, "MINUTE"}};
  for (const Unit& u : units) {
    if (seconds >= u.seconds) {
      long long n = seconds / u.seconds;
      return std::to_string(n) + " " + u.name + (n == 1 ? "" : "S") + " AGO";
    }
  }
  return "JUST NOW";
}

std::string DateOf(long long unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm utc;
  char text[32] = "1970-01-01T00:00:00Z";
  if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// ---- the world's board, kept in the data folder for offline use -----------

constexpr const char* kWorldFile = "world-board.json";
constexpr const char* kWorldRunsFolder = "world";

// The world's page: the board's top ten and the player's own entry, with
// when it was read. {"board", "player", "fetched", "entries", "own"}.
bool FetchWorld(const std::string& base, const std::string& name, json* page, std::string* reason) {
  json entries;
  if (!BoardEntries(base, kRankPage, &entries, reason)) return false;
  json top = json::array(), own = nullptr;
  for (const json& e : entries) {
    if (top.size() < static_cast<size_t>(kHallOfFameSize)) top.push_back(e);
    if (own.is_null() && !name.empty() && e.value("player", "") == name) own = e;
  }
  *page = json{{"board", base},
               {"player", name},
               {"fetched", static_cast<long long>(std::time(nullptr))},
               {"entries", top},
               {"own", own}};
  return true;
}

bool ReadWorldCache(const std::string& home, const std::string& base, json* page) {
  std::string text, reason;
  if (!ReadFile(home + "/" + kWorldFile, &text, &reason)) return false;
  try {
    *page = json::parse(text);
    return page->at("board").get<std::string>() == base && page->at("entries").is_array() &&
           page->at("fetched").is_number_integer();
  } catch (const json::exception&) {
    return false;
  }
}

void KeepWorldCache(const std::string& home, const json& page) {
  std::string path = home + "/" + kWorldFile;
  if (!MakeFolders(path) || !WriteBeside(path, page.dump(1) + "\n", true)) {
    std::fprintf(stderr, "korvozap: cannot keep the world's board in %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

// The world's page: fetched, or else the kept one (offline, with a message).
// False when there is neither.
bool WorldPageFor(const std::string& home, const std::string& base, const std::string& name, json* page, bool* offline,
                  std::string* reason) {
  *offline = false;
  if (FetchWorld(base, name, page, reason)) {
    if (!home.empty()) KeepWorldCache(home, *page);
    return true;
  }
  if (home.empty() || !ReadWorldCache(home, base, page)) return false;
  *offline = true;
  return true;
}

// ---- the client's thread: new bests sent, their verdicts followed, the world read

constexpr size_t kNameRoom = 256;
constexpr size_t kReasonRoom = 160;
constexpr int kMaxMarks = 16;
constexpr int kFollowMinutes = 10;       // a verdict is asked for this long, then at the next start
constexpr int kLongestWaitSeconds = 16;  // the backoff's bound between two asks
constexpr int kExitWaitMs = 2000;        // a send in flight at exit is waited for this long
constexpr int kWorldEverySeconds = 30;

// A game sent (or to be sent) to the board, in fixed buffers: the game's
// thread writes them without allocating.
struct LiveMark {
  bool used = false;
  char run[kNameRoom] = "";
  long long first_pass = 0, last_pass = 0;
  int score = 0;
  BoardState state = BoardState::kPending;
  bool due = false;  // pending: send it now
  long long id = 0, rank = 0;
  char reason[kReasonRoom] = "";
  // Following its verdict: when to ask next, the wait after, the last ask.
  long long next_ask = 0, wait = 1, give_up = 0;
};

struct Client {
  std::string base, name, tokens, home, runs;
  std::mutex mutex;
  std::condition_variable wake, idle;
  LiveMark marks[kMaxMarks];
  long long best = -1;       // the best known: the table's at the start, or sent since
  bool in_flight = false;    // a best being sent
  bool world_due = false;    // the world asked for
  long long world_read = 0;  // when it was last read (steady seconds)
  WorldPage world;
  bool offline_said = false;
  char notice[200] = "";
};
Client* g_client = nullptr;
std::atomic<bool> g_notice_due{false};

long long Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CopyText(const char* from, char* to, size_t room) { std::snprintf(to, room, "%s", from); }

// A notice for the game's thread to show (under the lock).
void PostNotice(Client& c, const std::string& text) {
  CopyText(text.c_str(), c.notice, sizeof c.notice);
  g_notice_due.store(true);
}

void FillWorld(Client& c, const json& page, bool offline) {
  WorldPage w;
  auto row = [](const json& e, WorldRow* r) {
    r->rank = e.value("rank", 0LL);
    r->score = e.value("score", 0LL);
    r->world = e.value("world", 0LL);
    r->run = e.value("run", 0LL);
    r->first_pass = e.value("first_pass", 0LL);
    r->last_pass = e.value("last_pass", 0LL);
    CopyText(e.value("player", "").c_str(), r->player, sizeof r->player);
    CopyText(e.value("date", "").c_str(), r->date, sizeof r->date);
  };
  try {
    for (const json& e : page.at("entries")) {
      if (w.count >= kHallOfFameSize) break;
      row(e, &w.rows[w.count++]);
    }
    if (page.contains("own") && page.at("own").is_object()) {
      w.has_own = true;
      row(page.at("own"), &w.own);
    }
    w.fetched = page.at("fetched").get<long long>();
  } catch (const json::exception&) {
    return;
  }
  w.loaded = true;
  w.offline = offline;
  c.world = w;
}

LiveMark* FreeMark(Client& c) {
  for (LiveMark& m : c.marks) {
    if (!m.used) return &m;
  }
  // Full: the oldest settled one makes room.
  for (LiveMark& m : c.marks) {
    if (m.state == BoardState::kVerified || m.state == BoardState::kRefused) return &m;
  }
  return nullptr;
}

void GameEnded(const GameEntry& game, const std::string&) {
  Client& c = *g_client;
  std::lock_guard<std::mutex> lock(c.mutex);
  bool any = false;
  if (game.score > c.best && game.score > 0) {
    // A new best: any older best not sent yet is sent with it.
    if (LiveMark* m = FreeMark(c)) {
      *m = LiveMark();
      m->used = true;
      CopyText(ThisRunsName().c_str(), m->run, sizeof m->run);
      m->first_pass = game.first_pass;
      m->last_pass = game.last_pass;
      m->score = game.score;
      c.best = game.score;
    }
  }
  for (LiveMark& m : c.marks) {
    if (m.used && m.state == BoardState::kPending) m.due = any = true;
  }
  if (any) c.wake.notify_one();
}

// Sends one pending best; the mark changed under the lock.
void SendMark(Client& c, int i) {
  LiveMark copy = c.marks[i];
  c.in_flight = true;
  c.mutex.unlock();
  std::string recording, reason;
  int ignored = 0;
  long status = 0;
  long long id = 0;
  if (ReadFile(c.runs + "/" + copy.run, &recording, &reason)) {
    recording = CutRecording(recording, copy.last_pass);
    std::string token = TokenFor(c.tokens, c.base, c.name, true, &reason, &ignored);
    if (!token.empty()) id = Send(c.base, token, recording, &reason, &status);
  }
  c.mutex.lock();
  c.in_flight = false;
  c.idle.notify_all();
  LiveMark& m = c.marks[i];
  m.due = false;
  if (!m.used || std::strcmp(m.run, copy.run) != 0 || m.first_pass != copy.first_pass) return;
  if (id > 0) {
    std::fprintf(stderr, "korvozap: your new best, %d, sent to %s as run %lld\n", copy.score, c.base.c_str(), id);
    m.state = BoardState::kSent;
    m.id = id;
    m.next_ask = Now() + 1;
    m.wait = 1;
    m.give_up = Now() + kFollowMinutes * 60;
  } else if (status == 409) {
    std::fprintf(stderr, "korvozap: your best, %d, is already on %s\n", copy.score, c.base.c_str());
    m.state = BoardState::kSent;  // its verdict is the board's (its run unknown here)
  } else if (status == 400 || status == 413) {
    // The board will never take it: the player is told why.
    std::fprintf(stderr, "korvozap: %s refused your best, %d: %s\n", c.base.c_str(), copy.score, reason.c_str());
    m.state = BoardState::kRefused;
    CopyText(reason.c_str(), m.reason, sizeof m.reason);
    PostNotice(c, "REFUSED: " + reason);
  } else {
    std::fprintf(stderr, "korvozap: cannot send your new best, %d, to %s: %s; it is sent again after the next game\n",
                 copy.score, c.base.c_str(), reason.c_str());
  }
}

// Asks once for a sent best's verdict; the mark changed under the lock.
void AskMark(Client& c, int i) {
  LiveMark copy = c.marks[i];
  c.mutex.unlock();
  json run;
  Verdict verdict = AskVerdict(c.base, copy.id, &run);
  long long rank = verdict == Verdict::kVerified ? RankOfRun(c.base, copy.id, OnToolsBoard(run)) : 0;
  c.mutex.lock();
  LiveMark& m = c.marks[i];
  if (!m.used || m.id != copy.id) return;
  if (verdict == Verdict::kVerified) {
    m.state = BoardState::kVerified;
    m.rank = rank;
    std::string text = rank > 0 ? "ON THE BOARD: RANK " + std::to_string(rank) : std::string("ON THE BOARD");
    std::fprintf(stderr, "korvozap: your best, %d, is verified by %s: %s\n", copy.score, c.base.c_str(),
                 rank > 0 ? ("rank " + std::to_string(rank)).c_str() : "on the board");
    PostNotice(c, text);
    c.world_due = true;
  } else if (verdict == Verdict::kRefused) {
    std::string reason = run.value("reason", "");
    m.state = BoardState::kRefused;
    CopyText(reason.c_str(), m.reason, sizeof m.reason);
    std::fprintf(stderr, "korvozap: your best, %d, is refused by %s: %s\n", copy.score, c.base.c_str(), reason.c_str());
    PostNotice(c, "REFUSED: " + reason);
  } else if (verdict == Verdict::kUnverified) {
    // No verdict: the board's machine could not play it; it is sent again.
    std::fprintf(stderr, "korvozap: %s could not verify your best, %d, now (%s); it is sent again\n", c.base.c_str(),
                 copy.score, run.value("reason", "").c_str());
    m.state = BoardState::kPending;
    m.due = true;
    m.wait = kLongestWaitSeconds;
    m.next_ask = Now() + m.wait;
  } else {
    m.wait = std::min<long long>(m.wait * 2, kLongestWaitSeconds);
    m.next_ask = Now() + m.wait;
  }
}

void ReadWorld(Client& c) {
  c.world_due = false;
  c.world_read = Now();
  c.mutex.unlock();
  json page;
  bool offline = false;
  std::string reason;
  bool ok = WorldPageFor(c.home, c.base, c.name, &page, &offline, &reason);
  c.mutex.lock();
  if (ok) FillWorld(c, page, offline);
  if (!ok || offline) c.world.offline = true;
  if ((!ok || offline) && !c.offline_said) {
    c.offline_said = true;
    std::fprintf(stderr, "korvozap: %s%s\n", reason.c_str(),
                 ok ? "; the world's page is the one kept" : "; no world's page is kept yet");
    PostNotice(c, ok ? "BOARD OFFLINE \u00b7 WORLD OF " + AgeText(std::time(nullptr) - c.world.fetched)
                     : std::string("BOARD OFFLINE"));
  }
}

void ClientThread() {
  Client& c = *g_client;
  std::unique_lock<std::mutex> lock(c.mutex);
  for (;;) {
    int send = -1, ask = -1;
    long long next = Now() + 3600;
    for (int i = 0; i < kMaxMarks; ++i) {
      const LiveMark& m = c.marks[i];
      if (!m.used) continue;
      if (m.state == BoardState::kPending && m.due && send < 0) send = i;
      if (m.state == BoardState::kSent && m.id > 0 && Now() < m.give_up) {
        if (m.next_ask <= Now() && ask < 0) ask = i;
        next = std::min(next, m.next_ask);
      }
    }
    if (send >= 0) {
      SendMark(c, send);
    } else if (c.world_due) {
      ReadWorld(c);
    } else if (ask >= 0) {
      AskMark(c, ask);
    } else {
      c.wake.wait_for(lock, std::chrono::seconds(std::max(1LL, next - Now())));
    }
  }
}

// After each pass of the kept run: a verdict that arrived is shown.
void ShowArrivedNotice() {
  if (!g_notice_due.load(std::memory_order_relaxed)) return;
  static char text[200];
  {
    std::lock_guard<std::mutex> lock(g_client->mutex);
    g_notice_due.store(false);
    std::memcpy(text, g_client->notice, sizeof text);
  }
  Machine().show_notice(text);
}

BoardMark MarkOf(const LiveMark& m) {
  BoardMark mark;
  mark.run = m.run;
  mark.first_pass = m.first_pass;
  mark.state = m.state;
  mark.id = m.id;
  mark.rank = m.rank;
  mark.reason = m.reason;
  return mark;
}

// The run ends: a best being sent is waited for a moment (a best sent just
// before quitting is not lost), and every game sent is marked in the index;
// one not acknowledged stays pending, to be sent at the next start.
void MarkSentGames(HallOfFame* hall) {
  Client& c = *g_client;
  std::unique_lock<std::mutex> lock(c.mutex);
  auto busy = [&c] {
    if (c.in_flight) return true;
    for (const LiveMark& m : c.marks) {
      if (m.used && m.state == BoardState::kPending && m.due) return true;
    }
    return false;
  };
  c.idle.wait_for(lock, std::chrono::milliseconds(kExitWaitMs), [&] { return !busy(); });
  for (const LiveMark& m : c.marks) {
    if (m.used) hall->SetMark(MarkOf(m));
  }
}

}  // namespace

void StartBoardClient(const Options& options, const Settings& settings) {
  if (settings.board_url.empty() || g_client) return;
  const std::string home = DataHomeFor(options.data_home);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UseCaFile(settings.board_ca_file);
  g_client = new Client;
  Client& c = *g_client;
  c.base = Base(settings.board_url);
  c.name = settings.board_name;
  c.home = home;
  c.tokens = home + "/" + kBoardTokensFile;
  c.world_due = true;
  {
    json page;
    if (!home.empty() && ReadWorldCache(home, c.base, &page)) FillWorld(c, page, true);
  }
  bool sending = settings.board_submit_best && !settings.board_name.empty() && !home.empty() && KeepingRun();
  if (HallOfFame* hall = KeptHallOfFame(); hall && sending) {
    c.runs = hall->RunsPath();
    std::vector<const KeptGame*> ranked = hall->Ranked();
    if (!ranked.empty()) c.best = ranked[0]->score;
    // Bests not acknowledged by the board are sent now; verdicts not yet
    // known are asked for again.
    int n = 0;
    for (const BoardMark& mark : hall->marks()) {
      if (mark.state != BoardState::kPending && !(mark.state == BoardState::kSent && mark.id > 0)) continue;
      const KeptGame* game = nullptr;
      for (const KeptGame* g : ranked) {
        if (g->run == mark.run && g->first_pass == mark.first_pass) game = g;
      }
      if (!game || n >= kMaxMarks / 2) continue;
      LiveMark& m = c.marks[n++];
      m.used = true;
      CopyText(mark.run.c_str(), m.run, sizeof m.run);
      m.first_pass = game->first_pass;
      m.last_pass = game->last_pass;
      m.score = game->score;
      m.state = mark.state;
      m.id = mark.id;
      m.due = mark.state == BoardState::kPending;
      m.give_up = Now() + kFollowMinutes * 60;
    }
  }
  if (sending) {
    SetGameEndedStep(GameEnded);
    SetRunEndingStep(MarkSentGames);
  }
  SetKeptPassStep(ShowArrivedNotice);
  std::thread(ClientThread).detach();
}

bool BoardClientRunning() { return g_client != nullptr; }

void AskForWorld() {
  if (!g_client) return;
  std::lock_guard<std::mutex> lock(g_client->mutex);
  if (Now() - g_client->world_read >= kWorldEverySeconds) {
    g_client->world_due = true;
    g_client->wake.notify_one();
  }
}

bool CurrentWorld(WorldPage* page) {
  if (!g_client) return false;
  std::lock_guard<std::mutex> lock(g_client->mutex);
  *page = g_client->world;
  return true;
}

std::string WorldAge(const WorldPage& page) { return AgeText(std::time(nullptr) - page.fetched); }

bool LiveBoardMark(const std::string& run, long long first_pass, BoardMark* mark) {
  if (!g_client) return false;
  std::lock_guard<std::mutex> lock(g_client->mutex);
  for (const LiveMark& m : g_client->marks) {
    if (m.used && m.first_pass == first_pass && run == m.run) {
      *mark = MarkOf(m);
      return true;
    }
  }
  return false;
}

int PrintWorld(const Options& options, const Settings& settings) {
  if (settings.board_url.empty()) {
    std::fprintf(stderr, "korvozap: no board to read: set board_url in the settings file (%s)\n",
                 SettingsPath().c_str());
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UseCaFile(settings.board_ca_file);
  const std::string base = Base(settings.board_url);
  const std::string home = DataHomeFor(options.data_home);
  json page;
  bool offline = false;
  std::string reason;
  if (!WorldPageFor(home, base, settings.board_name, &page, &offline, &reason)) {
    std::fprintf(stderr, "korvozap: %s; no world's board is kept yet\n", reason.c_str());
    return 1;
  }
  const long long fetched = page.value("fetched", 0LL);
  std::string age = AgeText(std::time(nullptr) - fetched);
  for (char& ch : age) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (offline) std::fprintf(stderr, "korvozap: %s; showing the board as read %s\n", reason.c_str(), age.c_str());
  if (options.json) {
    json out = {{"entries", page.at("entries")},
                {"own", page.value("own", json())},
                {"board", base},
                {"fetched", DateOf(fetched)},
                {"offline", offline}};
    std::printf("%s\n", out.dump(1).c_str());
  } else {
    std::printf("World board (%s, read %s%s)\n", base.c_str(), age.c_str(), offline ? ", offline" : "");
    if (page.at("entries").empty())
      std::printf("No verified games yet.\n");
    else
      std::printf("RANK   SCORE  WORLD  PLAYER            DATE (UTC)         TIME\n");
    auto line = [](const json& e) {
      std::string date = e.value("date", "");
      if (date.size() >= 16) date = date.substr(0, 10) + " " + date.substr(11, 5);
      std::printf("%4lld %7lld %6lld  %-16s  %-16s %7s\n", e.value("rank", 0LL), e.value("score", 0LL),
                  e.value("world", 0LL), e.value("player", "").c_str(), date.c_str(),
                  PlayTime(e.value("last_pass", 0LL) - e.value("first_pass", 0LL) + 1).c_str());
    };
    for (const json& e : page.at("entries")) line(e);
    const json own = page.value("own", json());
    if (own.is_object()) {
      std::printf("You (%s): rank %lld, score %lld\n", settings.board_name.c_str(), own.value("rank", 0LL),
                  own.value("score", 0LL));
    } else if (!settings.board_name.empty()) {
      std::printf("You (%s): not on the board's first %d\n", settings.board_name.c_str(), kRankPage);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ResolveWorldWatch(Options* options, const Settings& settings) {
  if (settings.board_url.empty()) {
    std::fprintf(stderr, "korvozap: no board to watch from: set board_url in the settings file (%s)\n",
                 SettingsPath().c_str());
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UseCaFile(settings.board_ca_file);
  const std::string base = Base(settings.board_url);
  const std::string home = DataHomeFor(options->data_home);
  json page;
  bool offline = false;
  std::string reason;
  if (!WorldPageFor(home, base, settings.board_name, &page, &offline, &reason)) {
    std::fprintf(stderr, "korvozap: %s\n", reason.c_str());
    return 1;
  }
  const json& entries = page.at("entries");
  if (options->watch_world > static_cast<long long>(entries.size())) {
    std::fprintf(stderr, "korvozap: --watch-world %lld: the world's board shows %zu game%s\n", options->watch_world,
                 entries.size(), entries.size() == 1 ? "" : "s");
    return 2;
  }
  const json& e = entries[static_cast<size_t>(options->watch_world - 1)];
  const long long id = e.value("run", 0LL);
  // The recording, kept beside the world's page for watching offline.
  const std::string path = home + "/" + kWorldRunsFolder + "/run-" + std::to_string(id) + ".txt";
  std::string text;
  if (!ReadFile(path, &text, &reason)) {
    Response r = Call(base + "/api/runs/" + std::to_string(id) + "/recording", false, "", "");
    if (r.status != 200) {
      std::fprintf(stderr, "korvozap: cannot download run %lld from %s: %s\n", id, base.c_str(), ReasonOf(r).c_str());
      return 1;
    }
    InputScript script;
    Error error;
    if (!ParseInputScript(r.body, base + "/api/runs/" + std::to_string(id) + "/recording", &script, &error)) {
      std::fprintf(stderr, "korvozap: %s\n", error.text);
      return 3;
    }
    if (!MakeFolders(path) || !WriteBeside(path, r.body, true)) {
      std::fprintf(stderr, "korvozap: cannot keep run %lld in %s: %s\n", id, path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  options->input = path;
  options->start_at = e.value("first_pass", 1LL);
  if (options->headless) {
    if (options->frames < 0) options->frames = e.value("last_pass", 1LL);
  } else {
    options->replay = true;
  }
  return 0;
}

int SubmitRun(const Options& options, const Settings& settings) {
  std::string what = options.submit;
  if (settings.board_url.empty() || settings.board_name.empty()) {
    std::fprintf(stderr, "korvozap: no board to submit to: set board_url and board_name in the settings file (%s)\n",
                 SettingsPath().c_str());
    return 2;
  }
  if (what.find_first_not_of("0123456789") == std::string::npos) {
    // The N-th best game of the hall of fame: its run is sent.
    if (int status = HallOfFameRun(options, std::stoll(what.substr(0, 9)), &what)) return status;
  }
  const std::string home = DataHomeFor(options.data_home);
  if (home.empty()) {
    std::fprintf(stderr, "korvozap: no data folder for the board's token: set HOME or XDG_DATA_HOME\n");
    return 2;
  }
  const std::string tokens = home + "/" + kBoardTokensFile;
  std::string recording, reason;
  if (!ReadFile(what, &recording, &reason)) {
    std::fprintf(stderr, "korvozap: cannot read %s: %s\n", what.c_str(), reason.c_str());
    return 2;
  }
  InputScript script;
  Error error;
  if (!ParseInputScript(recording, what, &script, &error)) {
    std::fprintf(stderr, "korvozap: %s\n", error.text);
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  UseCaFile(settings.board_ca_file);
  const std::string base = Base(settings.board_url);
  int status = 1;
  std::string token = TokenFor(tokens, base, settings.board_name, false, &reason, &status);
  if (token.empty()) {
    std::fprintf(stderr, "korvozap: %s\n", reason.c_str());
    return status;
  }
  long answered = 0;
  long long id = Send(base, token, recording, &reason, &answered);
  if (id == 0 && answered == 409) {
    std::printf("%s is already on %s: it was submitted before.\n", what.c_str(), base.c_str());
    return 0;
  }
  if (id == 0) {
    std::fprintf(stderr, "korvozap: %s was not taken by %s: %s\n", what.c_str(), base.c_str(), reason.c_str());
    return 1;
  }
  std::printf("Submitted %s as run %lld; the board is playing it.\n", what.c_str(), id);
  std::fflush(stdout);
  const std::string run_url = base + "/api/runs/" + std::to_string(id);
  long long wait_ms = 250;
  for (time_t end = std::time(nullptr) + kVerdictSeconds; std::time(nullptr) < end;) {
    json j;
    Verdict verdict = AskVerdict(base, id, &j);
    if (verdict == Verdict::kVerified) {
      bool tools = OnToolsBoard(j);
      long long rank = RankOfRun(base, id, tools);
      std::printf("Verified: on the %s",
                  tools ? "tools board (no recorder's header and checks: made by a tool)" : "played board");
      if (rank > 0) std::printf(", your best there is rank %lld", rank);
      std::printf("\n");
      int n = 0;
      for (const json& g : j.at("games")) {
        if (g.value("score", 0LL) <= 0) continue;  // a game that scored nothing does not count
        std::printf("  game %d: score %lld in world %lld (%s), %s of play\n", ++n, g.value("score", 0LL),
                    g.value("world", 0LL), g.value("ended", "").c_str(),
                    PlayTime(g.value("last_pass", 0LL) - g.value("first_pass", 0LL) + 1).c_str());
      }
      if (n == 0) std::printf("  no game in it scored\n");
      return 0;
    }
    if (verdict == Verdict::kRefused) {
      std::printf("Refused: %s\n", j.value("reason", "").c_str());
      return 3;
    }
    if (verdict == Verdict::kUnverified) {
      std::fprintf(stderr, "korvozap: %s could not verify run %lld now: %s\n", base.c_str(), id,
                   j.value("reason", "").c_str());
      return 1;
    }
    // Not ready, or the board is busy: asked again, less often as it goes.
    usleep(static_cast<useconds_t>(wait_ms * 1000));
    wait_ms = std::min(wait_ms * 2, 4000LL);
  }
  std::printf("Still being played; its verdict will be at %s\n", run_url.c_str());
  return 1;
}
