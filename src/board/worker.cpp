#include "board/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "board/limits.h"
#include "board/log.h"
#include "board/store.h"
#include "board/tokens.h"
#include "board/verify.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sleeps for the given seconds, or less when a signal comes.
void Nap(double seconds) { poll(nullptr, 0, static_cast<int>(seconds * 1000)); }

struct Lease {
  Store* store;
  long long id;
  std::string owner;
  long long seconds;
};

bool RenewLease(void* context) {
  Lease* lease = static_cast<Lease*>(context);
  bool held = false;
  Error error;
  if (!lease->store->Renew(lease->id, lease->owner, std::time(nullptr), lease->seconds, &held, &error)) {
    Log("worker %d: run %lld: cannot renew the lease: %s", getpid(), lease->id, error.text);
    return true;  // the database may come back before the lease runs out
  }
  return held;
}

// A verdict refusing the run for what its verification did.
Verdict RefusedFor(const std::string& reason) {
  Verdict v;
  v.reason = reason;
  return v;
}

}  // namespace

bool VerifyInChild(const WorkerOptions& options, const std::string& recording, bool (*renew)(void*), void* context,
                   Verdict* verdict, Error* error) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return Fail(error, "cannot make a pipe: %s", std::strerror(errno));
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Fail(error, "cannot make a pipe: %s", std::strerror(errno));
  }
  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return Fail(error, "cannot start a verification: %s", std::strerror(errno));
  }
  if (child == 0) {
    // Dies with its worker; limited in CPU time, memory, open files and
    // cores. (Its standard error stays the board's log.)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    rlimit cpu{static_cast<rlim_t>(options.cpu), static_cast<rlim_t>(options.cpu + 1)};
    rlimit none_at_all{0, 0};
    rlimit files{16, 16};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer's shadow memory is reserved address space: a build
    // with it has no memory limit.)
    rlimit memory{static_cast<rlim_t>(options.memory) << 20, static_cast<rlim_t>(options.memory) << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    setrlimit(RLIMIT_CORE, &none_at_all);
    setrlimit(RLIMIT_NOFILE, &files);
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
    execl(options.program.c_str(), options.program.c_str(), "--verify-child", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The recording is far smaller than the child reads before it starts
  // playing; a child that died early leaves EPIPE, seen in its status.
  WriteAll(in[1], recording.data(), recording.size());
  close(in[1]);

  std::string result;
  double started = Now(), renewed = started;
  // A child that waits instead of computing is ended after twice its CPU time.
  double deadline = started + 2.0 * static_cast<double>(options.cpu) + 5.0;
  bool stopped = false, lost = false, late = false;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    int n = poll(&p, 1, 250);
    if (n > 0) {
      char buffer[4096];
      ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got > 0 && result.size() < (1 << 20)) result.append(buffer, static_cast<size_t>(got));
      if (got == 0) break;
      if (got < 0 && errno != EINTR && errno != EAGAIN) break;
    }
    double now = Now();
    if (g_stop) stopped = true;
    if (!stopped && now - renewed >= static_cast<double>(options.lease) / 3.0) {
      renewed = now;
      if (renew && !renew(context)) lost = true;
    }
    if (now > deadline) late = true;
    if (stopped || lost || late) {
      kill(child, SIGKILL);
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return Fail(error, "stopped");
  if (lost) return Fail(error, "the lease was lost");
  if (late) {
    *verdict = RefusedFor("the verification took longer than " + std::to_string(2 * options.cpu + 5) + " seconds");
    return true;
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL) {
      *verdict = RefusedFor("the verification needs more than " + std::to_string(options.cpu) + " s of CPU time");
    } else {
      *verdict = RefusedFor(std::string("the verification ended with signal ") + strsignal(sig));
    }
    return true;
  }
  if (WEXITSTATUS(status) == 125 || WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) {
    return Fail(error, "cannot start the verifying program %s", options.program.c_str());
  }
  if (WEXITSTATUS(status) == kVerifyOutOfMemory) {
    *verdict = RefusedFor("the verification needs more than " + std::to_string(options.memory) + " MiB of memory");
    return true;
  }
  if (WEXITSTATUS(status) != 0 || !VerdictFromJson(result, verdict)) {
    *verdict = RefusedFor("the verification failed (status " + std::to_string(WEXITSTATUS(status)) + ")");
  }
  return true;
}

int RunVerifyChild() {
  std::string recording;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    if (recording.size() + static_cast<size_t>(n) > kMaxRecordingBytes) {
      std::printf("%s\n", VerdictToJson(RefusedFor("malformed: larger than 4 MiB")).c_str());
      return 0;
    }
    recording.append(buffer, static_cast<size_t>(n));
  }
  // The game prints its progress while it sets up; the verdict alone goes
  // to the worker.
  int result = dup(1);
  int null = open("/dev/null", O_WRONLY);
  if (result < 0 || null < 0 || dup2(null, 1) < 0) return 1;
  close(null);
  std::string text;
  try {
    text = VerdictToJson(PlayRecording(recording));
  } catch (const std::bad_alloc&) {
    return kVerifyOutOfMemory;
  }
  text += "\n";
  std::fflush(stdout);
  return WriteAll(result, text.data(), text.size()) ? 0 : 1;
}

int RunWorker(const WorkerOptions& options) {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A worker ends with the board that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  Error error;
  std::unique_ptr<Store> store;
  while (!g_stop && !(store = OpenStore(options.database, &error))) {
    Log("worker %d: %s; trying again", getpid(), error.text);
    Nap(2);
  }
  std::string owner;
  if (!store || !NewToken(&owner, &error)) return g_stop ? 0 : 1;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  owner = std::string(host) + ":" + std::to_string(getpid()) + ":" + owner.substr(0, 8);

  while (!g_stop) {
    Job job;
    bool got = false;
    if (!store->Claim(owner, std::time(nullptr), options.lease, &job, &got, &error)) {
      Log("worker %d: %s", getpid(), error.text);
      Nap(1);
      continue;
    }
    if (!got) {
      Nap(options.poll);
      continue;
    }
    Log("worker %d: verifying run %lld", getpid(), job.id);
    Lease lease{store.get(), job.id, owner, options.lease};
    Verdict verdict;
    if (!VerifyInChild(options, job.recording, RenewLease, &lease, &verdict, &error)) {
      Log("worker %d: run %lld left to the queue: %s", getpid(), job.id, error.text);
      Error ignored;
      store->Release(job.id, owner, &ignored);
      if (!g_stop) Nap(1);
      continue;
    }
    bool committed = false;
    if (!store->Finish(job.id, owner, verdict, std::time(nullptr), &committed, &error)) {
      Log("worker %d: run %lld: cannot store the verdict: %s", getpid(), job.id, error.text);
      Nap(1);
      continue;
    }
    if (!committed) {
      Log("worker %d: run %lld was taken over by another worker; its verdict stands", getpid(), job.id);
    } else if (verdict.verified) {
      long long best = 0;
      for (const BoardGame& g : verdict.games) best = std::max(best, g.score);
      Log("worker %d: run %lld verified: %zu games, best score %lld", getpid(), job.id, verdict.games.size(), best);
    } else {
      Log("worker %d: run %lld refused: %s", getpid(), job.id, verdict.reason.c_str());
    }
  }
  return 0;
}
