#pragma once
// Runs the built deqov in a folder and hands back what it did: one call per test case.

#include <sys/types.h>
#include <string>
#include <vector>

struct RunOptions {
  std::vector<std::string> environment;  // extra NAME=value entries
  long fileSizeLimit = -1;               // RLIMIT_FSIZE in bytes for the child, -1 for none
  std::string input;                     // standard input
  bool stdoutToFile = false;             // standard output to a regular file instead of a pipe
  std::string program;                   // the program to run; empty for deqov
};

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  std::string out;    // standard output
  std::string err;    // standard error
};

// Runs deqov (or options.program) with `arguments` (argv[1] onwards) in folder `folder`.
RunResult RunDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const RunOptions& options = {});

// The path of the built program.
std::string DeqovPath();

// The argv and envp with which to execve `program` (deqov when empty): its path and `arguments`;
// this process's environment, in which `extra` replaces the entries of its names. Filled in place,
// since the pointers point into the strings.
struct ExecVectors {
  ExecVectors(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
              const std::string& program = {});
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  std::string program;
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
};
