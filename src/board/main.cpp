// korvozap-board: a score board whose every score is proven by its run. The
// board takes recordings, plays each again with the game's own code in
// worker processes, and lists only the scores the runs really reach.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/admin.h"
#include "board/log.h"
#include "board/server.h"
#include "board/store.h"
#include "board/worker.h"
#include "harness/build_id.h"

namespace {

// The workers get the database's URL through the environment, not their
// command line, which every user of the machine can read.
constexpr const char* kDatabaseVariable = "KORVOZAP_BOARD_DATABASE";

// Filled by ParseArgs and read by main. The flags from verify_only to sandbox_check choose the
// mode; main tests sandbox_probe, verify_child, sandbox_check and worker_process in that order, so
// the first of these wins when several are given.
struct BoardOptions {
  ServerOptions server;
  WorkerOptions worker;
  int workers = -1;  // -1: the number of cores
  bool verify_only = false;
  bool worker_process = false;
  bool verify_child = false;
  bool sandbox_probe = false;
  bool sandbox_check = false;
  // A long long because Number writes that type; ParseArgs admits 1 to 65535, so main's casts to
  // int lose nothing.
  long long probe_port = 0;
  std::string probe_path;
};

// Built at call time because the default database path depends on the environment. The other
// defaults are typed by hand, so a changed default in the option structs has to be repeated here.
std::string Usage() {
  return "Usage: korvozap-board [OPTION]...\n"
         "       korvozap-board admin COMMAND ... (the operator's commands: korvozap-board admin --help)\n"
         "A score board for Korvo Zap that plays every submitted run again and lists the scores it reaches.\n"
         "  --listen ADDRESS:PORT   where to answer HTTP (default 127.0.0.1:8080; [::1]:8080; port 0: any)\n"
         "  --database URL          sqlite:PATH (default " +
         DefaultDatabase() +
         ")\n"
         "                          or postgresql://USER@HOST/NAME (the password from PGPASSWORD or ~/.pgpass)\n"
         "  --workers N             verification processes (default: the number of cores)\n"
         "  --verify-only           verification workers only, no HTTP (with a shared PostgreSQL database)\n"
         "  --page DIR              serve the browser page (the web build) from DIR at /play/\n"
         "  --assets DIR            the game's built assets (build/assets): the web site's logo and font\n"
         "  --rate-limit N          runs and new players a minute per player and per address (default 30; 0: none)\n"
         "  --queue-quota N         runs a player may have waiting for verification (default 4; and 8 MiB)\n"
         "  --threads N             threads answering HTTP, and as many writing on PostgreSQL (one on SQLite)\n"
         "                          (default 4)\n"
         "  --max-connections N     connections at once (default 512)\n"
         "  --max-per-address N     connections at once from one address (default 16)\n"
         "  --trusted-proxy ADDRESS[,ADDRESS...]  reverse proxies whose X-Real-IP header gives the client's\n"
         "                          address (default: none; \"\": none)\n"
         "  --idle-timeout S        seconds a silent connection is kept (default 15)\n"
         "  --request-timeout S     seconds a request may take to arrive, headers included (default 30)\n"
         "  --body-memory MIB       memory for bodies being received, in all (default 64)\n"
         "  --body-memory-per-address MIB  the same from one address (default 8)\n"
         "  --lease S               seconds a worker's claim on a run lasts without renewal (default 30)\n"
         "  --verify-cpu S          CPU seconds one verification may use (default 120)\n"
         "  --verify-memory MIB     memory one verification may use (default 512)\n"
         "  --verify-nice N         how much lower the workers' CPU priority is than the board's (0 to 19, default\n"
         "                          10): reads and submissions are answered first, verification takes the rest\n"
         "  --retry-delay S         seconds before a verification the machine failed is tried again, times the\n"
         "                          tries so far (default 30; 3 tries, then the run may be sent again)\n"
         "  --sandbox-check PORT PATH  try, from the sandbox of a verification, to connect to 127.0.0.1:PORT and\n"
         "                          to create PATH; status 0 when everything was refused\n"
         "  --help, --version\n";
}

// Leaves *out untouched on failure. from_chars skips no spaces, takes no leading '+' and stops at
// the first foreign character: for "80x", at points to the x and not to end, so the text is
// refused. A number too large for long long sets ec.
bool Number(const char* text, long long min, long long max, long long* out) {
  const char* end = text + std::strlen(text);
  long long v = 0;
  auto [at, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || at != end || at == text || v < min || v > max) return false;
  *out = v;
  return true;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives the
// host "[::1]", which then loses its brackets, and the port 8080. The server's fields are set
// after both parts have passed, so a refused text changes neither.
bool ParseListen(const std::string& text, ServerOptions* server) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  long long port = 0;
  if (host.empty() || !Number(text.c_str() + colon + 1, 0, 65535, &port)) return false;
  server->host = host;
  server->port = static_cast<int>(port);
  return true;
}

// 0: run; 1: stop with status 0 (help, version); 2: bad command line.
int ParseArgs(int argc, char** argv, BoardOptions* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(Usage().c_str(), stdout);
      return 1;
    }
    if (arg == "--version") {
      std::printf("korvozap-board %s (build %s)\n", kVersion, kBuildId);
      return 1;
    }
    if (arg == "--verify-only") {
      o->verify_only = true;
      continue;
    }
    if (arg == "--worker") {
      o->worker_process = true;
      continue;
    }
    if (arg == "--verify-child") {
      o->verify_child = true;
      continue;
    }
    if (arg == "--sandbox-check" || arg == "--sandbox-probe") {
      // The count is tested first, so argv[i + 1] and argv[i + 2] are read only when both exist.
      if (i + 2 >= argc || !Number(argv[i + 1], 1, 65535, &o->probe_port)) {
        std::fprintf(stderr, "korvozap-board: %s needs a port (1 to 65535) and a path\n", arg.c_str());
        return 2;
      }
      o->probe_path = argv[i + 2];
      i += 2;
      if (arg == "--sandbox-probe") o->sandbox_probe = true;
      if (arg == "--sandbox-check") o->sandbox_check = true;
      continue;
    }
    // From here on an argument needs a value, so an unknown word at the end of the line stops here
    // too; hence the two causes in the message.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "korvozap-board: %s: unknown option, or its value is missing\n%s", arg.c_str(),
                   Usage().c_str());
      return 2;
    }
    const char* value = argv[++i];
    long long n = 0;
    // Puts value into n and reports a failure itself, so the branches below just return 2. Their
    // casts to narrower types rely on the limits they pass here.
    auto number = [&](long long min, long long max) {
      if (Number(value, min, max, &n)) return true;
      std::fprintf(stderr, "korvozap-board: %s needs a number from %lld to %lld, not '%.40s'\n", arg.c_str(), min, max,
                   value);
      return false;
    };
    if (arg == "--listen") {
      if (!ParseListen(value, &o->server)) {
        std::fprintf(stderr, "korvozap-board: --listen needs ADDRESS:PORT (127.0.0.1:8080, [::1]:8080), not '%.60s'\n",
                     value);
        return 2;
      }
    } else if (arg == "--database") {
      o->server.database = value;
    } else if (arg == "--page") {
      o->server.page = value;
    } else if (arg == "--assets") {
      o->server.assets = value;
    } else if (arg == "--workers") {
      // With 0 the board starts no worker of its own; main raises it to 1 for --verify-only.
      if (!number(0, 256)) return 2;
      o->workers = static_cast<int>(n);
    } else if (arg == "--rate-limit") {
      if (!number(0, 1000000)) return 2;
      o->server.rate = n;
    } else if (arg == "--queue-quota") {
      if (!number(1, 100000)) return 2;
      o->server.quota = n;
    } else if (arg == "--threads") {
      if (!number(1, 256)) return 2;
      o->server.threads = static_cast<unsigned>(n);
    } else if (arg == "--max-connections") {
      if (!number(1, 100000)) return 2;
      o->server.connections = static_cast<unsigned>(n);
    } else if (arg == "--max-per-address") {
      if (!number(1, 100000)) return 2;
      o->server.per_address = static_cast<unsigned>(n);
    } else if (arg == "--trusted-proxy") {
      std::string bad;
      if (!ParseTrustedProxies(value, &o->server.trusted_proxies, &bad)) {
        std::fprintf(stderr,
                     "korvozap-board: --trusted-proxy needs IPv4 or IPv6 addresses separated by commas "
                     "(127.0.0.1,::1), not '%.60s'\n",
                     bad.c_str());
        return 2;
      }
    } else if (arg == "--idle-timeout") {
      if (!number(1, 3600)) return 2;
      o->server.idle_timeout = static_cast<unsigned>(n);
    } else if (arg == "--request-timeout") {
      if (!number(1, 3600)) return 2;
      o->server.request_timeout = static_cast<double>(n);
    } else if (arg == "--body-memory") {
      // Given in MiB and kept in bytes: 64 becomes 64 << 20 = 67108864. The cast comes before the
      // shift, so the shift is done in size_t.
      if (!number(4, 1 << 20)) return 2;
      o->server.body_memory = static_cast<size_t>(n) << 20;
    } else if (arg == "--body-memory-per-address") {
      if (!number(4, 1 << 20)) return 2;
      o->server.body_memory_per_address = static_cast<size_t>(n) << 20;
    } else if (arg == "--lease") {
      if (!number(1, 86400)) return 2;
      o->worker.lease = n;
    } else if (arg == "--verify-cpu") {
      if (!number(1, 86400)) return 2;
      o->worker.cpu = n;
    } else if (arg == "--retry-delay") {
      if (!number(0, 86400)) return 2;
      o->worker.retry = n;
    } else if (arg == "--verify-memory") {
      if (!number(64, 1 << 20)) return 2;
      o->worker.memory = n;
    } else if (arg == "--verify-nice") {
      if (!number(0, 19)) return 2;
      o->worker.nice = n;
    } else {
      std::fprintf(stderr, "korvozap-board: unknown option %s\n%s", arg.c_str(), Usage().c_str());
      return 2;
    }
  }
  return 0;
}

