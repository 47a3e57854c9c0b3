#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

std::string DeqovPath() {
  const char* path = std::getenv("DEQOV_BINARY");
  return path != nullptr ? path : DEQOV_BINARY;
}

ExecVectors::ExecVectors(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extra, const std::string& path)
    : program(path.empty() ? DeqovPath() : path) {
  // An entry of `extra` takes the place of this process's entry of the same name.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
}

namespace {

void Drain(int outFd, int errFd, int inFd, const std::string& input, RunResult& result) {
  size_t inputSent = 0;
  if (inFd >= 0 && input.empty()) {
    close(inFd);
    inFd = -1;
  }
  char buffer[65536];
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t put = write(inFd, input.data() + inputSent, input.size() - inputSent);
        if (put > 0) inputSent += static_cast<size_t>(put);
        if (put <= 0 || inputSent == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (fds[i].fd == outFd ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
}

}  // namespace

RunResult RunDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const RunOptions& options) {
  ExecVectors exec(arguments, options.environment, options.program);

  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
      pipe2(inPipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  char outTemplate[] = "/tmp/deqov-stdout-XXXXXX";
  int outFile = -1;
  if (options.stdoutToFile) {
    outFile = mkstemp(outTemplate);
    if (outFile < 0) std::abort();
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outFile >= 0 ? outFile : outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  RunResult result;
  Drain(outPipe[0], errPipe[0], inPipe[1], options.input, result);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (outFile >= 0) {
    lseek(outFile, 0, SEEK_SET);
    char buffer[65536];
    ssize_t got;
    while ((got = read(outFile, buffer, sizeof buffer)) > 0) {
      result.out.append(buffer, static_cast<size_t>(got));
    }
    close(outFile);
    unlink(outTemplate);
  }
  return result;
}
