#pragma once
// Files, descriptors and names, over the seam of system_calls.h. Every call gives 0 or the errno
// of its failure; what it yields goes into its last arguments. A call that a signal interrupts
// is made again, except close, which Linux completes anyway, and the measurements, which never
// wait. deqov's file layer, libqov and qov all reach files through here.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace host {

// Asked when a signal interrupts a wait (for a lock, for bytes from a pipe): true to wait on,
// false to give the wait up with ECANCELED. Without a function, the wait goes on.
struct WaitCheck {
  bool (*goOn)(void* context) = nullptr;
  void* context = nullptr;
};

// The opens add O_CLOEXEC and O_NOCTTY, and create with `mode` less the umask.
int Open(const char* path, int flags, int& fd);
int OpenAt(int folder, const char* name, int flags, int& fd, unsigned mode = 0666);
// A failure is given, but the descriptor is gone either way; EINTR is no failure.
int Close(int fd);

int Measure(int fd, struct stat& info);
int MeasurePath(const char* path, struct stat& info);            // follows a final symbolic link
int MeasureLink(const char* path, struct stat& info);            // the link itself
int MeasureAt(int folder, const char* name, struct stat& info);  // the link itself
int Access(const char* path, int mode);
// As Access, with the effective user and group, which the file's own checks use.
int AccessEffectively(const char* path, int mode);
// fcntl(2); `result` is what the command gives.
int Control(int fd, int command, int argument, int& result);
bool IsTerminal(int fd);

// What one read gives at the descriptor's position; `got` 0 at the end.
int ReadSome(int fd, void* buffer, size_t count, size_t& got, const WaitCheck& check = {});
// Reads until `count` bytes came or the file ends; `got` tells how many came, on failure too.
int ReadFull(int fd, void* buffer, size_t count, size_t& got);
int ReadFullAt(int fd, void* buffer, size_t count, int64_t offset, size_t& got);
// Writes all `count` bytes. A write that takes none ends it with ENOSPC, as a full medium would.
int WriteFull(int fd, const void* buffer, size_t count);
int WriteFullAt(int fd, const void* buffer, size_t count, int64_t offset);
// Writes until all is taken or a write takes nothing, which is no failure: for a device, which
// may take less than it is given.
int WriteWhileTaken(int fd, const void* buffer, size_t count);
int Seek(int fd, int64_t offset, int whence, int64_t& position);
int Truncate(int fd, int64_t length);
// Waits until what was written to the file, or to the folder's names, is on the device.
int Sync(int fd);
// Has the kernel start reading `length` bytes of the file from `offset` into its cache, and
// returns without waiting for them (posix_fadvise's WILLNEED).
int Prefetch(int fd, int64_t offset, int64_t length);

// flock(2), waiting. Where the file system keeps no locks (ENOLCK, EOPNOTSUPP), gives 0: the
// caller goes on without one.
int Lock(int fd, bool exclusive, const WaitCheck& check = {});
void Unlock(int fd);

int MakeFolderAt(int folder, const char* name);  // mode 0777, less the umask
int Unlink(const char* path);
int UnlinkAt(int folder, const char* name);
// Gives the file that `from` names, following a final symbolic link, the further name `to`.
int LinkFollowing(const char* from, const char* to);
// A folder opened to read its entries; Close closes it.
int OpenFolder(const char* path, int& folder);
// getdents64(2): the next entries of `folder`, as the kernel's 64-bit records; `got` 0 at its end.
int ReadFolder(int folder, void* buffer, size_t size, size_t& got);

// The target of the symbolic link `path`, NUL-terminated; ENAMETOOLONG when it does not fit.
int ReadLink(const char* path, char* target, size_t capacity);

}  // namespace host
