#include "shell/board_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "draw/file_output.h"
#include "shell/input_script.h"
#include "shell/settings.h"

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
    if (text->size() > (4u << 20)) {
      *reason = "larger than the 4 MiB a board takes";
      close(fd);
      return false;
    }
  }
  close(fd);
  if (n < 0) *reason = std::strerror(errno);
  return n == 0;
}

// The token kept for this board and name; empty when none.
std::string KeptToken(const std::string& url, const std::string& name) {
  std::string text, reason;
  if (!ReadFile(BoardTokensPath(), &text, &reason)) return "";
  std::istringstream lines(text);
  std::string u, n, t;
  while (lines >> u >> n >> t) {
    if (u == url && n == name) return t;
  }
  return "";
}

// Adds the token to the file: a new file beside it, readable by the user
// alone, put in its place.
bool KeepToken(const std::string& url, const std::string& name, const std::string& token, std::string* reason) {
  std::string path = BoardTokensPath();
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

}  // namespace

std::string BoardTokensPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] == '/' ? home : ".") + "/.local/share";
  }
  return base + "/korvozap/board-tokens";
}

int SubmitRun(const std::string& what, const Settings& settings) {
  if (settings.board_url.empty() || settings.board_name.empty()) {
    std::fprintf(stderr, "korvozap: no board to submit to: set board_url and board_name in the settings file (%s)\n",
                 SettingsPath().c_str());
    return 2;
  }
  if (!what.empty() && what.find_first_not_of("0123456789") == std::string::npos) {
    std::fprintf(stderr,
                 "korvozap: --submit %s: this build keeps no hall of fame; give the recording FILE of the game\n",
                 what.c_str());
    return 2;
  }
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
  const std::string& name = settings.board_name;

  std::string token = KeptToken(base, name);
  if (token.empty()) {
    Response r = Call(base + "/api/players", true, json{{"name", name}}.dump(), "");
    if (r.status == 409) {
      std::fprintf(stderr, "korvozap: the name %s is taken on %s; choose another board_name\n", name.c_str(),
                   base.c_str());
      return 1;
    }
    try {
      if (r.status != 201) throw std::runtime_error(ReasonOf(r));
      token = json::parse(r.body).at("token").get<std::string>();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "korvozap: cannot join the board %s as %s: %s\n", base.c_str(), name.c_str(),
                   r.status == 201 ? "its answer has no token" : e.what());
      return 1;
    }
    if (!KeepToken(base, name, token, &reason)) {
      std::fprintf(stderr, "korvozap: joined %s as %s, but cannot keep its token in %s: %s\n", base.c_str(),
                   name.c_str(), BoardTokensPath().c_str(), reason.c_str());
      return 1;
    }
    std::printf("Joined %s as %s.\n", base.c_str(), name.c_str());
  }

  Response r = Call(base + "/api/runs", true, recording, token);
  long long id = 0;
  try {
    if (r.status != 202) throw std::runtime_error(ReasonOf(r));
    id = json::parse(r.body).at("id").get<long long>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvozap: %s was not taken by %s: %s\n", what.c_str(), base.c_str(), e.what());
    return 1;
  }
  std::printf("Submitted %s as run %lld; the board is playing it.\n", what.c_str(), id);
  std::fflush(stdout);
  const std::string run_url = base + "/api/runs/" + std::to_string(id);
  for (time_t end = std::time(nullptr) + kVerdictSeconds; std::time(nullptr) < end;) {
    Response v = Call(run_url, false, "", "");
    try {
      json j = json::parse(v.body);
      std::string status = j.at("status").get<std::string>();
      if (status == "verified") {
        std::printf("Verified:");
        for (const json& g : j.at("games")) {
          std::printf(" score %lld in world %d (%s);", g.at("score").get<long long>(), g.at("world").get<int>(),
                      g.at("ended").get<std::string>().c_str());
        }
        std::printf("\n");
        return 0;
      }
      if (status == "refused") {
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
