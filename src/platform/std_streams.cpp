#include "platform/std_streams.h"

#include "host/files.h"
#include "platform/run_end.h"

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    int flags = 0;
    if (host::Control(fd, F_GETFD, 0, flags) != EBADF) continue;
    // The lowest free descriptor is the one that is closed.
    int opened = -1;
    if (const int error =
            host::Open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, opened)) {
      FailRun(ErrorCodeOf(error, Operation::Open), CheckSite::OpenStandardStream);
    }
  }
}
