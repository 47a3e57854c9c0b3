#pragma once
// Emscripten's C library has no renameat2(2). libqov uses it only to publish a new archive,
// which the page never makes; without it, libqov falls back to link(2) as on a file system
// that lacks the call.

#include <errno.h>

#define RENAME_NOREPLACE 1

inline int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
