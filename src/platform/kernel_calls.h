#pragma once
// The kernel's side of the seam of system_calls.h: the calls themselves, each retried when a
// signal interrupted it. system_calls.cpp passes every call of the seam on to these; another
// implementation of the seam passes on those that it lets through.

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cstdio>

#include "platform/system_calls.h"

template <typename Call>
auto KernelRetrying(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// openat from the current folder rather than open: musl's open follows an O_CLOEXEC open with an
// fcntl that sets the flag again, for kernels older than any this program runs on.
inline int KernelOpen(const char* path, int flags) {
  return KernelRetrying([&] { return openat(AT_FDCWD, path, flags | O_CLOEXEC | O_NOCTTY, 0666); });
}

inline int KernelOpenAt(int folder, const char* name, int flags) {
  return KernelRetrying([&] { return openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, 0666); });
}

inline int KernelOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  open_how how = {};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(
      KernelRetrying([&] { return syscall(SYS_openat2, folder, path, &how, sizeof how); }));
}

inline ssize_t KernelRead(int fd, void* buffer, size_t count) {
  return KernelRetrying([&] { return read(fd, buffer, count); });
}

inline ssize_t KernelReadAt(int fd, void* buffer, size_t count, off_t position) {
  return KernelRetrying([&] { return pread(fd, buffer, count, position); });
}

inline ssize_t KernelWrite(int fd, const void* buffer, size_t count) {
  return KernelRetrying([&] { return write(fd, buffer, count); });
}

inline off_t KernelSeek(int fd, off_t position) {
  return lseek(fd, position, SEEK_SET);
}

inline int KernelTruncate(int fd, off_t length) {
  return KernelRetrying([&] { return ftruncate(fd, length); });
}

// Linux frees the descriptor even when close reports EINTR, so it is never retried.
inline int KernelClose(int fd) {
  return close(fd);
}

inline int KernelFstat(int fd, struct stat* info) {
  return fstat(fd, info);
}

inline int KernelSetStatusFlags(int fd, int flags) {
  return KernelRetrying([&] { return fcntl(fd, F_SETFL, flags); });
}

inline int KernelDescriptorFlags(int fd) {
  return fcntl(fd, F_GETFD);
}

inline int KernelFlock(int fd, int operation) {
  return KernelRetrying([&] { return flock(fd, operation); });
}

inline bool KernelIsTerminal(int fd) {
  return isatty(fd) != 0;
}

inline int KernelStat(const char* path, struct stat* info) {
  return stat(path, info);
}

inline int KernelLstat(const char* path, struct stat* info) {
  return lstat(path, info);
}

inline int KernelLstatAt(int folder, const char* name, struct stat* info) {
  return fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW);
}

inline int KernelAccess(const char* path, int mode) {
  return access(path, mode);
}

inline int KernelUnlink(const char* path) {
  return KernelRetrying([&] { return unlink(path); });
}

inline int KernelUnlinkAt(int folder, const char* name) {
  return KernelRetrying([&] { return unlinkat(folder, name, 0); });
}

inline int KernelLinkFollowing(const char* from, const char* to) {
  return KernelRetrying([&] { return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW); });
}

inline int KernelRenameNoReplace(const char* from, const char* to) {
  return KernelRetrying([&] { return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
}

inline int KernelOpenFolder(const char* path) {
  return KernelOpen(path, O_RDONLY | O_DIRECTORY);
}

inline ssize_t KernelReadFolder(int folder, void* buffer, size_t size) {
  return KernelRetrying([&] { return syscall(SYS_getdents64, folder, buffer, size); });
}

inline pid_t KernelProcessId() {
  return getpid();
}

inline int KernelSignalAction(int signal, const struct sigaction* action,
                              struct sigaction* previous) {
  return sigaction(signal, action, previous);
}

inline int KernelSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  return sigprocmask(how, set, previous);
}

[[noreturn]] inline void KernelExit(int code) {
  _exit(code);
}
