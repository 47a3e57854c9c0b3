/*
 * Thin layer over Linux file calls that turns each failure into a QOV status and leaves the raw
 * errno in `error`. Calls that a signal may interrupt go through one of two retry helpers: a plain
 * one, and one that lets the caller give up a long wait. Reading and writing come in two forms, at
 * a given offset or at the descriptor's own position. New files are built in stages: MakeTemp
 * creates one in the target's folder, Publish gives it the final name without replacing anything,
 * and Discard cleans up on either outcome.
 */
#include "libqov/system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "qov.h"

namespace qov_system {

namespace {

// Takes the result type from the call, so int and ssize_t calls both fit. errno is read only after
// a negative result, as a successful call leaves it unspecified.
template <typename Call>
auto Retry(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// Must run straight after the failing call, before anything else can overwrite errno.
int Failed(int& error) {
  error = errno;
  return StatusOf(error);
}

// Like Retry, with `check` asked before each new attempt: QOV_ECANCELED as the call's result
// when it gives the wait up.
template <typename Call>
auto RetryUnlessCancelled(Call call, const WaitCheck& check, int& cancelled) {
  decltype(call()) result;
  cancelled = QOV_OK;
  for (;;) {
    result = call();
    if (result >= 0 || errno != EINTR) return result;
    // Without a `goOn` this retries forever, as Retry does. The callback may change errno, so
    // callers test `cancelled` before they look at errno.
    if (check.goOn != nullptr && !check.goOn(check.context)) {
      cancelled = QOV_ECANCELED;
      return result;
    }
  }
}

// The folder part of `path`, "." for none.
bool FolderOf(const char* path, char* folder, size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
    return true;
  }
  // "dir/a.qov" gives length 3, "dir"; "/a.qov" would give 0, so the root slash is kept as the
  // folder.
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  // A length equal to the capacity is refused too, since the terminator needs a byte.
  if (length >= capacity) return false;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  return true;
}

}  // namespace

int StatusOf(int error, Call call) {
  // iconv_open's way of saying that it knows no such code page.
  if (call == Call::CodePage && error == EINVAL) return QOV_ECODEPAGE;
  switch (error) {
    case 0:
      return QOV_OK;
    case ENOENT:
    case ENOTDIR:
      return QOV_ENOENT;
    case EACCES:
    case EPERM:
    case EROFS:
      return QOV_EACCES;
    case EEXIST:
      return QOV_EEXIST;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return QOV_ENOSPC;
    case EISDIR:
      return QOV_EISDIR;
    case ENOMEM:
      return QOV_ENOMEM;
    default:
      return QOV_ESYS;
  }
}

int CheckFolderOf(const char* path, int& error) {
  char folder[4096];
  if (!FolderOf(path, folder, sizeof folder)) {
    error = ENAMETOOLONG;
    return QOV_ESYS;
  }
  struct stat info;
  if (stat(folder, &info) != 0) return Failed(error);
  // stat succeeded here, so errno says nothing and the error is set by hand. A symbolic link to a
  // folder passes, because stat follows it.
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return QOV_ENOENT;
  }
  return QOV_OK;
}

int OpenFile(const char* path, Access access, int& fd, int& error) {
  // O_NONBLOCK keeps the open from waiting for the other end of a FIFO; plain Read does wait. The
  // flag stays set on the descriptor afterwards.
  const int mode = access == Access::Read          ? O_RDONLY
                   : access == Access::ReadArchive ? O_RDONLY | O_NONBLOCK
                                                   : O_RDWR | O_NONBLOCK;
  fd = Retry([&] { return open(path, mode | O_CLOEXEC | O_NOCTTY); });
  return fd < 0 ? Failed(error) : QOV_OK;
}

// The copy shares its file position, status flags and flock lock with the original, so a SeekTo or
// Unlock through one affects both.
int Duplicate(int fd, int& copy, int& error) {
  copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? Failed(error) : QOV_OK;
}

// Not retried on EINTR: the number is already free, and a second close could hit a file another
// thread has just opened.
int Close(int fd, int& error) {
  // Linux closes the descriptor even when close reports EINTR.
  if (close(fd) != 0 && errno != EINTR) return Failed(error);
  return QOV_OK;
}

int Facts(int fd, FileFacts& facts, int& error) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Failed(error);
  facts.length = info.st_size;
  facts.regular = S_ISREG(info.st_mode);
  facts.directory = S_ISDIR(info.st_mode);
  facts.device = info.st_dev;
  facts.inode = info.st_ino;
  return QOV_OK;
}

int WriteModeOf(int fd, bool& writable, bool& appends, int& error) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return Failed(error);
  // O_RDONLY is zero, not a bit, so the access mode has to be masked out and compared.
  writable = (flags & O_ACCMODE) != O_RDONLY;
  // On Linux pwrite to an O_APPEND descriptor goes to the end whatever the offset, so WriteAt
  // cannot place bytes there.
  appends = (flags & O_APPEND) != 0;
  return QOV_OK;
}

// Loops over short reads: with count 100 at offset 40, a first read of 60 bytes is followed by one
// for 40 at offset 100. End of file still gives QOV_OK, so callers must compare `got` with
// `count`. The descriptor's position does not move.
int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t& got, int& error) {
  got = 0;
  while (got < count) {
    const ssize_t moved = Retry([&] {
      return pread(fd, static_cast<char*>(buffer) + got, count - got,
                   static_cast<off_t>(offset + static_cast<int64_t>(got)));
    });
    if (moved < 0) return Failed(error);
    if (moved == 0) break;
    got += static_cast<size_t>(moved);
  }
  return QOV_OK;
}

