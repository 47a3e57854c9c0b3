// The seam of system_calls.h as the program has it: every call goes to the kernel. Each is a
// weak definition, so that a build which brings its own definition of a call (the test build
// deqov_faulty, the fuzz harnesses) replaces just that call and keeps these for the rest.

#include "platform/kernel_calls.h"

[[gnu::weak]] int SysOpen(const char* path, int flags) {
  return KernelOpen(path, flags);
}

[[gnu::weak]] int SysOpenAt(int folder, const char* name, int flags) {
  return KernelOpenAt(folder, name, flags);
}

// Passes `flags` on as given, without the O_CLOEXEC that SysOpen and SysOpenAt add, so the caller
// includes it. On a kernel without the call it fails with ENOSYS, on which OpenFolderBeneath turns
// to its own walk.
[[gnu::weak]] int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  return KernelOpenAt2(folder, path, flags, resolve);
}

[[gnu::weak]] ssize_t SysRead(int fd, void* buffer, size_t count) {
  return KernelRead(fd, buffer, count);
}

[[gnu::weak]] ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t position) {
  return KernelReadAt(fd, buffer, count, position);
}

// May take fewer bytes than `count`; the caller loops over the rest, as Flush does.
[[gnu::weak]] ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  return KernelWrite(fd, buffer, count);
}

[[gnu::weak]] off_t SysSeek(int fd, off_t position) {
  return KernelSeek(fd, position);
}

[[gnu::weak]] int SysTruncate(int fd, off_t length) {
  return KernelTruncate(fd, length);
}

[[gnu::weak]] int SysClose(int fd) {
  return KernelClose(fd);
}

[[gnu::weak]] int SysFstat(int fd, struct stat* info) {
  return KernelFstat(fd, info);
}

[[gnu::weak]] int SysSetStatusFlags(int fd, int flags) {
  return KernelSetStatusFlags(fd, flags);
}

// Fails with EBADF on a closed descriptor, which is how OpenClosedStandardStreams finds the ones
// to fill.
[[gnu::weak]] int SysDescriptorFlags(int fd) {
  return KernelDescriptorFlags(fd);
}

// A signal during a long wait for the lock restarts the wait, so LockFile never sees EINTR.
[[gnu::weak]] int SysFlock(int fd, int operation) {
  return KernelFlock(fd, operation);
}

[[gnu::weak]] bool SysIsTerminal(int fd) {
  return KernelIsTerminal(fd);
}

[[gnu::weak]] int SysStat(const char* path, struct stat* info) {
  return KernelStat(path, info);
}

[[gnu::weak]] int SysLstat(const char* path, struct stat* info) {
  return KernelLstat(path, info);
}

[[gnu::weak]] int SysLstatAt(int folder, const char* name, struct stat* info) {
  return KernelLstatAt(folder, name, info);
}

[[gnu::weak]] int SysAccess(const char* path, int mode) {
  return KernelAccess(path, mode);
}

// The SIGINT handler calls this through RemoveLeftovers, so a replacement must be
// async-signal-safe too.
[[gnu::weak]] int SysUnlink(const char* path) {
  return KernelUnlink(path);
}

[[gnu::weak]] int SysUnlinkAt(int folder, const char* name) {
  return KernelUnlinkAt(folder, name);
}

// Following the link matters for /proc/self/fd/N: the new name must go to the open file, not to
// the link in /proc.
[[gnu::weak]] int SysLinkFollowing(const char* from, const char* to) {
  return KernelLinkFollowing(from, to);
}

// A file system without RENAME_NOREPLACE gives EINVAL, and GiveBoundName then links and unlinks
// instead.
[[gnu::weak]] int SysRenameNoReplace(const char* from, const char* to) {
  return KernelRenameNoReplace(from, to);
}

[[gnu::weak]] int SysOpenFolder(const char* path) {
  return KernelOpenFolder(path);
}

[[gnu::weak]] ssize_t SysReadFolder(int folder, void* buffer, size_t size) {
  return KernelReadFolder(folder, buffer, size);
}

[[gnu::weak]] pid_t SysProcessId() {
  return KernelProcessId();
}

// A null `action` changes nothing and just reads the present one, as InstallSignalHandling does
// for SIGINT.
[[gnu::weak]] int SysSignalAction(int signal, const struct sigaction* action,
                                  struct sigaction* previous) {
  return KernelSignalAction(signal, action, previous);
}

[[gnu::weak]] int SysSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  return KernelSignalMask(how, set, previous);
}

// Ends by _exit, which runs no atexit handlers and flushes no stdio buffers, so the SIGINT handler
// can call it.
[[gnu::weak, noreturn]] void SysExit(int code) {
  KernelExit(code);
}
