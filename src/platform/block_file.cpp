#include "platform/block_file.h"

#include <cstring>

#include "format/member_name.h"
#include "host/beneath.h"
#include "host/files.h"

namespace {

// True when `open` is the disk file with this identity, so that it is never truncated under its
// reader.
bool IsOpenAs(const BlockFile& open, uint64_t device, uint64_t inode) {
  return open.handle >= 0 && open.isDisk && open.device == device && open.inode == inode;
}

// What a file is opened for. The archive to list or extract and the file to add are only read;
// the archive to add to is read and written; a listing or a new archive is written, and so is a
// restored member, which is always a regular file of its own.
enum class Use { Read, Update, Create, Restore };

int AccessFlags(Use use) {
  switch (use) {
    case Use::Read:
      // Never waits for the other end of a FIFO; Open makes reads blocking again.
      return O_RDONLY | O_NONBLOCK;
    case Use::Update:
      return O_RDWR;
    case Use::Create:
    case Use::Restore:
      break;
  }
  return O_WRONLY;
}

// An opened file; when the open made it, the folder and name to remove it by should a later
// step fail.
struct Opened {
  int fd = -1;
  bool created = false;
  int folder = AT_FDCWD;
  const char* name = nullptr;
  bool measured = false;  // `info` already holds what fstat gives
  struct stat info;
};

void Refuse(int fd, ErrorCode code, CheckSite site) {
  host::Close(fd);
  FailRun(code, site);
}

void CloseFolder(int folder) {
  if (folder >= 0) host::Close(folder);
}

constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;

// Creates a file under the name as given; sets `created` when this call made it. One that
// appeared meanwhile is opened instead. Gives 0 or the errno.
int CreateNew(const HostPath& path, int& fd, bool& created) {
  int error = host::Open(path.bytes, O_WRONLY | O_CREAT | O_EXCL, fd);
  if (error == 0) {
    created = true;
    NoteCreated(path);
  } else if (error == EEXIST) {
    error = host::Open(path.bytes, O_WRONLY, fd);
  }
  return error;
}

// Opens the file of the bound name, creating it when `use` is Create and no name matches; ends
// the run on failure.
void OpenBound(BlockFile& file, Use use, HostPath& path, Opened& opened, CheckSite site) {
  const bool create = use == Use::Create;
  const int flags = AccessFlags(use);
  bool created = false;
  if (ErrorCode code = ToHostPath(file.name, file.nameLength, false, path)) FailRun(code, site);
  opened.name = path.bytes;
  if (create && SurelyAbsent(path)) {
    if (const int error = CreateNew(path, opened.fd, opened.created)) {
      FailSystemCall(error, Operation::Create, site);
    }
    return;
  }
  // The name as given is tried first; the case-insensitive lookup only when it is not there.
  int fd = -1;
  int error = host::Open(path.bytes, flags, fd);
  if (error == ENOENT || error == ENOTDIR) {
    if (ResolveCase(path, error == ENOENT, create)) error = host::Open(path.bytes, flags, fd);
    if (error == ENOENT && create && path.directoriesFound) error = CreateNew(path, fd, created);
  }
  if (error != 0) {
    // A name whose folder the lookup did not find fails on the way to it.
    const Operation operation = create                  ? Operation::Create
                                : path.directoriesFound ? Operation::Open
                                                        : Operation::Reach;
    FailSystemCall(error, operation, site);
  }
  opened.fd = fd;
  opened.created = created;
}

// Each pass looks at what the name holds and acts on it; another pass follows only when the
// entry changed meanwhile or was just removed.
constexpr int RestorePasses = 8;

// Opens the file a member is restored into; ends the run on failure.
void OpenRestored(BlockFile& file, const BlockFile& beingRead, HostPath& path, Opened& opened,
                  CheckSite site) {
  if (ErrorCode code = ToHostPath(file.name, file.nameLength, false, path)) FailRun(code, site);
  if (SurelyAbsent(path)) {
    opened.name = path.bytes;
    const int error = host::OpenAt(AT_FDCWD, path.bytes, NewFileFlags, opened.fd);
    if (error == 0) {
      opened.created = true;
      NoteCreated(path);
      return;
    }
    if (error != EEXIST) FailSystemCall(error, Operation::Create, site);
  }
  bool lookedUp = false;
  for (int pass = 0; pass < RestorePasses; ++pass) {
    size_t split = path.length;
    while (split > 0 && path.bytes[split - 1] != '/') --split;
    char folderPath[sizeof path.bytes];
    std::memcpy(folderPath, path.bytes, split);
    folderPath[split] = '\0';
    CloseFolder(opened.folder);
    opened.folder = -1;
    const int folderError =
        host::OpenFolderBeneath(AT_FDCWD, folderPath, {false, EXDEV}, opened.folder);
    opened.name = path.bytes + split;
    struct stat entry;
    int entryError = 0;
    if (folderError == 0 && opened.name[0] != '\0') {
      entryError = host::MeasureAt(opened.folder, opened.name, entry);
    }
    const bool missing = folderError == ENOENT || folderError == ENOTDIR || entryError == ENOENT;
    if (missing && !lookedUp) {
      lookedUp = true;
      if (ResolveCase(path, folderError == ENOENT || entryError == ENOENT, true)) continue;
    }
    // Once an entry is found or made, the lookup is over: a name just removed is not looked up
    // again in another case.
    lookedUp = true;
    if (folderError != 0) FailSystemCall(folderError, Operation::Reach, site);
    // A name that ends in a separator names its folder.
    if (opened.name[0] == '\0') FailRun(AccessDenied, site);
    if (entryError == ENOENT) {
      const int error = host::OpenAt(opened.folder, opened.name, NewFileFlags, opened.fd);
      if (error == 0) {
        opened.created = true;
        NoteCreated(path);
        return;
      }
      if (error == EEXIST) continue;
      FailSystemCall(error, Operation::Create, site);
    }
    if (entryError != 0) FailSystemCall(entryError, Operation::Create, site);
    if (S_ISDIR(entry.st_mode)) FailRun(AccessDenied, site);
    if (S_ISREG(entry.st_mode) && (entry.st_mode & 0222) == 0) FailRun(AccessDenied, site);
    // Another name of the archive being read is left to it, as the archive's own name is.
    if (S_ISREG(entry.st_mode) && IsOpenAs(beingRead, entry.st_dev, entry.st_ino)) {
      FailRun(AccessDenied, site);
    }
    if (S_ISREG(entry.st_mode) && entry.st_nlink == 1) {
      // Written in place, as long as it is still that file: should the name have become a
      // link or a FIFO meanwhile, O_NOFOLLOW and O_NONBLOCK keep the open from reaching it.
      int fd = -1;
      if (const int error =
              host::OpenAt(opened.folder, opened.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK, fd)) {
        if (error == ELOOP || error == ENXIO || error == ENOENT) continue;
        FailSystemCall(error, Operation::Create, site);
      }
      struct stat& now = opened.info;
      if (const int error = host::Measure(fd, now)) {
        Refuse(fd, ErrorCodeOf(error, Operation::Measure), site);
      }
      if (S_ISREG(now.st_mode) && now.st_nlink == 1 && now.st_dev == entry.st_dev &&
          now.st_ino == entry.st_ino) {
        opened.fd = fd;
        opened.measured = true;
        return;
      }
      host::Close(fd);
      continue;
    }
    // A link, FIFO, socket, device or a file with other names: the name alone goes.
    if (const int error = host::UnlinkAt(opened.folder, opened.name);
        error != 0 && error != ENOENT) {
      FailSystemCall(error, Operation::Create, site);
    }
  }
  FailRun(AccessDenied, site);
}

void Open(BlockFile& file, Use use, const BlockFile* beingRead, CheckSite site) {
  file.position = 0;
  file.length = 0;
  const bool writeOnly = use == Use::Create || use == Use::Restore;
  // An empty name stands for a standard stream, used as it is: never measured or truncated,
  // even when it is redirected to a file.
  if (file.nameLength == 0) {
    file.handle = writeOnly ? STDOUT_FILENO : STDIN_FILENO;
    file.isDisk = false;
    return;
  }
  HostPath path;
  Opened opened;
  if (use == Use::Restore) {
    OpenRestored(file, *beingRead, path, opened, site);
  } else {
    OpenBound(file, use, path, opened, site);
  }
  const int fd = opened.fd;
  struct stat& info = opened.info;
  if (opened.created) {
    // O_CREAT with O_EXCL made it just now: an empty regular file, which nothing else of the run
    // holds, so there is nothing to measure.
    info = {};
    info.st_mode = S_IFREG;
  } else if (!opened.measured) {
    if (const int error = host::Measure(fd, info)) {
      Refuse(fd, ErrorCodeOf(error, Operation::Measure), site);
    }
  }
  CloseFolder(opened.folder);
  if (S_ISDIR(info.st_mode)) Refuse(fd, AccessDenied, site);
  if (use == Use::Update && S_ISFIFO(info.st_mode)) {
    Refuse(fd, ErrorCodeOf(ESPIPE, Operation::Seek), site);
  }
  int ignored = 0;
  if (use == Use::Read) {
    if (const int error = host::Control(fd, F_SETFL, 0, ignored)) {
      Refuse(fd, ErrorCodeOf(error, Operation::Open), site);
    }
  }
  const bool isDisk = S_ISREG(info.st_mode);
  // A file this run has just made is never refused, whatever the umask left of its mode.
  if (isDisk && !opened.created) {
    if (use != Use::Read && (info.st_mode & 0222) == 0) Refuse(fd, AccessDenied, site);
    if (writeOnly && IsOpenAs(*beingRead, info.st_dev, info.st_ino)) {
      Refuse(fd, AccessDenied, site);
    }
    if (writeOnly && info.st_size > 0) {
      if (const int error = host::Truncate(fd, 0)) {
        Refuse(fd, ErrorCodeOf(error, Operation::Create), site);
      }
    }
    if (writeOnly) info.st_size = 0;
  }
  file.handle = fd;
  file.isDisk = isDisk;
  file.length = isDisk ? info.st_size : 0;
  file.device = info.st_dev;
  file.inode = info.st_ino;
}

}  // namespace

