#pragma once
// The front end's seam with the operating system: every system call that it makes is one of
// these, and nothing else of it calls the kernel. Each call retries when a signal interrupted
// it, and does nothing else. The program links system_calls.cpp, which hands every call to the
// kernel; a test build of the program and the fuzz build link implementations of their own
// that fail, watch or keep chosen calls. Only src/platform includes this.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Files and descriptors. The opens add O_CLOEXEC and O_NOCTTY, and create with mode 0666.
int SysOpen(const char* path, int flags);
int SysOpenAt(int folder, const char* name, int flags);
// openat2(2): `path` resolved from `folder` under the RESOLVE_ flags `resolve`.
int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve);
ssize_t SysRead(int fd, void* buffer, size_t count);
// pread(2): reads at `position` and leaves the descriptor's position where it stands.
ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t position);
ssize_t SysWrite(int fd, const void* buffer, size_t count);
off_t SysSeek(int fd, off_t position);  // from the start of the file
int SysTruncate(int fd, off_t length);
int SysClose(int fd);
int SysFstat(int fd, struct stat* info);
int SysSetStatusFlags(int fd, int flags);  // fcntl F_SETFL
int SysDescriptorFlags(int fd);            // fcntl F_GETFD
int SysFlock(int fd, int operation);
bool SysIsTerminal(int fd);

// Names.
int SysStat(const char* path, struct stat* info);  // follows a final symbolic link
int SysLstat(const char* path, struct stat* info);
int SysLstatAt(int folder, const char* name, struct stat* info);
int SysAccess(const char* path, int mode);
int SysUnlink(const char* path);
int SysUnlinkAt(int folder, const char* name);
// Gives the file that `from` names, following a symbolic link, the further name `to`.
int SysLinkFollowing(const char* from, const char* to);
// Renames, failing with EEXIST when `to` already names something.
int SysRenameNoReplace(const char* from, const char* to);

// Folders, read as descriptors; SysClose closes one.
int SysOpenFolder(const char* path);
// getdents64(2): the next entries of `folder`, as the kernel's 64-bit records; 0 at its end.
ssize_t SysReadFolder(int folder, void* buffer, size_t size);

// The process.
pid_t SysProcessId();
int SysSignalAction(int signal, const struct sigaction* action, struct sigaction* previous);
int SysSignalMask(int how, const sigset_t* set, sigset_t* previous);
[[noreturn]] void SysExit(int code);
