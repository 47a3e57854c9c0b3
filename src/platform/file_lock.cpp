/*
 * Locks first and measures second; a failure of either ends the run.
 */
#include "platform/file_lock.h"

#include "host/files.h"

void LockFile(BlockFile& file, LockKind kind, CheckSite site) {
  if (const int error = host::Lock(file.handle, kind == LockKind::Exclusive)) {
    FailSystemCall(error, Operation::Lock, site);
  }
  // Anything but a disk file keeps the length it had.
  if (!file.isDisk) return;
  struct stat info;
  if (const int error = host::Measure(file.handle, info)) {
    FailSystemCall(error, Operation::Measure, site);
  }
  file.length = info.st_size;
}
