#include "platform/folder_beneath.h"

#include <linux/openat2.h>

#include <cstring>

#include "platform/dos_path.h"
#include "platform/system_calls.h"

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The kernel may refuse a resolution that a concurrent rename could have misled; it is tried
// again a few times.
constexpr int RaceRetries = 8;

bool NoOpenat2 = false;

int OpenAt2(const char* path) {
  int fd = -1;
  for (int tries = 0; tries < RaceRetries; ++tries) {
    fd = SysOpenAt2(AT_FDCWD, path, FolderFlags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return fd;
}

// One part after the other, never following a symbolic link.
int WalkBeneath(const char* path) {
  int folder = AT_FDCWD;
  const char* part = path;
  while (*part != '\0') {
    const char* end = part;
    while (*end != '\0' && *end != '/') ++end;
    const size_t length = static_cast<size_t>(end - part);
    char name[NameLimit * Utf8PerCp866 + 1];
    std::memcpy(name, part, length);
    name[length] = '\0';
    part = *end == '/' ? end + 1 : end;
    if (length == 0 || std::strcmp(name, ".") == 0) continue;
    int next = -1;
    int error = EXDEV;
    if (std::strcmp(name, "..") != 0) {
      next = SysOpenAt(folder, name, FolderFlags | O_NOFOLLOW);
      error = errno;
      struct stat entry;
      if (next < 0 && error == ENOTDIR && SysLstatAt(folder, name, &entry) == 0 &&
          S_ISLNK(entry.st_mode)) {
        error = EXDEV;
      }
    }
    CloseFolder(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
  }
  return folder;
}

}  // namespace

int OpenFolderBeneath(const char* path) {
  if (path[0] == '\0') return AT_FDCWD;
  if (!NoOpenat2) {
    const int fd = OpenAt2(path);
    // ENOSYS from an old kernel, EPERM from a system-call filter that does not know the call.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
    NoOpenat2 = true;
  }
  return WalkBeneath(path);
}

void CloseFolder(int folder) {
  if (folder >= 0) SysClose(folder);
}
