#include "platform/block_file.h"

#include <sys/stat.h>

#include "platform/system_calls.h"

namespace {

constexpr int64_t CountLimit = INT64_C(0x7FFFFFFF);

// The files this run holds open, so that none of them is ever truncated under a reader.
constexpr int OpenFileSlots = 4;
const BlockFile* OpenFiles[OpenFileSlots] = {};

void NoteOpen(const BlockFile* file, bool open) {
  for (const BlockFile*& slot : OpenFiles) {
    if (slot == file) slot = nullptr;
  }
  if (!open) return;
  for (const BlockFile*& slot : OpenFiles) {
    if (slot == nullptr) {
      slot = file;
      return;
    }
  }
}

bool HeldOpen(uint64_t device, uint64_t inode) {
  for (const BlockFile* slot : OpenFiles) {
    if (slot != nullptr && slot->isDisk && slot->device == device && slot->inode == inode) {
      return true;
    }
  }
  return false;
}

// Creates a file under the name as given; sets `created` when this call made it. One that
// appeared meanwhile is opened instead.
int CreateNew(const HostPath& path, bool& created) {
  int fd = RetryOpen(path.bytes, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    created = true;
    NoteCreated(path);
  } else if (errno == EEXIST) {
    fd = RetryOpen(path.bytes, O_RDWR);
  }
  return fd;
}

// Opens the file of the bound name, creating it when `create` and no name matches. Gives the
// descriptor, the host path, and `created` when the file is new; ends the run on failure.
int OpenBound(BlockFile& file, bool create, bool& created, HostPath& path, const CheckSite& site) {
  created = false;
  if (ErrorCode code = ToHostPath(file.name, file.nameLength, false, path)) FailRun(code, site);
  if (create && SurelyAbsent(path)) {
    const int fd = CreateNew(path, created);
    if (fd < 0) FailRun(errno == ENOENT ? PathNotFound : ErrorCodeOf(errno, Transfer::Other), site);
    return fd;
  }
  // The name as given is tried first; the case-insensitive lookup only when it is not there.
  int fd = RetryOpen(path.bytes, O_RDWR);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    const int exactError = errno;
    if (ResolveCase(path, exactError == ENOENT, create)) {
      fd = RetryOpen(path.bytes, O_RDWR);
    } else {
      errno = exactError;
    }
    if (fd < 0 && errno == ENOENT && create && path.directoriesFound) {
      fd = CreateNew(path, created);
    }
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && (create || !path.directoriesFound)) FailRun(PathNotFound, site);
    FailRun(ErrorCodeOf(error, Transfer::Other), site);
  }
  return fd;
}

void Refuse(int fd, ErrorCode code, const CheckSite& site) {
  close(fd);
  FailRun(code, site);
}

void Open(BlockFile& file, bool create, const CheckSite& site) {
  file.position = 0;
  file.length = 0;
  // An empty name stands for a standard stream, used as it is: never measured or truncated,
  // even when it is redirected to a file.
  if (file.nameLength == 0) {
    file.handle = create ? STDOUT_FILENO : STDIN_FILENO;
    file.state = FileState::Open;
    file.isDisk = false;
    return;
  }
  bool created = false;
  HostPath path;
  const int fd = OpenBound(file, create, created, path, site);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    // A create that fails leaves no file behind.
    const ErrorCode code = ErrorCodeOf(errno, Transfer::Other);
    if (created) unlink(path.bytes);
    Refuse(fd, code, site);
  }
  if (S_ISDIR(info.st_mode)) Refuse(fd, AccessDenied, site);
  const bool isDisk = S_ISREG(info.st_mode);
  // A file this run has just made is never refused, whatever the umask left of its mode.
  if (isDisk && !created) {
    if ((info.st_mode & 0222) == 0) Refuse(fd, AccessDenied, site);
    if (create && HeldOpen(info.st_dev, info.st_ino)) Refuse(fd, AccessDenied, site);
    if (create && info.st_size > 0 && RetryTruncate(fd, 0) != 0) {
      Refuse(fd, ErrorCodeOf(errno, Transfer::Other), site);
    }
    if (create) info.st_size = 0;
  }
  file.handle = fd;
  file.state = FileState::Open;
  file.isDisk = isDisk;
  file.length = isDisk ? info.st_size : 0;
  file.device = info.st_dev;
  file.inode = info.st_ino;
  NoteOpen(&file, true);
}

int32_t CheckedCount(int64_t count, const CheckSite& site) {
  if (count > CountLimit) FailRun(ArithmeticOverflow, site);
  return static_cast<int32_t>(count);
}

}  // namespace

void BindName(BlockFile& file, const Text& name) {
  uint8_t length = 0;
  while (length < name.length && length < NameLimit && name.chars[length] != 0) {
    file.name[length] = name.chars[length];
    ++length;
  }
  file.nameLength = length;
  file.state = FileState::Closed;
}

void OpenExisting(BlockFile& file, const CheckSite& site) {
  Open(file, false, site);
}

void CreateOrTruncate(BlockFile& file, const CheckSite& site) {
  Open(file, true, site);
}

uint16_t ReadBlock(BlockFile& file, uint8_t* buffer, uint16_t count, const CheckSite& site) {
  uint16_t moved = 0;
  while (moved < count) {
    const ssize_t got = RetryRead(file.handle, buffer + moved, count - moved);
    if (got < 0) FailRun(ErrorCodeOf(errno, Transfer::Read), site);
    if (got == 0) break;
    moved = static_cast<uint16_t>(moved + got);
  }
  file.position += moved;
  return moved;
}

void WriteBlock(BlockFile& file, const uint8_t* buffer, uint16_t count, const CheckSite& site) {
  uint16_t moved = 0;
  while (moved < count) {
    const ssize_t put = RetryWrite(file.handle, buffer + moved, count - moved);
    if (put < 0) FailRun(ErrorCodeOf(errno, Transfer::Write), site);
    if (put == 0) FailRun(DiskFull, site);
    moved = static_cast<uint16_t>(moved + put);
  }
  file.position += moved;
  if (file.position > file.length) file.length = file.position;
}

void SeekTo(BlockFile& file, int32_t position, const CheckSite& site) {
  if (lseek(file.handle, position, SEEK_SET) < 0) {
    FailRun(ErrorCodeOf(errno, Transfer::Other), site);
  }
  file.position = position;
}

int32_t PositionOf(const BlockFile& file, const CheckSite& site) {
  return CheckedCount(file.position, site);
}

int32_t LengthOf(const BlockFile& file, const CheckSite& site) {
  return CheckedCount(file.length, site);
}

bool AtEnd(const BlockFile& file) {
  return file.position >= file.length;
}

void ExtendTo(BlockFile& file, int32_t length, const CheckSite& site) {
  if (RetryTruncate(file.handle, length) != 0) FailRun(ErrorCodeOf(errno, Transfer::Write), site);
  if (length > file.length) file.length = length;
}

ErrorCode CloseReporting(BlockFile& file) {
  const int fd = file.handle;
  NoteOpen(&file, false);
  file.state = FileState::Closed;
  file.handle = -1;
  if (fd <= STDERR_FILENO) return 0;
  // Linux closes the descriptor even when close reports EINTR; only a real failure counts.
  if (close(fd) != 0 && errno != EINTR) return ErrorCodeOf(errno, Transfer::Other);
  return 0;
}

void CloseFile(BlockFile& file, const CheckSite& site) {
  if (ErrorCode code = CloseReporting(file)) FailRun(code, site);
}
