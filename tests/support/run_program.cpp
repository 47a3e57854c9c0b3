/*
 * Starts a program in a child process and gathers what it did. Spawn prepares the argument and
 * environment vectors, opens a pipe, file or pseudo-terminal per stream as the options ask, and
 * forks; the child then sets itself up and executes the program. Finish feeds the input, collects
 * both outputs until they end, reaps the child and reads back output that went to files. Spawned
 * carries the descriptors and file names between the two, so Finish is called once per Spawn,
 * while HasEnded may be asked in between.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

// The environment variable wins over the path compiled in through the macro of the same name.
std::string DeqovPath() {
  const char* path = std::getenv("DEQOV_BINARY");
  return path != nullptr ? path : DEQOV_BINARY;
}

ExecVectors::ExecVectors(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extra, const std::string& path)
    : program(path.empty() ? DeqovPath() : path) {
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its "=", so that an extra "TZ=UTC" replaces "TZ=..." but leaves "TZDIR=..."
    // alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  // Pointers are taken only once env has all its entries: a later push_back could move the strings
  // and leave the pointers dangling. The same holds for args below.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
}

namespace {

// Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
// writing end would hold back the end of file.
void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
}

// A new file named after `pattern`, open for writing; `path` gets its name.
int TemporaryFile(const char* pattern, std::string& path) {
  // mkostemp writes the chosen name over the X's, so it needs a writable copy.
  std::string name = pattern;
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) std::abort();
  path = name;
  return fd;
}

// Appends what the file `path` holds, if there is one, to `bytes` and removes the file.
void TakeFile(std::string& path, std::string& bytes) {
  // An empty path means that this stream was no file.
  if (path.empty()) return;
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[65536];
  ssize_t got;
  while (file >= 0 && (got = read(file, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(got));
  }
  if (file >= 0) close(file);
  unlink(path.c_str());
  path.clear();
}

// In the child: the streams, the user, the folder and the limits, then the program.
[[noreturn]] void Become(const ExecVectors& exec, const std::string& folder,
                         const RunOptions& options, int in, int out, int err) {
  // The copies made by dup2 lose close-on-exec and so outlive execve, while the original
  // descriptors close there.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (options.userId >= 0) {
    const auto id = static_cast<uid_t>(options.userId);
    // The user goes last, since after setuid the process may no longer change its groups. Exit
    // codes 125, 126 and 127 tell a failed user change, chdir and execve apart.
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
  }
  if (chdir(folder.c_str()) != 0) _exit(126);
  if (options.closedDescriptor >= 0) close(options.closedDescriptor);
  // SIGXFSZ keeps its default action: the program itself must keep it from ending the run.
  signal(SIGINT, options.interruptIgnored ? SIG_IGN : SIG_DFL);
  // A pending alarm survives execve, so it counts against the program itself.
  if (options.alarmSeconds > 0) alarm(options.alarmSeconds);
  if (options.fileSizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                       static_cast<rlim_t>(options.fileSizeLimit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.openFileLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.openFileLimit),
                       static_cast<rlim_t>(options.openFileLimit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
  _exit(127);
}

}  // namespace

Spawned Spawn(const std::vector<std::string>& arguments, const std::string& folder,
              const RunOptions& options) {
  // Built before the fork, so the child only has to use the finished vectors.
  const ExecVectors exec(arguments, options.environment, options.program);
  int inPipe[2], outPipe[2], errPipe[2];
  Pipe(inPipe);
  Pipe(outPipe);
  Spawned child;
  child.input = options.input;
  int outEnd = outPipe[1];
  if (options.stdoutToFile) outEnd = TemporaryFile("/tmp/deqov-stdout-XXXXXX", child.outFile);
  if (options.stdoutReaderGone) {
    // With no reader left, the program's writes to standard output meet a broken pipe; -1 tells
    // Finish that there is nothing to read.
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  int errEnd = -1;
  if (options.stderrToFile) {
    errEnd = TemporaryFile("/tmp/deqov-stderr-XXXXXX", child.errFile);
    errPipe[0] = -1;
  } else if (options.terminal) {
    if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) std::abort();
    // openpty takes no close-on-exec flag, so both ends get it afterwards.
    fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    termios mode;
    tcgetattr(errPipe[1], &mode);
    // Raw mode stops the terminal from rewriting bytes, such as LF into CR LF, so the test reads
    // what the program wrote.
    cfmakeraw(&mode);
    tcsetattr(errPipe[1], TCSANOW, &mode);
  } else {
    Pipe(errPipe);
  }
  if (errEnd < 0) errEnd = errPipe[1];
  child.pid = fork();
  if (child.pid == 0) Become(exec, folder, options, inPipe[0], outEnd, errEnd);
  // The parent drops its copies of the child's ends; if it kept a writing end, Finish would never
  // see the end of that stream.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errEnd);
  if (outEnd != outPipe[1]) close(outEnd);
  child.in = inPipe[1];
  // Output in a file is read back after the run, so the pipe's unused reading end is closed and
  // the comma expression yields -1.
  child.out = options.stdoutToFile ? (close(outPipe[0]), -1) : outPipe[0];
  child.err = errPipe[0];
  return child;
}

RunResult Finish(Spawned& child) {
  RunResult result;
  size_t inputSent = 0;
  // Without input the pipe closes at once, and a program that reads standard input meets its end.
  if (child.in >= 0 && child.input.empty()) {
    close(child.in);
    child.in = -1;
  }
  char buffer[65536];
  // A terminal reads EIO once the program and every copy of its end are gone.
  while (child.out >= 0 || child.err >= 0) {
    pollfd fds[3];
    int n = 0;
    if (child.out >= 0) fds[n++] = {child.out, POLLIN, 0};
    if (child.err >= 0) fds[n++] = {child.err, POLLIN, 0};
    if (child.in >= 0) fds[n++] = {child.in, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.in) {
        const ssize_t put =
            write(child.in, child.input.data() + inputSent, child.input.size() - inputSent);
        if (put > 0) inputSent += static_cast<size_t>(put);
        // Closing after the last byte, or on a failed write, signals the end of the input and
        // takes the pipe out of the next poll.
        if (put <= 0 || inputSent == child.input.size()) {
          close(child.in);
          child.in = -1;
        }
        continue;
      }
      const bool isOut = fds[i].fd == child.out;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (isOut ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        (isOut ? child.out : child.err) = -1;
      }
    }
  }
  // Input still unsent when both outputs have ended is dropped, and a program still reading gets
  // end of file.
  if (child.in >= 0) close(child.in);
  child.in = -1;
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by SIGALRM, signal 14, gives 128 + 14 = 142.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The files are read only after waitpid, when the program can add nothing more to them.
  TakeFile(child.outFile, result.out);
  TakeFile(child.errFile, result.err);
  return result;
}

bool HasEnded(const Spawned& child) {
  // WNOWAIT leaves the child to be reaped by Finish. With WNOHANG, waitid also returns 0 while the
  // child runs, so the zeroed si_pid is what tells the two cases apart.
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child.pid;
}

RunResult RunDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const RunOptions& options) {
  Spawned child = Spawn(arguments, folder, options);
  return Finish(child);
}
