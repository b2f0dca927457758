#include "board/worker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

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

// The most bytes of a verdict a worker reads from its child (its
// fingerprints are most of it: kMaxFingerprints of up to 20 digits).
constexpr size_t kMaxVerdictBytes = 4u << 20;

// ---- the sandbox -----------------------------------------------------------

// What the verifying child keeps of the environment: nothing, except in a
// build with AddressSanitizer, whose options the tests set.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> kept;
#if defined(__SANITIZE_ADDRESS__)
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) kept.push_back(std::string(name) + "=" + value);
  }
#endif
  return kept;
}

// In the forked child, before it runs the program again: its own network
// namespace (in a user namespace of its own, so that no privilege is needed;
// or alone, as root, where user namespaces are refused; or none where both
// are), no file open but its standard input, output and error, no new
// privileges, and the limits. Async-signal-safe only: the worker may hold
// locks of its libraries.
[[noreturn]] void StartSandboxedChild(const WorkerOptions& options, pid_t parent, int in, int out, char* const* argv,
                                      char* const* envp) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(125);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) unshare(CLONE_NEWNET);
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
  setrlimit(RLIMIT_FSIZE, &none_at_all);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(126);
  execve(options.program.c_str(), argv, envp);
  _exit(127);
}

// A sandboxed child running the program with `mode` and its arguments; its
// standard input and output are pipes to this process (*to, *from).
pid_t StartChild(const WorkerOptions& options, const std::vector<std::string>& args, int* to, int* from, Error* error) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return Fail(error, "cannot make a pipe: %s", std::strerror(errno)), -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Fail(error, "cannot make a pipe: %s", std::strerror(errno)), -1;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> arg_text = args;
  arg_text.insert(arg_text.begin(), options.program);
  std::vector<char*> argv;
  for (std::string& a : arg_text) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_text = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return Fail(error, "cannot start a verification: %s", std::strerror(errno)), -1;
  }
  if (child == 0) StartSandboxedChild(options, parent, in[0], out[1], argv.data(), envp.data());
  close(in[0]);
  close(out[1]);
  *to = in[1];
  *from = out[0];
  return child;
}

