// without_openat2 PROGRAM [ARGUMENT]...: runs PROGRAM as on a kernel that lacks openat2(2), whose
// calls fail with ENOSYS, so that the fallback that walks folders with O_NOFOLLOW is what runs.

#include <sys/syscall.h>

#include <cerrno>

#include "failing_calls.h"

int main(int, char** argv) {
  return RunWithFailingCalls(argv, {SYS_openat2}, ENOSYS);
}
