/*
 * Turns single system calls into operations that give 0 or an errno and pass what they yield
 * through references. Calls that can be interrupted go through Retrying, the measurements go
 * through Outcome, and the whole-buffer reads and writes loop over Retrying until the count is
 * met. No state is kept between calls.
 */
#include "host/files.h"

#include "host/retry.h"
#include "host/system_calls.h"

namespace host {

namespace {

// For the calls that never wait: 0 or the errno.
int Outcome(int result) {
  // errno counts only after a failure; a call that succeeds may leave an older value in it.
  return result >= 0 ? 0 : errno;
}

}  // namespace

int Open(const char* path, int flags, int& fd) {
  return Retrying([&] { return SysOpen(path, flags); }, fd);
}

int OpenAt(int folder, const char* name, int flags, int& fd, unsigned mode) {
  return Retrying([&] { return SysOpenAt(folder, name, flags, static_cast<mode_t>(mode)); }, fd);
}

int Close(int fd) {
  // After EINTR the descriptor number is already free on Linux, so closing it again could close a
  // file that another thread has just opened under that number.
  if (SysClose(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int Measure(int fd, struct stat& info) {
  return Outcome(SysFstat(fd, &info));
}

int MeasurePath(const char* path, struct stat& info) {
  return Outcome(SysStat(path, &info));
}

int MeasureLink(const char* path, struct stat& info) {
  return Outcome(SysLstat(path, &info));
}

int MeasureAt(int folder, const char* name, struct stat& info) {
  return Outcome(SysLstatAt(folder, name, &info));
}

int Access(const char* path, int mode) {
  return Outcome(SysAccessAt(AT_FDCWD, path, mode, 0));
}

int AccessEffectively(const char* path, int mode) {
  return Outcome(SysAccessAt(AT_FDCWD, path, mode, AT_EACCESS));
}

int Control(int fd, int command, int argument, int& result) {
  // Setting flags may wait on a lease; reading them never does.
  return Retrying([&] { return SysControl(fd, command, argument); }, result);
}

bool IsTerminal(int fd) {
  return SysIsTerminal(fd);
}

int ReadSome(int fd, void* buffer, size_t count, size_t& got, const WaitCheck& check) {
  ssize_t moved = 0;
  const int error = Retrying([&] { return SysRead(fd, buffer, count); }, moved, check);
  // On failure the value in moved is no byte count and is not converted; a -1 would become a huge
  // size_t.
  got = error == 0 ? static_cast<size_t>(moved) : 0;
  return error;
}

// got grows only after a successful read, which is why it still holds the right count on failure.
// With count 10 and a first read of 4 bytes, the second starts at buffer + 4 and asks for 6.
int ReadFull(int fd, void* buffer, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t moved = 0;
    if (const int error = Retrying(
            [&] { return SysRead(fd, static_cast<char*>(buffer) + got, count - got); }, moved)) {
      return error;
    }
    // End of file: without this, a file shorter than count would keep the loop going forever.
    if (moved == 0) break;
    got += static_cast<size_t>(moved);
  }
  return 0;
}

int ReadFullAt(int fd, void* buffer, size_t count, int64_t offset, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t moved = 0;
    if (const int error = Retrying(
            [&] {
              // Offset and buffer advance together: from offset 100, after 30 bytes, the next read
              // starts at 130. The descriptor's own position is neither used nor moved.
              return SysReadAt(fd, static_cast<char*>(buffer) + got, count - got,
                               static_cast<off_t>(offset + static_cast<int64_t>(got)));
            },
            moved)) {
      return error;
    }
    if (moved == 0) break;
    got += static_cast<size_t>(moved);
  }
  return 0;
}

namespace {

// Writes with `write(done)`, which writes the bytes from `done` on, until all are taken; a write
// that takes none gives `nothingTaken`.
template <typename Write>
int WriteLoop(size_t count, int nothingTaken, Write write) {
  size_t done = 0;
  while (done < count) {
    ssize_t moved = 0;
    if (const int error = Retrying([&] { return write(done); }, moved)) return error;
    // A result of 0 adds nothing to done, so going on could loop forever; the caller's value
    // decides whether this is a failure.
    if (moved == 0) return nothingTaken;
    done += static_cast<size_t>(moved);
  }
  return 0;
}

}  // namespace

int WriteFull(int fd, const void* buffer, size_t count) {
  return WriteLoop(count, ENOSPC, [&](size_t done) {
    return SysWrite(fd, static_cast<const char*>(buffer) + done, count - done);
  });
}

int WriteFullAt(int fd, const void* buffer, size_t count, int64_t offset) {
  return WriteLoop(count, ENOSPC, [&](size_t done) {
    return SysWriteAt(fd, static_cast<const char*>(buffer) + done, count - done,
                      static_cast<off_t>(offset + static_cast<int64_t>(done)));
  });
}

int WriteWhileTaken(int fd, const void* buffer, size_t count) {
  // With 0 for nothingTaken, a transfer that stopped early gives the same result as a full one,
  // and the number of bytes taken is not passed on.
  return WriteLoop(count, 0, [&](size_t done) {
    return SysWrite(fd, static_cast<const char*>(buffer) + done, count - done);
  });
}

int Seek(int fd, int64_t offset, int whence, int64_t& position) {
  const off_t at = SysSeek(fd, static_cast<off_t>(offset), whence);
  if (at < 0) return errno;
  position = at;
  return 0;
}

int Truncate(int fd, int64_t length) {
  int result = 0;
  return Retrying([&] { return SysTruncate(fd, static_cast<off_t>(length)); }, result);
}

int Sync(int fd) {
  int result = 0;
  return Retrying([&] { return SysSync(fd); }, result);
}

int Prefetch(int fd, int64_t offset, int64_t length) {
  // posix_fadvise returns its error number and does not set errno, so the result is passed on as
  // it is instead of going through Outcome.
  return SysAdvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

int Lock(int fd, bool exclusive, const WaitCheck& check) {
  int result = 0;
  const int error =
      Retrying([&] { return SysFlock(fd, exclusive ? LOCK_EX : LOCK_SH); }, result, check);
  return error == ENOLCK || error == EOPNOTSUPP ? 0 : error;
}

void Unlock(int fd) {
  int result = 0;
  Retrying([&] { return SysFlock(fd, LOCK_UN); }, result);
}

int MakeFolderAt(int folder, const char* name) {
  int result = 0;
  return Retrying([&] { return SysMakeFolderAt(folder, name); }, result);
}

int Unlink(const char* path) {
  int result = 0;
  return Retrying([&] { return SysUnlink(path); }, result);
}

int UnlinkAt(int folder, const char* name) {
  int result = 0;
  return Retrying([&] { return SysUnlinkAt(folder, name); }, result);
}

int LinkFollowing(const char* from, const char* to) {
  int result = 0;
  // linkat does not follow a final symbolic link by itself; without the flag, NameUnnamed would
  // try to link the /proc/self/fd entry rather than the open file.
  return Retrying([&] { return SysLinkAt(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW); },
                  result);
}

int OpenFolder(const char* path, int& folder) {
  return Retrying([&] { return SysOpenFolder(path); }, folder);
}

int ReadFolder(int folder, void* buffer, size_t size, size_t& got) {
  ssize_t moved = 0;
  const int error = Retrying([&] { return SysReadFolder(folder, buffer, size); }, moved);
  got = error == 0 ? static_cast<size_t>(moved) : 0;
  return error;
}

int ReadLink(const char* path, char* target, size_t capacity) {
  const ssize_t length = SysReadLink(path, target, capacity);
  if (length < 0) return errno;
  // readlink cuts a long target without an error and adds no NUL, so a full buffer counts as too
  // small: with capacity 16, 15 bytes fit and 16 give ENAMETOOLONG.
  if (static_cast<size_t>(length) >= capacity) return ENAMETOOLONG;
  target[length] = '\0';
  return 0;
}

}  // namespace host
