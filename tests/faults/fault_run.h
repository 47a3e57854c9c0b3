#pragma once
// Runs the built deqov with the fault shim preloaded.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"

// One planned fault; see fault_shim.cpp for what each field does.
struct Fault {
  const char* call = nullptr;  // nullptr: no fault
  int at = 0;
  int times = 1;
  int error = 0;
  const char* shortWrite = nullptr;  // "half" or "zero"
  const char* path = nullptr;
};

// The environment entries that load the shim and plan `first` and `second`.
std::vector<std::string> FaultEnvironment(const Fault& first, const Fault& second = {});

// Runs deqov in `folder` with the planned faults.
RunResult RunWithFaults(const std::vector<std::string>& arguments, const std::string& folder,
                        const Fault& first, const Fault& second = {});

// A child started with deqov and not yet waited for; its standard output is a pipe.
struct Spawned {
  pid_t pid = -1;
  int out = -1;
};

// Starts deqov in `folder` with the extra environment entries and standard error to /dev/null.
Spawned SpawnDeqov(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::vector<std::string>& environment);

// Waits for the child; gives its exit code (128 + signal number after a signal) and what it
// wrote to standard output.
RunResult Finish(Spawned child);

// Waits until `path` exists, for at most a generous while; gives whether it appeared.
bool AwaitFile(const std::string& path);

// Waits until process `pid` is waiting for a flock(2) lock, for at most a generous while; gives
// whether it came to wait.
bool AwaitLockWait(pid_t pid);
