/*
 * Turns planned faults into environment variables and runs the DEQOV_FAULTY program with them. The
 * builders fill a Fault, FaultOptions writes up to two under separate prefixes, and RunWithFaults
 * hands the result to RunDeqov. The two Await functions stand apart, polling for a sign that
 * another process has got far enough.
 */
#include "fault_run.h"

#include <time.h>

#include <fstream>
#include <sstream>

#include "support/scratch.h"

namespace {

void AddPlan(std::vector<std::string>& env, const char* prefix, const Fault& fault) {
  // Must come before the concatenation below, since appending a null pointer to a std::string is
  // undefined.
  if (fault.call == nullptr) return;
  const std::string p = prefix;
  env.push_back(p + "CALL=" + fault.call);
  if (fault.path != nullptr) env.push_back(p + "PATH=" + fault.path);
  // Offset 0 is a real position, the first byte, so only a negative value leaves the variable out.
  if (fault.offset >= 0) env.push_back(p + "OFFSET=" + std::to_string(fault.offset));
  env.push_back(p + "AT=" + std::to_string(fault.at));
  env.push_back(p + "TIMES=" + std::to_string(fault.times));
  env.push_back(p + "ERRNO=" + std::to_string(fault.error));
  if (fault.shortWrite != nullptr) env.push_back(p + "SHORT=" + fault.shortWrite);
}

}  // namespace

Fault First(const char* call, int error) {
  return {call, nullptr, -1, 1, 1, error, nullptr};
}

Fault On(const char* call, const char* path, int error, int at) {
  return {call, path, -1, at, 1, error, nullptr};
}

Fault Covering(const char* call, const char* path, long offset, int error) {
  return {call, path, offset, 1, 1, error, nullptr};
}

Fault ShortWrite(const char* path, long offset, const char* part, int times) {
  return {"write", path, offset, 1, times, 0, part};
}

Fault EveryOpen(const char* path, int error) {
  return {"open", path, -1, 1, 0, error, nullptr};
}

RunOptions FaultOptions(const Fault& first, const Fault& second) {
  RunOptions options;
  options.program = DEQOV_FAULTY;
  AddPlan(options.environment, "DEQOV_FAULT_", first);
  AddPlan(options.environment, "DEQOV_FAULT2_", second);
  return options;
}

RunResult RunWithFaults(const std::vector<std::string>& arguments, const std::string& folder,
                        const Fault& first, const Fault& second) {
  return RunDeqov(arguments, folder, FaultOptions(first, second));
}

bool AwaitFile(const std::string& path) {
  // 600 pauses of 50 ms: gives up after about 30 seconds.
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
    // Opened afresh each round, so every pass reads the current lock table.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream words(line);
      std::string number, arrow, kind, advisory, mode, owner;
      words >> number >> arrow >> kind >> advisory >> mode >> owner;
      // A lock's holder has no arrow, so its second word is the kind and the line fails this test.
      if (arrow == "->" && kind == "FLOCK" && owner == std::to_string(pid)) return true;
    }
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}