void BindName(BlockFile& file, const Text& name, CheckSite site) {
  const size_t length = LengthBeforeNul(name.chars, name.length);
  if (length > NameLimit) FailRun(PathNotFound, site);
  for (size_t i = 0; i < length; ++i) file.name[i] = name.chars[i];
  file.nameLength = static_cast<uint8_t>(length);
}

void OpenExisting(BlockFile& file, CheckSite site) {
  Open(file, Use::Read, nullptr, site);
}

void OpenForUpdate(BlockFile& file, CheckSite site) {
  Open(file, Use::Update, nullptr, site);
}

void CreateOrTruncate(BlockFile& file, const BlockFile& beingRead, CheckSite site) {
  Open(file, Use::Create, &beingRead, site);
}

void CreateOrReplace(BlockFile& file, const BlockFile& beingRead, CheckSite site) {
  Open(file, Use::Restore, &beingRead, site);
}

uint16_t ReadBlock(BlockFile& file, uint8_t* buffer, uint16_t count, CheckSite site) {
  size_t moved = 0;
  if (const int error = host::ReadFull(file.handle, buffer, count, moved)) {
    FailSystemCall(error, Operation::Read, site);
  }
  file.position += static_cast<int64_t>(moved);
  return static_cast<uint16_t>(moved);
}

