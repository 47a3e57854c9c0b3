#pragma once
// The seam with the operating system: every system call that deqov, libqov and qov make is one
// of these, each one attempt of its call, giving what the call gives and leaving errno as it
// leaves it. system_calls.cpp hands every call to the kernel; a test build and the fuzz build
// link implementations of their own that fail, watch or keep chosen calls. Only the wrappers of
// this folder call these; the rest of the tree calls the wrappers.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Files and descriptors. The opens add O_CLOEXEC and O_NOCTTY; SysOpen creates with mode 0666.
int SysOpen(const char* path, int flags);
int SysOpenAt(int folder, const char* name, int flags, mode_t mode);
// openat2(2): `path` resolved from `folder` under the RESOLVE_ flags `resolve`.
int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve);
ssize_t SysRead(int fd, void* buffer, size_t count);
// pread(2) and pwrite(2): at `position`, leaving the descriptor's position where it stands.
ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t position);
ssize_t SysWrite(int fd, const void* buffer, size_t count);
ssize_t SysWriteAt(int fd, const void* buffer, size_t count, off_t position);
off_t SysSeek(int fd, off_t offset, int whence);
int SysTruncate(int fd, off_t length);
int SysSync(int fd);  // fsync(2)
int SysClose(int fd);
int SysFstat(int fd, struct stat* info);
int SysControl(int fd, int command, int argument);  // fcntl(2)
int SysFlock(int fd, int operation);
// posix_fadvise(2), which gives 0 or an error number rather than -1 and errno.
int SysAdvise(int fd, off_t offset, off_t length, int advice);
bool SysIsTerminal(int fd);

// Names.
int SysStat(const char* path, struct stat* info);  // follows a final symbolic link
int SysLstat(const char* path, struct stat* info);
int SysLstatAt(int folder, const char* name, struct stat* info);
int SysAccessAt(int folder, const char* path, int mode, int flags);  // faccessat(2)
int SysUnlink(const char* path);
int SysUnlinkAt(int folder, const char* name);
// linkat(2) and renameat2(2), with their flags.
int SysLinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags);
int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
int SysMakeFolderAt(int folder, const char* name);  // mode 0777
ssize_t SysReadLink(const char* path, char* buffer, size_t size);

// Folders, read as descriptors; SysClose closes one.
int SysOpenFolder(const char* path);
// getdents64(2): the next entries of `folder`, as the kernel's 64-bit records; 0 at its end.
ssize_t SysReadFolder(int folder, void* buffer, size_t size);

// The process.
pid_t SysProcessId();
int SysSignalAction(int signal, const struct sigaction* action, struct sigaction* previous);
int SysSignalMask(int how, const sigset_t* set, sigset_t* previous);
[[noreturn]] void SysExit(int code);
