/*
 * Ends the run when a closed standard stream cannot be opened.
 */
#include "platform/std_streams.h"

#include "host/process.h"
#include "platform/run_end.h"

void OpenClosedStandardStreams() {
  if (const int error = host::OpenClosedStandardStreams()) {
    FailSystemCall(error, Operation::Open, CheckSite::OpenStandardStream);
  }
}
