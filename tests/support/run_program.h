#pragma once
// The one way the tests start a program: the built deqov by default, or any other program, in a
// folder, with its standard streams as the options say. Run() waits for it; Spawn() hands it
// back running, for a test that acts on it meanwhile, and Finish() then waits.

#include <sys/types.h>

#include <string>
#include <vector>

struct RunOptions {
  std::string program;                   // the program to run; empty for deqov
  std::vector<std::string> environment;  // extra NAME=value entries
  std::string input;                     // standard input
  bool terminal = false;                 // standard error a pseudo-terminal in raw mode, not a pipe
  bool stdoutToFile = false;             // standard output a regular file instead of a pipe
  bool stderrToFile = false;             // standard error likewise, for a program left running
  bool stdoutReaderGone = false;         // standard output a pipe whose reading end is closed
  int closedDescriptor = -1;             // 0, 1 or 2: that standard stream is closed
  bool interruptIgnored = false;         // the program starts with SIGINT ignored
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes, -1 for none
  long openFileLimit = -1;               // RLIMIT_NOFILE, -1 for none
  unsigned alarmSeconds = 0;             // SIGALRM ends a program that runs longer: a hang guard
  int userId = -1;                       // run as this user and group, with no other groups
};

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  std::string out;    // standard output
  std::string err;    // standard error, the terminal's bytes when it was one
};

// A program started and not yet waited for.
struct Spawned {
  pid_t pid = -1;
  int out = -1, err = -1, in = -1;  // the test's ends of its streams
  std::string input;
  std::string outFile;  // where standard output goes when it is a regular file
  std::string errFile;  // likewise for standard error
};

Spawned Spawn(const std::vector<std::string>& arguments, const std::string& folder,
              const RunOptions& options = {});

// Reads what the program writes until it ends, and waits for it.
RunResult Finish(Spawned& child);

// Whether the program has ended, without waiting for it; Finish then gives what it did.
bool HasEnded(const Spawned& child);

// Runs `options.program` (deqov when empty) with `arguments` (argv[1] onwards) in `folder`.
RunResult RunDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const RunOptions& options = {});

// The path of the built deqov.
std::string DeqovPath();

// The argv and envp with which Spawn() executes `program` (deqov when empty): its path and
// `arguments`; this process's environment, in which `extra` replaces the entries of its names.
// Filled in place, since the pointers point into the strings.
struct ExecVectors {
  ExecVectors(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
              const std::string& program = {});
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  std::string program;
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
};