// The running program's own path, which execv can use whatever argv[0] or PATH said. readlink
// writes no terminating zero, so one byte is kept back for it. Returns "" on failure.
std::string ThisProgram() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = '\0';
  return exe;
}

// The worker processes, started again when one dies.
struct Workers {
  // One slot per worker, with the same index in restart_at. A value of 0 (ended) or -1 (fork
  // failed) marks a slot to fill again.
  std::vector<pid_t> pids;
  // The time on the clock of Seconds() before which an empty slot is not filled.
  std::vector<double> restart_at;
  // Owns the text that Spawn's argv points into; args[0] is also the path to execute.
  std::vector<std::string> args;

  // Returns the child's pid, or -1 when fork failed. The argument array is built before the fork
  // because the server's threads may be running: the child has a copy of the calling thread alone,
  // and a lock held by another thread, such as the allocator's, could stay locked there for good.
  pid_t Spawn() {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // A signal mask survives execv. Without this reset the worker would begin with SIGTERM
      // blocked, as Supervise has it, and the request to stop would not reach it.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv failed. _exit skips the exit handlers and the flushing of buffers
      // copied from the parent; the supervisor logs the 127 as the worker's status.
      _exit(127);
    }
    if (pid < 0) Log("cannot start a worker: %s", std::strerror(errno));
    return pid;
  }
};

