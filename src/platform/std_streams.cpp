#include "platform/std_streams.h"

#include "platform/run_end.h"
#include "platform/system_calls.h"

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (SysDescriptorFlags(fd) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one that is closed.
    const int opened = SysOpen("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) FailRun(ErrorCodeOf(errno, Operation::Open), CheckSite::OpenStandardStream);
  }
}
