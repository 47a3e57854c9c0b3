/*
 * Wraps libc functions and raw system calls in inline functions that hand the result on, in
 * general -1 with the reason in errno. They neither retry nor keep state. What they add is fixed
 * flags and modes, and openat2 and getdents64 are made by number through syscall.
 */
#pragma once
// The kernel's side of the seam of system_calls.h: the calls themselves, one attempt each.
// system_calls.cpp passes every call of the seam on to these; another implementation of the seam
// passes on those that it lets through.

#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cstdio>

#include "host/system_calls.h"

// openat from the current folder rather than open: musl's open follows an O_CLOEXEC open with an
// fcntl that sets the flag again, for kernels older than any this program runs on.
inline int KernelOpen(const char* path, int flags) {
  // Setting O_CLOEXEC in the open itself leaves no moment in which another thread's fork and exec
  // could pass the descriptor on. O_NOCTTY keeps a terminal opened here from becoming the
  // controlling one. The mode matters only when the flags create a file.
  return openat(AT_FDCWD, path, flags | O_CLOEXEC | O_NOCTTY, 0666);
}

inline int KernelOpenAt(int folder, const char* name, int flags, mode_t mode) {
  return openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode);
}

// Unlike KernelOpen and KernelOpenAt, this adds no flags: a caller that wants O_CLOEXEC passes it.
inline int KernelOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  // The mode stays zero, since openat2 refuses any other with EINVAL when no file is to be
  // created.
  open_how how = {};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, folder, path, &how, sizeof how));
}

inline ssize_t KernelRead(int fd, void* buffer, size_t count) {
  return read(fd, buffer, count);
}

inline ssize_t KernelReadAt(int fd, void* buffer, size_t count, off_t position) {
  return pread(fd, buffer, count, position);
}

inline ssize_t KernelWrite(int fd, const void* buffer, size_t count) {
  return write(fd, buffer, count);
}

// On Linux, a descriptor opened with O_APPEND gets the bytes at the file's end, whatever position
// says.
inline ssize_t KernelWriteAt(int fd, const void* buffer, size_t count, off_t position) {
  return pwrite(fd, buffer, count, position);
}

inline off_t KernelSeek(int fd, off_t offset, int whence) {
  return lseek(fd, offset, whence);
}

inline int KernelTruncate(int fd, off_t length) {
  return ftruncate(fd, length);
}

inline int KernelSync(int fd) {
  return fsync(fd);
}

inline int KernelClose(int fd) {
  return close(fd);
}

inline int KernelFstat(int fd, struct stat* info) {
  return fstat(fd, info);
}

inline int KernelControl(int fd, int command, int argument) {
  return fcntl(fd, command, argument);
}

// The lock belongs to the open file description, so duplicates of the descriptor and forked
// children share it.
inline int KernelFlock(int fd, int operation) {
  return flock(fd, operation);
}

// The result is the error number itself, not -1 with errno set.
inline int KernelAdvise(int fd, off_t offset, off_t length, int advice) {
  return posix_fadvise(fd, offset, length, advice);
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

inline int KernelAccessAt(int folder, const char* path, int mode, int flags) {
  return faccessat(folder, path, mode, flags);
}

inline int KernelUnlink(const char* path) {
  return unlink(path);
}

// With flags 0 a folder is not removed; that would take AT_REMOVEDIR.
inline int KernelUnlinkAt(int folder, const char* name) {
  return unlinkat(folder, name, 0);
}

inline int KernelLinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  return linkat(fromFolder, from, toFolder, to, flags);
}

inline int KernelRenameAt(int fromFolder, const char* from, int toFolder, const char* to,
                          unsigned flags) {
  return renameat2(fromFolder, from, toFolder, to, flags);
}

inline int KernelMakeFolderAt(int folder, const char* name) {
  return mkdirat(folder, name, 0777);
}

inline ssize_t KernelReadLink(const char* path, char* buffer, size_t size) {
  return readlink(path, buffer, size);
}

inline int KernelOpenFolder(const char* path) {
  // O_DIRECTORY makes the open of anything but a folder fail with ENOTDIR.
  return KernelOpen(path, O_RDONLY | O_DIRECTORY);
}

inline ssize_t KernelReadFolder(int folder, void* buffer, size_t size) {
  return syscall(SYS_getdents64, folder, buffer, size);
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

// _exit runs no atexit handlers and flushes no stdio buffers, so buffered output is lost unless it
// was flushed before.
[[noreturn]] inline void KernelExit(int code) {
  _exit(code);
}
