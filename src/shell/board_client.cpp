#include "shell/board_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "draw/file_output.h"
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

// Sends a recording; its run's number, or 0 with the reason.
long long Send(const std::string& base, const std::string& token, const std::string& recording, std::string* reason) {
  Response r = Call(base + "/api/runs", true, recording, token);
  try {
    if (r.status != 202) throw std::runtime_error(ReasonOf(r));
    return json::parse(r.body).at("id").get<long long>();
  } catch (const std::exception& e) {
    *reason = e.what();
    return 0;
  }
}

// ---- new personal bests, sent in the background -------------------------------

constexpr size_t kPathRoom = 4096;

struct BestSender {
  std::string base, name, tokens;
  std::mutex mutex;
  std::condition_variable wake;
  // The best waiting to be sent (-1: none) and its run file: set by the
  // game's thread when a game ends, without allocating (a fixed buffer).
  long long score = -1;
  char path[kPathRoom] = "";
  // The best whose sending failed (-1: none), sent again at the next end.
  long long failed = -1;
  char failed_path[kPathRoom] = "";
  long long best = -1;  // the best known: the table's at the start, or sent since
};
BestSender* g_sender = nullptr;

void CopyPath(const char* from, size_t size, char (&to)[kPathRoom]) {
  size_t n = std::min(size, kPathRoom - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

void GameEnded(const GameEntry& game, const std::string& run_path) {
  BestSender& s = *g_sender;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (game.score > s.best && game.score > s.score) {
    s.score = game.score;
    CopyPath(run_path.data(), run_path.size(), s.path);
  } else if (s.failed >= 0 && s.score < 0) {
    s.score = s.failed;
    std::memcpy(s.path, s.failed_path, kPathRoom);
  } else {
    return;
  }
  s.failed = -1;
  s.wake.notify_one();
}

void SendBests() {
  BestSender& s = *g_sender;
  for (;;) {
    std::string path;
    long long score;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.wake.wait(lock, [&s] { return s.score >= 0; });
      path = s.path;
      score = s.score;
      s.score = -1;
    }
    std::string recording, reason;
    int status = 0;
    long long id = 0;
    if (ReadFile(path, &recording, &reason)) {
      // The run is still being written: its whole lines are sent.
      size_t end = recording.rfind('\n');
      recording.resize(end == std::string::npos ? 0 : end + 1);
      std::string token = TokenFor(s.tokens, s.base, s.name, true, &reason, &status);
      if (!token.empty()) id = Send(s.base, token, recording, &reason);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (id > 0) {
      std::fprintf(stderr, "korvozap: your new best, %lld, sent to %s as run %lld\n", score, s.base.c_str(), id);
      s.best = std::max(s.best, score);
    } else if (score > s.failed) {
      std::fprintf(stderr,
                   "korvozap: cannot send your new best, %lld, to %s: %s; it is sent again after the next game\n",
                   score, s.base.c_str(), reason.c_str());
      s.failed = score;
      CopyPath(path.data(), path.size(), s.failed_path);
    }
  }
}

}  // namespace

void StartSendingBests(const Options& options, const Settings& settings) {
  if (!settings.board_submit_best || settings.board_url.empty() || settings.board_name.empty() || g_sender) return;
  const std::string home = DataHomeFor(options.data_home);
  if (home.empty() || ThisRunsName().empty()) return;  // no kept run to send
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_sender = new BestSender;
  g_sender->base = Base(settings.board_url);
  g_sender->name = settings.board_name;
  g_sender->tokens = home + "/" + kBoardTokensFile;
  if (HallOfFame* hall = KeptHallOfFame()) {
    std::vector<const KeptGame*> ranked = hall->Ranked();
    if (!ranked.empty()) g_sender->best = ranked[0]->score;
  }
  SetGameEndedStep(GameEnded);
  std::thread(SendBests).detach();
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
  const std::string base = Base(settings.board_url);
  int status = 1;
  std::string token = TokenFor(tokens, base, settings.board_name, false, &reason, &status);
  if (token.empty()) {
    std::fprintf(stderr, "korvozap: %s\n", reason.c_str());
    return status;
  }
  long long id = Send(base, token, recording, &reason);
  if (id == 0) {
    std::fprintf(stderr, "korvozap: %s was not taken by %s: %s\n", what.c_str(), base.c_str(), reason.c_str());
    return 1;
  }
  std::printf("Submitted %s as run %lld; the board is playing it.\n", what.c_str(), id);
  std::fflush(stdout);
  const std::string run_url = base + "/api/runs/" + std::to_string(id);
  for (time_t end = std::time(nullptr) + kVerdictSeconds; std::time(nullptr) < end;) {
    Response v = Call(run_url, false, "", "");
    try {
      json j = json::parse(v.body);
      std::string verdict = j.at("status").get<std::string>();
      if (verdict == "verified") {
        std::printf("Verified:");
        for (const json& g : j.at("games")) {
          std::printf(" score %lld in world %d (%s);", g.at("score").get<long long>(), g.at("world").get<int>(),
                      g.at("ended").get<std::string>().c_str());
        }
        std::printf("\n");
        return 0;
      }
      if (verdict == "refused") {
        std::printf("Refused: %s\n", j.at("reason").get<std::string>().c_str());
        return 3;
      }
    } catch (const json::exception&) {
      // Not ready, or the board is busy: asked again.
    }
    usleep(500000);
  }
  std::printf("Still being played; its verdict will be at %s\n", run_url.c_str());
  return 1;
}