// The seccomp filter the child puts on itself once it runs: every call
// allowed but those that reach outside (sockets, new processes, other
// processes), files opened at all, and files changed; those fail with
// EPERM. So the child reads no file (the board's database, ~/.pgpass) even
// though it runs as the board's user. (A list of what is refused rather
// than of what is allowed: the C++ library calls what it needs, and an
// error is something it handles. In a build with AddressSanitizer, files
// may be opened for reading: its reports read the program's maps.)
bool Fence(Error* error) {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (!ctx) return Fail(error, "cannot make a seccomp filter");
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  int rc = 0;
  auto deny = [&](int call) {
    if (rc == 0 && call != __NR_SCMP_ERROR) rc = seccomp_rule_add(ctx, refuse, call, 0);
  };
  for (int call : {SCMP_SYS(socket),
                   SCMP_SYS(socketpair),
                   SCMP_SYS(connect),
                   SCMP_SYS(bind),
                   SCMP_SYS(listen),
                   SCMP_SYS(accept),
                   SCMP_SYS(accept4),
                   SCMP_SYS(execve),
                   SCMP_SYS(execveat),
                   SCMP_SYS(fork),
                   SCMP_SYS(vfork),
                   SCMP_SYS(clone),
                   SCMP_SYS(clone3),
                   SCMP_SYS(ptrace),
                   SCMP_SYS(process_vm_readv),
                   SCMP_SYS(process_vm_writev),
                   SCMP_SYS(creat),
                   SCMP_SYS(unlink),
                   SCMP_SYS(unlinkat),
                   SCMP_SYS(rename),
                   SCMP_SYS(renameat),
                   SCMP_SYS(renameat2),
                   SCMP_SYS(mkdir),
                   SCMP_SYS(mkdirat),
                   SCMP_SYS(rmdir),
                   SCMP_SYS(link),
                   SCMP_SYS(linkat),
                   SCMP_SYS(symlink),
                   SCMP_SYS(symlinkat),
                   SCMP_SYS(chmod),
                   SCMP_SYS(fchmod),
                   SCMP_SYS(fchmodat),
                   SCMP_SYS(chown),
                   SCMP_SYS(fchown),
                   SCMP_SYS(lchown),
                   SCMP_SYS(fchownat),
                   SCMP_SYS(truncate),
                   SCMP_SYS(ftruncate),
                   SCMP_SYS(mknod),
                   SCMP_SYS(mknodat),
                   SCMP_SYS(mount),
                   SCMP_SYS(umount2),
                   SCMP_SYS(pivot_root),
                   SCMP_SYS(chroot),
                   SCMP_SYS(unshare),
                   SCMP_SYS(setns),
                   SCMP_SYS(open_by_handle_at),
                   SCMP_SYS(name_to_handle_at),
                   SCMP_SYS(io_uring_setup),
                   SCMP_SYS(bpf),
                   SCMP_SYS(setxattr),
                   SCMP_SYS(lsetxattr),
                   SCMP_SYS(fsetxattr),
                   SCMP_SYS(utimensat),
                   SCMP_SYS(keyctl),
                   SCMP_SYS(add_key)}) {
    deny(call);
  }
  // Signals to itself only (abort), none to another process.
  pid_t self = getpid();
  if (rc == 0)
    rc = seccomp_rule_add(ctx, refuse, SCMP_SYS(kill), 1, SCMP_A0_32(SCMP_CMP_NE, static_cast<uint32_t>(self)));
  if (rc == 0)
    rc = seccomp_rule_add(ctx, refuse, SCMP_SYS(tgkill), 1, SCMP_A0_32(SCMP_CMP_NE, static_cast<uint32_t>(self)));
  if (rc == 0)
    rc = seccomp_rule_add(ctx, refuse, SCMP_SYS(tkill), 1, SCMP_A0_32(SCMP_CMP_NE, static_cast<uint32_t>(self)));
#if defined(__SANITIZE_ADDRESS__)
  // Files opened only for reading.
  for (unsigned flag : {unsigned(O_WRONLY), unsigned(O_RDWR), unsigned(O_CREAT), unsigned(O_TRUNC), unsigned(O_APPEND),
                        unsigned(O_TMPFILE & ~O_DIRECTORY)}) {
    if (rc == 0) rc = seccomp_rule_add(ctx, refuse, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
    if (rc == 0) rc = seccomp_rule_add(ctx, refuse, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
  }
#else
  // No file opened at all.
  deny(SCMP_SYS(open));
  deny(SCMP_SYS(openat));
#endif
  deny(SCMP_SYS(openat2));  // its flags are in a structure a filter cannot read
  if (rc == 0) rc = seccomp_load(ctx);
  seccomp_release(ctx);
  if (rc != 0) return Fail(error, "cannot set the seccomp filter: %s", std::strerror(-rc));
  return true;
}

// The child's exit status when it could not fence itself.
constexpr int kNotFenced = 91;

// The verification's CPU time in the totals every board sharing the
// database shows (/metrics); a failure to count is only logged.
void CountVerification(Store* store, const char* outcome, long long cpu_microseconds) {
  Error error;
  if (!store->CountVerification(outcome, cpu_microseconds, &error)) {
    Log("worker %d: cannot count a verification's CPU time: %s", getpid(), error.text);
  }
}

}  // namespace

bool VerifyInChild(const WorkerOptions& options, const std::string& recording, bool (*renew)(void*), void* context,
                   Verdict* verdict, bool* retry, Error* error, long long* cpu_microseconds) {
  *retry = true;
  if (cpu_microseconds) *cpu_microseconds = 0;
  int to = -1, from = -1;
  pid_t child = StartChild(options, {"--verify-child"}, &to, &from, error);
  if (child < 0) return false;
  // The recording is far smaller than the child reads before it starts
  // playing; a child that died early leaves EPIPE, seen in its status.
  WriteAll(to, recording.data(), recording.size());
  close(to);

  std::string result;
  double started = Now(), renewed = started;
  // A child that waits instead of computing is ended after twice its CPU time.
  double deadline = started + 2.0 * static_cast<double>(options.cpu) + 5.0;
  bool stopped = false, lost = false, late = false;
  for (;;) {
    pollfd p{from, POLLIN, 0};
    int n = poll(&p, 1, 250);
    if (n > 0) {
      char buffer[4096];
      ssize_t got = read(from, buffer, sizeof buffer);
      if (got > 0 && result.size() < kMaxVerdictBytes) result.append(buffer, static_cast<size_t>(got));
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
  close(from);
  int status = 0;
  rusage used{};
  while (wait4(child, &status, 0, &used) < 0 && errno == EINTR) {
  }
  if (cpu_microseconds) {
    *cpu_microseconds = (static_cast<long long>(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * 1000000 +
                        used.ru_utime.tv_usec + used.ru_stime.tv_usec;
  }
  // Only the recording decides a verdict: whatever else ends a child is the
  // machine's doing, and the run is tried again.
  if (stopped || lost) {
    *retry = false;
    return Fail(error, stopped ? "stopped" : "the lease was lost");
  }
  if (late) {
    return Fail(error, "the verification took longer than %lld seconds", 2 * options.cpu + 5);
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL) {
      return Fail(error, "the verification needed more than %lld s of CPU time, or was killed", options.cpu);
    }
    return Fail(error, "the verification ended with signal %s", strsignal(sig));
  }
  int code = WEXITSTATUS(status);
  if (code == 125 || code == 126 || code == 127) {
    return Fail(error, "cannot start the verifying program %s", options.program.c_str());
  }
  if (code == kNotFenced) return Fail(error, "the verifying child could not fence itself (seccomp)");
  if (code == kVerifyOutOfMemory) {
    return Fail(error, "the verification needed more than %lld MiB of memory", options.memory);
  }
  if (code != 0 || !VerdictFromJson(result, verdict)) {
    return Fail(error, "the verification failed (status %d)", code);
  }
  return true;
}

int RunVerifyChild() {
  // The game prints its progress while it sets up; the verdict alone goes
  // to the worker. (Before the fence: /dev/null is opened for writing.)
  int result = dup(1);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (result < 0 || null < 0 || dup2(null, 1) < 0) return 1;
  close(null);
  Error error;
  if (!Fence(&error)) {
    std::fprintf(stderr, "korvozap-board: %s\n", error.text);
    return kNotFenced;
  }
  std::string recording;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    if (recording.size() + static_cast<size_t>(n) > kMaxRecordingBytes) {
      std::string text =
          VerdictToJson(RefusedFor("malformed: larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB")) +
          "\n";
      return WriteAll(result, text.data(), text.size()) ? 0 : 1;
    }
    recording.append(buffer, static_cast<size_t>(n));
  }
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

// The whole of a file, read before the fence; empty when it cannot be.
std::string ReadBeforeFence(const char* path) {
  std::string text;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) text.append(b, static_cast<size_t>(n));
    close(fd);
  }
  return text;
}

int RunSandboxProbe(int port, const std::string& path) {
  // Its environment as the system keeps it, and the network devices it
  // sees, read before it fences itself as a verification does.
  std::string env = ReadBeforeFence("/proc/self/environ");
  std::string net = ReadBeforeFence("/proc/self/net/dev");
  Error error;
  if (!Fence(&error)) {
    std::printf("fence: %s\n", error.text);
    return kNotFenced;
  }
  int refused = 0, tried = 0;
  auto say = [&](const char* what, bool was_refused, const std::string& how) {
    ++tried;
    if (was_refused) ++refused;
    std::printf("%s: %s (%s)\n", what, was_refused ? "refused" : "ALLOWED", how.c_str());
  };
#if defined(__SANITIZE_ADDRESS__)
  // A sanitized build keeps its sanitizers' options, and nothing else.
  bool only_options = true;
  for (size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
    std::string entry = env.substr(at, env.find('\0', at) - at);
    if (entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("UBSAN_OPTIONS=", 0) != 0 &&
        entry.rfind("LSAN_OPTIONS=", 0) != 0) {
      only_options = false;
    }
    if (env.find('\0', at) == std::string::npos) break;
  }
  say("environment", only_options, std::to_string(env.size()) + " bytes: the sanitizers' options only");
#else
  say("environment", env.empty(), std::to_string(env.size()) + " bytes");
#endif
#if !defined(__SANITIZE_ADDRESS__)
  int r = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  say("read a file", r < 0, r < 0 ? std::strerror(errno) : "read");
  if (r >= 0) close(r);
#else
  std::printf("read a file: allowed in a sanitized build (AddressSanitizer's reports read the program's maps)\n");
#endif
  // A connection to the port.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    say("socket", true, std::strerror(errno));
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int c = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    say("connect to 127.0.0.1", c != 0, c != 0 ? std::strerror(errno) : "connected");
    close(s);
  }
  // A file made.
  int w = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  say("create a file", w < 0, w < 0 ? std::strerror(errno) : "created");
  if (w >= 0) close(w);
  // A process started.
  pid_t p = fork();
  if (p == 0) _exit(0);
  if (p > 0) waitpid(p, nullptr, 0);
  say("start a process", p < 0, p < 0 ? std::strerror(errno) : "started");
  // Its parent signalled.
  int k = kill(getppid(), 0);
  say("signal another process", k != 0, k != 0 ? std::strerror(errno) : "signalled");
  // The files it has open: its standard input, output and error only.
  int open_files = 0;
  for (int f = 3; f < 1024; ++f) {
    if (fcntl(f, F_GETFD) >= 0) ++open_files;
  }
  say("files open beyond 0, 1, 2", open_files == 0, std::to_string(open_files));
  // Whether the network namespace held (told, not counted: a kernel may
  // refuse it): the network devices it sees.
  std::string devices;
  {
    const std::string& text = net;
    for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
      size_t start = text.rfind('\n', at);
      std::string name = text.substr(start == std::string::npos ? 0 : start + 1, at - (start + 1));
      name.erase(0, name.find_first_not_of(' '));
      devices += (devices.empty() ? "" : " ") + name;
    }
  }
  std::printf("network devices seen: %s\n", devices.c_str());
  std::fflush(stdout);
  return refused == tried ? 0 : 1;
}

