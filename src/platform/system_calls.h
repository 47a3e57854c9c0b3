#pragma once
// Thin wrappers around the system calls of the layer: each retries a call that a signal
// interrupted, and nothing else. Only src/platform includes this.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

inline int RetryOpen(const char* path, int flags) {
  int fd;
  do fd = open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

inline int RetryOpenAt(int folder, const char* name, int flags) {
  int fd;
  do fd = openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

inline int RetryUnlinkAt(int folder, const char* name) {
  int result;
  do result = unlinkat(folder, name, 0);
  while (result < 0 && errno == EINTR);
  return result;
}

inline ssize_t RetryRead(int fd, void* buffer, size_t count) {
  ssize_t moved;
  do moved = read(fd, buffer, count);
  while (moved < 0 && errno == EINTR);
  return moved;
}

inline ssize_t RetryWrite(int fd, const void* buffer, size_t count) {
  ssize_t moved;
  do moved = write(fd, buffer, count);
  while (moved < 0 && errno == EINTR);
  return moved;
}

inline int RetryTruncate(int fd, off_t length) {
  int result;
  do result = ftruncate(fd, length);
  while (result < 0 && errno == EINTR);
  return result;
}

inline int RetryFlock(int fd, int operation) {
  int result;
  do result = flock(fd, operation);
  while (result < 0 && errno == EINTR);
  return result;
}

// Gives the file that `from` names, following a symbolic link, the further name `to`.
inline int RetryLinkFollowing(const char* from, const char* to) {
  int result;
  do result = linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
  while (result < 0 && errno == EINTR);
  return result;
}

// Renames, failing with EEXIST when `to` already names something.
inline int RetryRenameNoReplace(const char* from, const char* to) {
  int result;
  do result = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  while (result < 0 && errno == EINTR);
  return result;
}

// Writes as much of `bytes` as the descriptor takes; for the console and the FailureReport,
// whose failures nobody could be told of.
inline void WriteAsMuchAsTaken(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = RetryWrite(fd, next, count);
    if (put <= 0) return;
    next += put;
    count -= static_cast<size_t>(put);
  }
}
