// The seam of system_calls.h as the programs and the library have it: every call goes to the
// kernel. Each is a weak definition, so that a build which brings its own definition of a call
// (the fault-injecting test builds, the fuzz harnesses) replaces just that call and keeps these
// for the rest.

#include "host/kernel_calls.h"

// A strong definition of the same name wins over a weak one at link time with no duplicate-symbol
// error, provided its signature matches exactly. With C++ linkage, a changed parameter type makes
// a different function, and the kernel version here stays in use. Nothing runs after the inner
// call in these functions, so errno reaches the wrapper untouched.
[[gnu::weak]] int SysOpen(const char* path, int flags) {
  return KernelOpen(path, flags);
}

[[gnu::weak]] int SysOpenAt(int folder, const char* name, int flags, mode_t mode) {
  return KernelOpenAt(folder, name, flags, mode);
}

[[gnu::weak]] int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  return KernelOpenAt2(folder, path, flags, resolve);
}

// One attempt may give fewer bytes than `count`, or -1 with EINTR. Going on or trying again is up
// to the caller, as Retrying does for EINTR.
[[gnu::weak]] ssize_t SysRead(int fd, void* buffer, size_t count) {
  return KernelRead(fd, buffer, count);
}

[[gnu::weak]] ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t position) {
  return KernelReadAt(fd, buffer, count, position);
}

[[gnu::weak]] ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  return KernelWrite(fd, buffer, count);
}

[[gnu::weak]] ssize_t SysWriteAt(int fd, const void* buffer, size_t count, off_t position) {
  return KernelWriteAt(fd, buffer, count, position);
}

[[gnu::weak]] off_t SysSeek(int fd, off_t offset, int whence) {
  return KernelSeek(fd, offset, whence);
}

[[gnu::weak]] int SysTruncate(int fd, off_t length) {
  return KernelTruncate(fd, length);
}

// Syncing a file does not make its name durable; the folder that holds the name needs a sync of
// its own.
[[gnu::weak]] int SysSync(int fd) {
  return KernelSync(fd);
}

// On Linux the descriptor is gone even when close(2) reports EINTR, so a second attempt could
// close a number that has been reused since.
[[gnu::weak]] int SysClose(int fd) {
  return KernelClose(fd);
}

[[gnu::weak]] int SysFstat(int fd, struct stat* info) {
  return KernelFstat(fd, info);
}

// The argument is an int, so fcntl commands that take a pointer, such as the record locks, cannot
// pass through here.
[[gnu::weak]] int SysControl(int fd, int command, int argument) {
  return KernelControl(fd, command, argument);
}

[[gnu::weak]] int SysFlock(int fd, int operation) {
  return KernelFlock(fd, operation);
}

// A failure comes back as a positive number, which a test for a negative result, like the one in
// Retrying, would take for success.
[[gnu::weak]] int SysAdvise(int fd, off_t offset, off_t length, int advice) {
  return KernelAdvise(fd, offset, length, advice);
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

[[gnu::weak]] int SysAccessAt(int folder, const char* path, int mode, int flags) {
  return KernelAccessAt(folder, path, mode, flags);
}

[[gnu::weak]] int SysUnlink(const char* path) {
  return KernelUnlink(path);
}

[[gnu::weak]] int SysUnlinkAt(int folder, const char* name) {
  return KernelUnlinkAt(folder, name);
}

[[gnu::weak]] int SysLinkAt(int fromFolder, const char* from, int toFolder, const char* to,
                            int flags) {
  return KernelLinkAt(fromFolder, from, toFolder, to, flags);
}

[[gnu::weak]] int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to,
                              unsigned flags) {
  return KernelRenameAt(fromFolder, from, toFolder, to, flags);
}

[[gnu::weak]] int SysMakeFolderAt(int folder, const char* name) {
  return KernelMakeFolderAt(folder, name);
}

// readlink(2) adds no terminating NUL and cuts a longer target silently; a result equal to `size`
// may be a cut one.
[[gnu::weak]] ssize_t SysReadLink(const char* path, char* buffer, size_t size) {
  return KernelReadLink(path, buffer, size);
}

[[gnu::weak]] int SysOpenFolder(const char* path) {
  return KernelOpenFolder(path);
}

// One call can give several records of varying length, so a reader steps by each record's own
// length and calls again until it gets 0.
[[gnu::weak]] ssize_t SysReadFolder(int folder, void* buffer, size_t size) {
  return KernelReadFolder(folder, buffer, size);
}

[[gnu::weak]] pid_t SysProcessId() {
  return KernelProcessId();
}

[[gnu::weak]] int SysSignalAction(int signal, const struct sigaction* action,
                                  struct sigaction* previous) {
  return KernelSignalAction(signal, action, previous);
}

[[gnu::weak]] int SysSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  return KernelSignalMask(how, set, previous);
}

// A replacement must not return either: callers are compiled on that promise, and returning from a
// noreturn function is undefined.
[[gnu::weak, noreturn]] void SysExit(int code) {
  KernelExit(code);
}