int RunSandboxCheck(const std::string& program, int port, const std::string& path) {
  WorkerOptions options;
  options.program = program;
  int to = -1, from = -1;
  Error error;
  pid_t child = StartChild(options, {"--sandbox-probe", std::to_string(port), path}, &to, &from, &error);
  if (child < 0) {
    std::fprintf(stderr, "korvozap-board: %s\n", error.text);
    return 1;
  }
  close(to);
  char buffer[4096];
  ssize_t n;
  while ((n = read(from, buffer, sizeof buffer)) > 0) WriteAll(1, buffer, static_cast<size_t>(n));
  close(from);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int RunWorker(const WorkerOptions& options) {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A worker ends with the board that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Verification is the board's background work: a waking request gets a
  // core before it. The verifying children inherit the priority.
  errno = 0;
  if (options.nice > 0 && nice(static_cast<int>(options.nice)) == -1 && errno != 0) {
    Log("worker %d: cannot lower its priority (%s); verifying at the board's", getpid(), std::strerror(errno));
  }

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
    bool retry = false;
    long long cpu = 0;
    if (!VerifyInChild(options, job.recording, RenewLease, &lease, &verdict, &retry, &error, &cpu)) {
      CountVerification(store.get(), "none", cpu);
      Error ignored;
      if (!retry) {
        Log("worker %d: run %lld left to the queue: %s", getpid(), job.id, error.text);
        store->Release(job.id, owner, &ignored);
        if (!g_stop) Nap(1);
        continue;
      }
      // The machine's failure, not the run's: tried again later, and never
      // a verdict.
      std::string why = error.text;
      bool gave_up = false;
      if (!store->Retry(job.id, owner, "could not be verified (" + why + "); send it again later", std::time(nullptr),
                        options.retry, kMaxTries, &gave_up, &error)) {
        Log("worker %d: run %lld: %s; and cannot put it back: %s", getpid(), job.id, why.c_str(), error.text);
      } else if (gave_up) {
        Log("worker %d: run %lld could not be verified after %d tries (%s); it may be sent again", getpid(), job.id,
            kMaxTries, why.c_str());
      } else {
        Log("worker %d: run %lld will be tried again: %s", getpid(), job.id, why.c_str());
      }
      continue;
    }
    bool committed = false;
    bool stored = store->Finish(job.id, owner, &verdict, std::time(nullptr), &committed, &error);
    // (As stored: a run the copy rule refused is counted refused.)
    CountVerification(store.get(), verdict.verified ? "verified" : "refused", cpu);
    if (!stored) {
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
