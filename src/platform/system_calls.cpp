// The seam of system_calls.h as the program has it: every call goes to the kernel.

#include "platform/kernel_calls.h"

int SysOpen(const char* path, int flags) {
  return KernelOpen(path, flags);
}

int SysOpenAt(int folder, const char* name, int flags) {
  return KernelOpenAt(folder, name, flags);
}

int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  return KernelOpenAt2(folder, path, flags, resolve);
}

ssize_t SysRead(int fd, void* buffer, size_t count) {
  return KernelRead(fd, buffer, count);
}

ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  return KernelWrite(fd, buffer, count);
}

off_t SysSeek(int fd, off_t position) {
  return KernelSeek(fd, position);
}

int SysTruncate(int fd, off_t length) {
  return KernelTruncate(fd, length);
}

int SysClose(int fd) {
  return KernelClose(fd);
}

int SysFstat(int fd, struct stat* info) {
  return KernelFstat(fd, info);
}

int SysSetStatusFlags(int fd, int flags) {
  return KernelSetStatusFlags(fd, flags);
}

int SysDescriptorFlags(int fd) {
  return KernelDescriptorFlags(fd);
}

int SysFlock(int fd, int operation) {
  return KernelFlock(fd, operation);
}

bool SysIsTerminal(int fd) {
  return KernelIsTerminal(fd);
}

int SysStat(const char* path, struct stat* info) {
  return KernelStat(path, info);
}

int SysLstat(const char* path, struct stat* info) {
  return KernelLstat(path, info);
}

int SysLstatAt(int folder, const char* name, struct stat* info) {
  return KernelLstatAt(folder, name, info);
}

int SysAccess(const char* path, int mode) {
  return KernelAccess(path, mode);
}

int SysUnlink(const char* path) {
  return KernelUnlink(path);
}

int SysUnlinkAt(int folder, const char* name) {
  return KernelUnlinkAt(folder, name);
}

int SysLinkFollowing(const char* from, const char* to) {
  return KernelLinkFollowing(from, to);
}

int SysRenameNoReplace(const char* from, const char* to) {
  return KernelRenameNoReplace(from, to);
}

DIR* SysOpenDir(const char* path) {
  return KernelOpenDir(path);
}

dirent* SysReadDir(DIR* folder) {
  return KernelReadDir(folder);
}

int SysCloseDir(DIR* folder) {
  return KernelCloseDir(folder);
}

pid_t SysProcessId() {
  return KernelProcessId();
}

int SysSignalAction(int signal, const struct sigaction* action, struct sigaction* previous) {
  return KernelSignalAction(signal, action, previous);
}

int SysSignalMask(int how, const sigset_t* set, sigset_t* previous) {
  return KernelSignalMask(how, set, previous);
}

[[noreturn]] void SysExit(int code) {
  KernelExit(code);
}
