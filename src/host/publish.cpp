#include "host/publish.h"

#include <cstdio>

#include "host/retry.h"
#include "host/system_calls.h"

namespace host {

int OpenUnnamed(const char* folder, int& fd) {
  // An unnamed file is named through /proc, so it is of use only where /proc is there.
  if (Access("/proc/self/fd", X_OK) != 0) return EOPNOTSUPP;
  const int error = Open(folder, O_TMPFILE | O_RDWR, fd);
  // O_TMPFILE is refused by file systems and kernels that have no unnamed files.
  if (error == EISDIR || error == EINVAL) return EOPNOTSUPP;
  return error;
}

int NameUnnamed(int fd, const char* to) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return LinkFollowing(self, to);
}

int RenameNoReplace(int folder, const char* from, const char* to) {
  int result = 0;
  int error =
      Retrying([&] { return SysRenameAt(folder, from, folder, to, RENAME_NOREPLACE); }, result);
  if (error != EINVAL && error != ENOSYS) return error;
  error = Retrying([&] { return SysLinkAt(folder, from, folder, to, 0); }, result);
  if (error == 0) UnlinkAt(folder, from);
  return error;
}

int Rename(int folder, const char* from, const char* to) {
  int result = 0;
  return Retrying([&] { return SysRenameAt(folder, from, folder, to, 0); }, result);
}

}  // namespace host
