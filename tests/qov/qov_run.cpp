#include "qov_run.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/scratch.h"

RunResult RunQov(const std::vector<std::string>& arguments, const std::string& folder,
                 RunOptions options) {
  options.program = QovPath();
  // The test's own locale is no part of a run; an empty value counts as unset.
  std::vector<std::string> environment;
  for (const char* name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}) {
    bool given = false;
    for (const std::string& entry : options.environment) given = given || entry.rfind(name, 0) == 0;
    if (!given) environment.emplace_back(name);
  }
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return RunDeqov(arguments, folder, options);
}

RunResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, RunOptions options) {
  options.program = program;
  return RunDeqov(arguments, folder, options);
}

bool HaveTool(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

RunningQov StartQov(const std::vector<std::string>& arguments, const std::string& folder) {
  RunningQov run;
  char outTemplate[] = "/tmp/qov-stdout-XXXXXX", errTemplate[] = "/tmp/qov-stderr-XXXXXX";
  const int out = mkstemp(outTemplate), err = mkstemp(errTemplate);
  if (out < 0 || err < 0) std::abort();
  run.outPath = outTemplate;
  run.errPath = errTemplate;
  ExecVectors exec(arguments, {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}, QovPath());
  run.pid = fork();
  if (run.pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  return run;
}

bool QovEnded(const RunningQov& run) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == run.pid;
}

RunResult FinishQov(RunningQov& run) {
  RunResult result;
  int status = 0;
  while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(run.outPath);
  result.err = ReadFile(run.errPath);
  unlink(run.outPath.c_str());
  unlink(run.errPath.c_str());
  run.pid = -1;
  return result;
}

TerminalResult RunQovOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& folder) {
  TerminalResult result;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  int outPipe[2];
  if (pipe(outPipe) != 0) return result;
  ExecVectors exec(arguments, {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}, QovPath());
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    close(outPipe[0]);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  close(slave);
  close(outPipe[1]);
  char buffer[65536];
  int out = outPipe[0];
  // The terminal reads EIO once the child and every copy of the slave are gone.
  while (out >= 0 || master >= 0) {
    pollfd fds[2];
    int n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (master >= 0) fds[n++] = {master, POLLIN, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (fds[i].fd == out ? result.out : result.terminal).append(buffer, got);
      } else {
        close(fds[i].fd);
        (fds[i].fd == out ? out : master) = -1;
      }
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
