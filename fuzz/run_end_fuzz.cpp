// The ways a run ends, for the in-process fuzz harnesses: instead of ending the process, EndRun
// and FailRun throw a RunEnded that the harness catches, so one process can run many inputs.

#include "run_end_fuzz.h"

#include <unistd.h>

namespace {

const char* EarlyEndRemoval = nullptr;

void RemoveLeftovers() {
  if (EarlyEndRemoval != nullptr) unlink(EarlyEndRemoval);
  EarlyEndRemoval = nullptr;
}

}  // namespace

void RemoveOnEarlyEnd(const char* path) {
  EarlyEndRemoval = path;
}

void EndRun(int code) {
  RemoveLeftovers();
  throw RunEnded{code, false};
}

void FailRun(ErrorCode code, const CheckSite&) {
  RemoveLeftovers();
  throw RunEnded{code, true};
}

// The fuzzer owns SIGINT.
void InstallSignalHandling() {}