// Monotonic, so that setting the machine's clock neither delays a restart nor stretches the wait
// at the end.
double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the board until SIGINT or SIGTERM. The order matters: signals are blocked, the tables made
// and the environment set before the server starts and the workers are forked. The loop then reaps
// and replaces workers, and the end stops the server first and the workers after it. Returns 1
// when the store or the server cannot start.
int Supervise(BoardOptions& o) {
  // The signals are taken here, by waiting for them, in every thread.
  sigset_t wanted;
  sigemptyset(&wanted);
  sigaddset(&wanted, SIGINT);
  sigaddset(&wanted, SIGTERM);
  sigaddset(&wanted, SIGCHLD);
  // Threads inherit the mask of the thread that creates them, so this has to come before
  // server.Start; otherwise a SIGTERM could be delivered to a server thread and end the process
  // without the orderly stop below.
  sigprocmask(SIG_BLOCK, &wanted, nullptr);
  // Writing to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  Error error;
  {
    // The tables, made once before anyone uses them.
    std::unique_ptr<Store> store = OpenStore(o.server.database, &error);
    // The store lives only to the end of this block, so it is gone before the server starts and
    // before any fork.
    if (!store || !store->Prepare(&error)) {
      std::fprintf(stderr, "korvozap-board: %s\n", error.text);
      return 1;
    }
  }
  // Set while this process has one thread: the workers inherit it.
  setenv(kDatabaseVariable, o.server.database.c_str(), 1);
  Server server;
  // With --verify-only the Server object exists but is not started; SetWorkers and Stop are still
  // called on it below.
  if (!o.verify_only) {
    if (!server.Start(o.server, &error)) {
      std::fprintf(stderr, "korvozap-board: %s\n", error.text);
      return 1;
    }
    // A colon in the host means IPv6, whose brackets ParseListen took off and a URL needs back.
    // For PostgreSQL the log gets just that word, not the URL with its user and host.
    bool v6 = o.server.host.find(':') != std::string::npos;
    Log("listening on http://%s%s%s:%d/ (database %s, %d workers)", v6 ? "[" : "", o.server.host.c_str(), v6 ? "]" : "",
        server.Port(), o.server.database.rfind("sqlite:", 0) == 0 ? o.server.database.c_str() : "PostgreSQL",
        o.workers);
  } else {
    Log("verifying with %d workers (database %s)", o.workers,
        o.server.database.rfind("sqlite:", 0) == 0 ? o.server.database.c_str() : "PostgreSQL");
  }

  Workers workers;
  // Each worker reads these through ParseArgs again, so the names and limits there must accept
  // them. The database is left out on purpose and goes by the environment.
  workers.args = {o.worker.program,  "--worker",
                  "--lease",         std::to_string(o.worker.lease),
                  "--verify-cpu",    std::to_string(o.worker.cpu),
                  "--verify-memory", std::to_string(o.worker.memory),
                  "--retry-delay",   std::to_string(o.worker.retry),
                  "--verify-nice",   std::to_string(o.worker.nice)};
  for (int i = 0; i < o.workers; ++i) {
    workers.pids.push_back(workers.Spawn());
    // 0 is long past on the monotonic clock, so a slot whose first fork failed is tried again in
    // the first pass of the loop.
    workers.restart_at.push_back(0);
  }
  server.SetWorkers(o.workers, static_cast<int>(workers.pids.size()));

  for (;;) {
    // A quarter of a second: a signal ends the wait early, and the timeout makes the loop come
    // round for restarts that are due without one.
    timespec wait{0, 250000000};
    int sig = sigtimedwait(&wanted, nullptr, &wait);
    if (sig == SIGINT || sig == SIGTERM) {
      Log("stopping (%s)", sig == SIGINT ? "SIGINT" : "SIGTERM");
      break;
    }
    int status;
    pid_t dead;
    // Several children ending close together may leave a single pending SIGCHLD, so this reaps
    // until none is left, also after a plain timeout. It waits for any child of the process and
    // would take the status of one started elsewhere too.
    while ((dead = waitpid(-1, &status, WNOHANG)) > 0) {
      for (size_t i = 0; i < workers.pids.size(); ++i) {
        if (workers.pids[i] != dead) continue;
        if (WIFSIGNALED(status)) {
          Log("worker %d ended by signal %d; another starts in a second", dead, WTERMSIG(status));
        } else {
          Log("worker %d ended with status %d; another starts in a second", dead, WEXITSTATUS(status));
        }
        // The slot stays empty for a second, so a worker that dies at once is not restarted in a
        // tight loop. One that ends at 100.0 is due at 101.0 and starts in the first pass after
        // that.
        workers.pids[i] = 0;
        workers.restart_at[i] = Seconds() + 1;
      }
    }
    int alive = 0;
    for (size_t i = 0; i < workers.pids.size(); ++i) {
      if (workers.pids[i] <= 0 && Seconds() >= workers.restart_at[i]) {
        workers.pids[i] = workers.Spawn();
        // Matters when Spawn returned -1: the next try comes a second later. After a success the
        // value is set anew when the worker ends.
        workers.restart_at[i] = Seconds() + 1;
      }
      // Counted after the restart, so a replacement is included in the same pass.
      alive += workers.pids[i] > 0;
    }
    // Refreshed on each pass, so the number /healthz judges by is normally about a quarter of a
    // second old at most.
    server.SetWorkers(o.workers, alive);
  }

  // Stop: no new requests, the workers give their runs back; all within a second.
  server.Stop();
  for (pid_t pid : workers.pids) {
    if (pid > 0) kill(pid, SIGTERM);
  }
  // One deadline shared by all the workers, not 0.8 seconds for each.
  double give_up = Seconds() + 0.8;
  for (;;) {
    bool left = false;
    for (pid_t& pid : workers.pids) {
      if (pid <= 0) continue;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = 0;
      } else {
        left = true;
      }
    }
    if (!left) break;
    if (Seconds() > give_up) {
      for (pid_t pid : workers.pids) {
        // SIGKILL cannot be caught or blocked, so the wait without WNOHANG is expected to be
        // short; it reaps the child.
        if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
      }
      break;
    }
    usleep(10000);
  }
  Log("stopped");
  return 0;
}

}  // namespace

