#pragma once
// Thin wrappers around the system calls of the layer: each retries a call that a signal
// interrupted, and nothing else. Only src/platform includes this.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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
