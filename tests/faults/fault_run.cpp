#include "fault_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/scratch.h"

namespace {

void AddPlan(std::vector<std::string>& env, const char* prefix, const Fault& fault) {
  if (fault.call == nullptr) return;
  const std::string p = prefix;
  env.push_back(p + "CALL=" + fault.call);
  env.push_back(p + "AT=" + std::to_string(fault.at));
  env.push_back(p + "TIMES=" + std::to_string(fault.times));
  env.push_back(p + "ERRNO=" + std::to_string(fault.error));
  if (fault.shortWrite != nullptr) env.push_back(p + "SHORT=" + fault.shortWrite);
  if (fault.path != nullptr) env.push_back(p + "PATH=" + fault.path);
}

}  // namespace

std::vector<std::string> FaultEnvironment(const Fault& first, const Fault& second) {
  // A sanitizer build insists on coming first among the preloaded libraries; the shim carries
  // no sanitizer of its own, so the order does not matter here.
  std::vector<std::string> env{std::string("LD_PRELOAD=") + DEQOV_FAULT_SHIM,
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
  AddPlan(env, "DEQOV_FAULT_", first);
  AddPlan(env, "DEQOV_FAULT2_", second);
  return env;
}

RunResult RunWithFaults(const std::vector<std::string>& arguments, const std::string& folder,
                        const Fault& first, const Fault& second) {
  RunOptions options;
  options.environment = FaultEnvironment(first, second);
  return RunDeqov(arguments, folder, options);
}

Spawned SpawnDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::vector<std::string>& environment) {
  ExecVectors exec(arguments, environment);

  int outPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
  Spawned child;
  child.pid = fork();
  if (child.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  child.out = outPipe[0];
  return child;
}

RunResult Finish(Spawned child) {
  RunResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(child.out, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    result.out.append(buffer, static_cast<size_t>(got));
  }
  close(child.out);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool AwaitFile(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    if (FileExists(path)) return true;
    timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

bool AwaitLockWait(pid_t pid) {
  // A waiter shows in /proc/locks as "N: -> FLOCK  ADVISORY  WRITE <pid> ...".
  for (int i = 0; i < 600; ++i) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream words(line);
      std::string number, arrow, kind, advisory, mode, owner;
      words >> number >> arrow >> kind >> advisory >> mode >> owner;
      if (arrow == "->" && kind == "FLOCK" && owner == std::to_string(pid)) return true;
    }
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}
