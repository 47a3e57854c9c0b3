// failing_fsync PROGRAM [ARGUMENT]...: runs PROGRAM with every fsync(2) and fdatasync(2) failing
// with EIO, as on a device that cannot write, so that a program that syncs is seen to.

#include <sys/syscall.h>

#include <cerrno>

#include "failing_calls.h"

int main(int, char** argv) {
  return RunWithFailingCalls(argv, {SYS_fsync, SYS_fdatasync}, EIO);
}