uint16_t ReadBlockAt(BlockFile& file, int64_t position, uint8_t* buffer, uint16_t count,
                     CheckSite site) {
  size_t moved = 0;
  if (const int error = host::ReadFullAt(file.handle, buffer, count, position, moved)) {
    FailSystemCall(error, Operation::Read, site);
  }
  return static_cast<uint16_t>(moved);
}

void WriteBlock(BlockFile& file, const uint8_t* buffer, uint16_t count, CheckSite site) {
  if (const int error = host::WriteFull(file.handle, buffer, count)) {
    FailSystemCall(error, Operation::Write, site);
  }
  file.position += count;
  if (file.position > file.length) file.length = file.position;
}

void SeekTo(BlockFile& file, int32_t position, CheckSite site) {
  int64_t at = 0;
  if (const int error = host::Seek(file.handle, position, SEEK_SET, at)) {
    FailSystemCall(error, Operation::Seek, site);
  }
  file.position = position;
}

int32_t PositionOf(const BlockFile& file, CheckSite site) {
  return CheckedCount(file.position, site);
}

int32_t LengthOf(const BlockFile& file, CheckSite site) {
  return CheckedCount(file.length, site);
}

void ExtendTo(BlockFile& file, int32_t length, CheckSite site) {
  if (const int error = host::Truncate(file.handle, length)) {
    FailSystemCall(error, Operation::Write, site);
  }
  if (length > file.length) file.length = length;
}

ErrorCode CloseReporting(BlockFile& file) {
  const int fd = file.handle;
  file.handle = -1;
  if (fd <= STDERR_FILENO) return 0;
  if (const int error = host::Close(fd)) return ErrorCodeOf(error, Operation::Close);
  return 0;
}

void CloseFile(BlockFile& file, CheckSite site) {
  if (ErrorCode code = CloseReporting(file)) FailRun(code, site);
}