// Chooses the mode. The probe and the verifying child are handled before anything about databases
// or workers is worked out, and a worker returns before the defaults that only the supervising
// board needs.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "admin") == 0) return RunAdmin(argc - 2, argv + 2);
  BoardOptions o;
  if (int r = ParseArgs(argc, argv, &o)) return r == 1 ? 0 : 2;
  if (o.sandbox_probe) {
    int status = RunSandboxProbe(static_cast<int>(o.probe_port), o.probe_path);
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(stdout);
    _exit(status);
  }
  if (o.verify_child) {
    // Its memory goes with it: nothing to free or check on the way out.
    int status = RunVerifyChild();
    std::fflush(stdout);
    _exit(status);
  }
  // Set before the branches below because the sandbox check, a worker and Supervise all use it.
  o.worker.program = ThisProgram();
  if (o.sandbox_check) return RunSandboxCheck(o.worker.program, static_cast<int>(o.probe_port), o.probe_path);
  if (o.worker_process) {
    // Supervise sets the variable before it forks; when --worker is given by hand it is normally
    // absent.
    const char* database = std::getenv(kDatabaseVariable);
    if (!database) {
      std::fprintf(stderr, "korvozap-board: --worker is started by the board itself\n");
      return 2;
    }
    o.worker.database = database;
    return RunWorker(o.worker);
  }
  // An empty --database "" ends up here as well and gets the default.
  if (o.server.database.empty()) {
    std::string path = DefaultDatabase();
    if (path.empty()) {
      std::fprintf(stderr, "korvozap-board: no data folder (neither XDG_DATA_HOME nor HOME is set): give --database\n");
      return 2;
    }
    o.server.database = "sqlite:" + path;
  }
  // Still -1 when --workers was not given. sysconf may return -1 for unknown, which gives one
  // worker.
  if (o.workers < 0) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    o.workers = cores > 0 ? static_cast<int>(cores) : 1;
  }
  // Without HTTP and without workers the process would have nothing to do, so --workers 0 becomes
  // 1 here.
  if (o.verify_only && o.workers == 0) o.workers = 1;
  return Supervise(o);
}
