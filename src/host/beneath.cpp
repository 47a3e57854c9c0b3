#include "host/beneath.h"

#include <linux/openat2.h>

#include <cstring>

#include "host/files.h"
#include "host/retry.h"
#include "host/system_calls.h"

namespace host {

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The kernel may refuse a resolution that a concurrent rename could have misled; it is tried
// again a few times.
constexpr int RaceRetries = 8;

bool NoOpenat2 = false;

int OpenAt2(int root, const char* path, int& fd) {
  int error = 0;
  for (int tries = 0; tries < RaceRetries; ++tries) {
    error = Retrying(
        [&] {
          return SysOpenAt2(root, path, FolderFlags, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        },
        fd);
    if (error != EAGAIN) break;
  }
  return error;
}

// Opens the next folder of a walk: `prefix`, the path from `root` so far, with openat2; else
// `name` in `parent`, never following a symbolic link.
int OpenStep(int root, int parent, const char* prefix, const char* name, const Beneath& how,
             int& fd) {
  if (!NoOpenat2) return OpenAt2(root, prefix, fd);
  int error = OpenAt(parent, name, FolderFlags | O_NOFOLLOW, fd);
  struct stat entry;
  if (error == ENOTDIR && MeasureAt(parent, name, entry) == 0 && S_ISLNK(entry.st_mode)) {
    error = how.linkError;
  }
  return error;
}

// One part after the other, each opened from the last.
int Walk(int root, const char* path, const Beneath& how, int& folder) {
  int parent = root;
  char prefix[4096];
  size_t prefixLength = 0;
  const char* part = path;
  while (*part != '\0') {
    const char* end = part;
    while (*end != '\0' && *end != '/') ++end;
    const size_t length = static_cast<size_t>(end - part);
    const char* name = prefix + prefixLength + (prefixLength == 0 ? 0 : 1);
    if (prefixLength + length + 2 > sizeof prefix) {
      if (parent != root) Close(parent);
      return ENAMETOOLONG;
    }
    const size_t before = prefixLength;
    if (prefixLength != 0) prefix[prefixLength++] = '/';
    std::memcpy(prefix + prefixLength, part, length);
    prefixLength += length;
    prefix[prefixLength] = '\0';
    part = *end == '/' ? end + 1 : end;
    if (length == 0 || std::strcmp(name, ".") == 0) {
      prefixLength = before;
      prefix[prefixLength] = '\0';
      continue;
    }
    int next = -1;
    int error = EXDEV;
    if (std::strcmp(name, "..") != 0) {
      error = OpenStep(root, parent, prefix, name, how, next);
      if (error == ENOENT && how.create) {
        // Made in the folder already resolved, so the new one is beneath the root too.
        int made = 0;
        error = Retrying([&] { return SysMakeFolderAt(parent, name); }, made);
        if (error == 0 || error == EEXIST) error = OpenStep(root, parent, prefix, name, how, next);
      }
    }
    if (parent != root) Close(parent);
    if (error != 0) return error;
    parent = next;
  }
  folder = parent;
  return 0;
}

}  // namespace

int OpenFolderBeneath(int root, const char* path, const Beneath& how, int& folder) {
  if (path[0] == '\0') {
    folder = root;
    return 0;
  }
  if (!NoOpenat2) {
    int fd = -1;
    const int error = OpenAt2(root, path, fd);
    if (error == 0) {
      folder = fd;
      return 0;
    }
    // ENOSYS from an old kernel, EPERM from a system-call filter that does not know the call.
    if (error == ENOSYS || error == EPERM) {
      NoOpenat2 = true;
    } else if (error != ENOENT || !how.create) {
      return error;
    }
  }
  return Walk(root, path, how, folder);
}

}  // namespace host
