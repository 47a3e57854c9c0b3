#pragma once
// Runs deqov_faulty, the program built with the seam of faulty_system_calls.cpp, with planned
// faults.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"

// One planned fault; faulty_system_calls.cpp says what each field does. Calls are picked by
// what they hit: their kind, the file, the byte.
struct Fault {
  const char* call = nullptr;  // nullptr: no fault
  const char* path = nullptr;
  long offset = -1;
  int at = 1;
  int times = 1;
  int error = 0;
  const char* shortWrite = nullptr;  // "half" or "zero"
};

// The first call of a kind there is one of in the run (a tmpfile, link, rename, flock...).
Fault First(const char* call, int error);
// The `at`th call of `call` on the file `path`.
Fault On(const char* call, const char* path, int error, int at = 1);
// The read or write of `path` (of any file when nullptr) that moves its byte `offset`, or the
// seek to it.
Fault Covering(const char* call, const char* path, long offset, int error);
// The write that moves byte `offset` of `path` (any file when nullptr) moves only "half" or
// "zero" of its bytes, and so do the `times` - 1 writes after it (0: every write after it).
Fault ShortWrite(const char* path, long offset, const char* part, int times = 1);
// Every open of a path holding `path` fails.
Fault EveryOpen(const char* path, int error);

// The options that run deqov_faulty with `first` and `second` planned.
RunOptions FaultOptions(const Fault& first, const Fault& second = {});

// Runs deqov_faulty in `folder` with the planned faults.
RunResult RunWithFaults(const std::vector<std::string>& arguments, const std::string& folder,
                        const Fault& first, const Fault& second = {});

// Waits until `path` exists, for at most a generous while; gives whether it appeared.
bool AwaitFile(const std::string& path);

// Waits until process `pid` is waiting for a flock(2) lock, for at most a generous while; gives
// whether it came to wait.
bool AwaitLockWait(pid_t pid);
