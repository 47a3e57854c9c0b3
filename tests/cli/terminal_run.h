#pragma once
// Runs deqov with its standard error on a terminal (a pseudo-terminal in raw mode, so that the
// bytes arrive as written) and its standard output on a pipe.

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/run_program.h"

struct TerminalRun {
  int exitCode = -1;
  std::string terminal;  // what reached standard error
  std::string out;       // standard output
};

inline TerminalRun RunOnTerminal(const std::vector<std::string>& arguments,
                                 const std::string& folder) {
  TerminalRun result;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  int outPipe[2];
  if (pipe(outPipe) != 0) return result;
  const std::string program = DeqovPath();
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    close(outPipe[0]);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  close(outPipe[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The child is gone: everything it wrote waits in the pipe and the terminal.
  char buffer[4096];
  ssize_t got;
  while ((got = read(outPipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, got);
  while ((got = read(master, buffer, sizeof buffer)) > 0) result.terminal.append(buffer, got);
  close(outPipe[0]);
  close(master);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
