/*
 * Turns the outcomes of host calls, which are 0 or an errno value, into QOV_ statuses and keeps
 * the errno for the caller. Most functions pass one call through Outcome, or through WaitOutcome
 * where a wait can be cancelled. A new file is built in steps: MakeTemp creates it in the target's
 * folder, Publish gives it its name, and Discard closes it and removes any temporary name still
 * left.
 */
#include "libqov/host_statuses.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/files.h"
#include "host/process.h"
#include "host/publish.h"
#include "qov.h"

namespace qov_system {

namespace {

// The status of a host call's outcome, with its errno kept in `error` when it failed.
int Outcome(int failure, int& error) {
  // Success leaves `error` alone, so it keeps the errno of the last failure and means nothing
  // without a failed status.
  if (failure == 0) return QOV_OK;
  error = failure;
  return StatusOf(failure);
}

// Like Outcome, for a wait that a WaitCheck may give up: QOV_ECANCELED, which leaves `error`.
int WaitOutcome(int failure, int& error) {
  return failure == ECANCELED ? QOV_ECANCELED : Outcome(failure, error);
}

host::WaitCheck HostCheck(const WaitCheck& check) {
  return {check.goOn, check.context};
}

// The folder part of `path`, "." for none.
bool FolderOf(const char* path, char* folder, size_t capacity) {
  // "a/b" gives "a", "b" gives "." and "/b" gives "/", where the slash itself is the folder and
  // must be kept.
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
    return true;
  }
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  // Equality is refused too, to leave room for the NUL: 4096 bytes take a folder of at most 4095
  // characters.
  if (length >= capacity) return false;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  return true;
}

}  // namespace

// Several errno values share a status, and those not listed become QOV_ESYS, so the errno kept
// beside it is what tells them apart.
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

// Mirrors the failures StatusOf gives for errno values in general; one added there belongs here
// too. QOV_ECODEPAGE and QOV_ECANCELED do not count.
bool FromFailedCall(int status) {
  switch (status) {
    case QOV_ENOENT:
    case QOV_EACCES:
    case QOV_EEXIST:
    case QOV_ENOSPC:
    case QOV_EISDIR:
    case QOV_ENOMEM:
    case QOV_ESYS:
      return true;
    default:
      return false;
  }
}

int CheckFolderOf(const char* path, int& error) {
  char folder[4096];
  if (!FolderOf(path, folder, sizeof folder)) {
    error = ENAMETOOLONG;
    return QOV_ESYS;
  }
  struct stat info;
  if (const int failure = host::MeasurePath(folder, info)) return Outcome(failure, error);
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return QOV_ENOENT;
  }
  return QOV_OK;
}

// Without O_NONBLOCK, opening a FIFO for reading would wait for a writer. Plain Read leaves it out
// and does wait.
int OpenFile(const char* path, Access access, int& fd, int& error) {
  const int mode = access == Access::Read          ? O_RDONLY
                   : access == Access::ReadArchive ? O_RDONLY | O_NONBLOCK
                                                   : O_RDWR | O_NONBLOCK;
  fd = -1;
  return Outcome(host::Open(path, mode, fd), error);
}

// The copy shares its file position with the original, as duplicates do, and is closed on exec.
int Duplicate(int fd, int& copy, int& error) {
  copy = -1;
  return Outcome(host::Control(fd, F_DUPFD_CLOEXEC, 0, copy), error);
}

int Close(int fd, int& error) {
  return Outcome(host::Close(fd), error);
}

int Facts(int fd, FileFacts& facts, int& error) {
  struct stat info;
  if (const int failure = host::Measure(fd, info)) return Outcome(failure, error);
  facts.length = info.st_size;
  facts.regular = S_ISREG(info.st_mode);
  facts.directory = S_ISDIR(info.st_mode);
  facts.device = info.st_dev;
  facts.inode = info.st_ino;
  return QOV_OK;
}

int WriteModeOf(int fd, bool& writable, bool& appends, int& error) {
  int flags = 0;
  if (const int failure = host::Control(fd, F_GETFL, 0, flags)) return Outcome(failure, error);
  // The access mode is a field of its own, not a set of flags, so it has to be masked out and
  // compared.
  writable = (flags & O_ACCMODE) != O_RDONLY;
  // Linux appends even positioned writes on such a descriptor, whatever offset WriteAt is given.
  appends = (flags & O_APPEND) != 0;
  return QOV_OK;
}

