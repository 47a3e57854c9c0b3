/*
 * Takes a waiting flock, then refreshes the length of a disk file; in the other order the length
 * could be out of date once the lock is granted.
 */
#include "platform/file_lock.h"

#include <sys/stat.h>

#include "platform/system_calls.h"

void LockFile(BlockFile& file, LockKind kind, CheckSite site) {
  const int operation = kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH;
  if (SysFlock(file.handle, operation) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
    FailRun(ErrorCodeOf(errno, Operation::Lock), site);
  }
  if (!file.isDisk) return;
  struct stat info;
  if (SysFstat(file.handle, &info) != 0) FailRun(ErrorCodeOf(errno, Operation::Measure), site);
  file.length = info.st_size;
}