int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, int& error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t moved = Retry([&] {
      return pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
    if (moved < 0) return Failed(error);
    // A write that moves nothing counts as a full medium; otherwise the loop would never end.
    if (moved == 0) {
      error = ENOSPC;
      return QOV_ENOSPC;
    }
    done += static_cast<size_t>(moved);
  }
  return QOV_OK;
}

// Makes one successful read at most, so fewer bytes than asked is normal and, for a nonzero count,
// zero means end of input. `got` is left untouched on failure or cancellation.
int ReadSome(int fd, void* buffer, size_t count, size_t& got, int& error, const WaitCheck& check) {
  int cancelled = QOV_OK;
  const ssize_t moved =
      RetryUnlessCancelled([&] { return read(fd, buffer, count); }, check, cancelled);
  if (cancelled != QOV_OK) return cancelled;
  if (moved < 0) return Failed(error);
  got = static_cast<size_t>(moved);
  return QOV_OK;
}

// A failure can leave the first part written and the position advanced by it.
int WriteAll(int fd, const void* buffer, size_t count, int& error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t moved =
        Retry([&] { return write(fd, static_cast<const char*>(buffer) + done, count - done); });
    if (moved < 0) return Failed(error);
    if (moved == 0) {
      error = ENOSPC;
      return QOV_ENOSPC;
    }
    done += static_cast<size_t>(moved);
  }
  return QOV_OK;
}

int Truncate(int fd, int64_t length, int& error) {
  if (Retry([&] { return ftruncate(fd, static_cast<off_t>(length)); }) != 0) return Failed(error);
  return QOV_OK;
}

int PositionOf(int fd, int64_t& position, int& error) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return Failed(error);
  position = at;
  return QOV_OK;
}

int SeekTo(int fd, int64_t position, int& error) {
  if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return Failed(error);
  return QOV_OK;
}

// Waits until the lock is granted; `check` is asked only when a signal interrupts that wait.
int Lock(int fd, bool exclusive, int& error, const WaitCheck& check) {
  int cancelled = QOV_OK;
  if (RetryUnlessCancelled([&] { return flock(fd, exclusive ? LOCK_EX : LOCK_SH); }, check,
                           cancelled) == 0) {
    return QOV_OK;
  }
  if (cancelled != QOV_OK) return cancelled;
  // Where locking is unavailable the work goes on without it, so QOV_OK does not prove that a lock
  // is held.
  if (errno == ENOLCK || errno == EOPNOTSUPP) return QOV_OK;
  return Failed(error);
}

void Unlock(int fd) {
  Retry([&] { return flock(fd, LOCK_UN); });
}

// The file goes in the folder of `path` because neither a link nor a rename can cross file
// systems.
int MakeTemp(const char* path, TempFile& temp, int& error, bool unnamed) {
  char folder[sizeof temp.name];
  if (!FolderOf(path, folder, sizeof folder)) {
    error = ENAMETOOLONG;
    return QOV_ESYS;
  }
  temp.named = false;
  if (unnamed) {
    temp.fd = Retry([&] { return open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (temp.fd >= 0) return QOV_OK;
    // These errors mean that O_TMPFILE is not supported here, and lead on to a named file; others
    // are final.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Failed(error);
  }
  // A hidden name beside the archive, ".NAME." and a suffix made of the time and the process,
  // tried again when someone has it.
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                  reinterpret_cast<uintptr_t>(&temp);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // "dir/a.qov" gives "dir/.a.qov." plus six hexadecimal digits, taken from the top 24 bits of
    // the seed. snprintf returns the length it needed, so a result of the buffer's size or more
    // means the name was cut.
    const int length =
        snprintf(temp.name, sizeof temp.name, "%.*s.%s.%06llx", static_cast<int>(base - path), path,
                 base, static_cast<unsigned long long>((seed >> 40) & 0xFFFFFF));
    if (length < 0 || static_cast<size_t>(length) >= sizeof temp.name) {
      error = ENAMETOOLONG;
      return QOV_ESYS;
    }
    // O_EXCL makes the open fail on any existing entry, even a symbolic link, so the file is
    // surely new.
    temp.fd = Retry(
        [&] { return open(temp.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666); });
    if (temp.fd >= 0) {
      temp.named = true;
      return QOV_OK;
    }
    if (errno != EEXIST) return Failed(error);
  }
  // Reached when all 100 names were taken; errno is still EEXIST.
  return Failed(error);
}

// An existing `path` is never replaced but reported as QOV_EEXIST. The descriptor stays open on
// success, so Discard is still needed to close it.
int Publish(TempFile& temp, const char* path, int& error) {
  if (!temp.named) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", temp.fd);
    if (linkat(AT_FDCWD, link, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return QOV_OK;
    // ENOENT can mean that /proc is not mounted, so the descriptor is linked directly instead.
    if (errno == ENOENT && linkat(temp.fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return QOV_OK;
    return Failed(error);
  }
  if (renameat2(AT_FDCWD, temp.name, AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
    // The temporary name is gone, so Discard must not try to remove it.
    temp.named = false;
    return QOV_OK;
  }
  if (errno != EINVAL && errno != ENOSYS) return Failed(error);
  // A file system without renameat2's flags: link(2) refuses an existing name as well.
  if (link(temp.name, path) != 0) return Failed(error);
  unlink(temp.name);
  temp.named = false;
  return QOV_OK;
}

// After Publish this only closes the descriptor. An unnamed file that was never published vanishes
// with its last descriptor. Resetting both fields makes a second call harmless.
void Discard(TempFile& temp) {
  if (temp.fd >= 0) close(temp.fd);
  temp.fd = -1;
  if (temp.named) unlink(temp.name);
  temp.named = false;
}

}  // namespace qov_system