int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t& got, int& error) {
  return Outcome(host::ReadFullAt(fd, buffer, count, offset, got), error);
}

int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, int& error) {
  return Outcome(host::WriteFullAt(fd, buffer, count, offset), error);
}

int ReadSome(int fd, void* buffer, size_t count, size_t& got, int& error, const WaitCheck& check) {
  return WaitOutcome(host::ReadSome(fd, buffer, count, got, HostCheck(check)), error);
}

int WriteAll(int fd, const void* buffer, size_t count, int& error) {
  return Outcome(host::WriteFull(fd, buffer, count), error);
}

int Truncate(int fd, int64_t length, int& error) {
  return Outcome(host::Truncate(fd, length), error);
}

int Sync(int fd, int& error) {
  return Outcome(host::Sync(fd), error);
}

// Syncing a file does not by itself make its name in the folder durable; that takes a sync of the
// folder.
int SyncFolderOf(const char* path, int& error) {
  char folder[4096];
  if (!FolderOf(path, folder, sizeof folder)) {
    error = ENAMETOOLONG;
    return QOV_ESYS;
  }
  int fd = -1;
  if (const int failure = host::OpenFolder(folder, fd)) return Outcome(failure, error);
  const int failure = host::Sync(fd);
  host::Close(fd);
  return Outcome(failure, error);
}

int PositionOf(int fd, int64_t& position, int& error) {
  return Outcome(host::Seek(fd, 0, SEEK_CUR, position), error);
}

int SeekTo(int fd, int64_t position, int& error) {
  int64_t at = 0;
  return Outcome(host::Seek(fd, position, SEEK_SET, at), error);
}

int Lock(int fd, bool exclusive, int& error, const WaitCheck& check) {
  return WaitOutcome(host::Lock(fd, exclusive, HostCheck(check)), error);
}

void Unlock(int fd) {
  host::Unlock(fd);
}

// The file is made in the folder of `path`, so that naming it later does not have to cross file
// systems.
int MakeTemp(const char* path, TempFile& temp, int& error) {
  char folder[sizeof temp.name];
  if (!FolderOf(path, folder, sizeof folder)) {
    error = ENAMETOOLONG;
    return QOV_ESYS;
  }
  temp.named = false;
  temp.fd = -1;
  // Only EOPNOTSUPP leads on to a named file; success and every other failure return here.
  if (const int failure = host::OpenUnnamed(folder, temp.fd); failure != EOPNOTSUPP) {
    return Outcome(failure, error);
  }
  // A hidden name beside the archive, ".NAME." and a suffix made of the time and the process,
  // tried again when someone has it.
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Mixing time, process and address makes it unlikely that two callers start with the same
  // suffix.
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^
                  (static_cast<uint64_t>(host::ProcessId()) << 32) ^
                  reinterpret_cast<uintptr_t>(&temp);
  const int failure = host::CreateFresh(
      AT_FDCWD, O_RDWR,
      [&](unsigned) -> const char* {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // For "dir/a.qov" this gives "dir/.a.qov." and six hex digits. The seed moves on with each
        // try, so a taken name is followed by another.
        const int length = std::snprintf(temp.name, sizeof temp.name, "%.*s.%s.%06llx",
                                         static_cast<int>(base - path), path, base,
                                         static_cast<unsigned long long>((seed >> 40) & 0xFFFFFF));
        return length < 0 || static_cast<size_t>(length) >= sizeof temp.name ? nullptr : temp.name;
      },
      temp.fd);
  // Set only on success, so that Discard cannot unlink a file this call did not make.
  temp.named = failure == 0;
  return Outcome(failure, error);
}

int Publish(TempFile& temp, const char* path, int& error) {
  if (!temp.named) return Outcome(host::NameUnnamed(temp.fd, path), error);
  const int failure = host::RenameNoReplace(AT_FDCWD, temp.name, path);
  // The temporary name is gone now, so a later Discard only closes the descriptor. After a failure
  // it stays set and Discard removes the file.
  if (failure == 0) temp.named = false;
  return Outcome(failure, error);
}

// Resets both fields, so a second call does nothing.
void Discard(TempFile& temp) {
  if (temp.fd >= 0) host::Close(temp.fd);
  temp.fd = -1;
  if (temp.named) host::Unlink(temp.name);
  temp.named = false;
}

}  // namespace qov_system
