#pragma once
// What the fuzz build's EndRun and FailRun throw.

#include "platform/run_end.h"

struct RunEnded {
  int code;
  bool failed;  // through FailRun: a FailureReport would have been written
};
