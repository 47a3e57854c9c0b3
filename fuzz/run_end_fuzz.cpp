// The ways a run ends, for the in-process fuzz harnesses: instead of ending the process, EndRun
// and FailRun throw a RunEnded that the harness catches, so one process can run many inputs.

#include "run_end_fuzz.h"

void EndRun(int code) {
  throw RunEnded{code, false};
}

void FailRun(ErrorCode code, const CheckSite&) {
  throw RunEnded{code, true};
}

// The fuzzer owns SIGINT.
void InstallSignalHandling() {}
