// Handles: opening, closing, the code page, and the texts of statuses.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "format/member_name.h"
#include "libqov/handle.h"
#include "libqov/host_statuses.h"

using namespace qov_library;

namespace {

// Makes and ends archive handles, and hides from readers whether the bytes come from a descriptor
// or from a caller's function. Each open call sets `out` to null, checks its arguments and fills a
// handle from NewHandle; HandOut then reads the Directory and stores the handle in `out` only if
// that worked. An archive still to be made skips HandOut and keeps its path, so that qov_reload
// can look for it later. qov_close ends a run of adds, closes the descriptor and leaves the memory
// to FreeHandle.
qov_archive* NewHandle() {
  void* memory = std::calloc(1, sizeof(qov_archive));
  return memory == nullptr ? nullptr : new (memory) qov_archive();
}

// Undoes NewHandle: the memory came from calloc, so the destructor is called by hand and free
// follows; delete would not match. The descriptor is not closed here, so it must be closed before
// or never have been opened.
void FreeHandle(qov_archive* archive) {
  qov_system::CloseCodePage(archive->codePage);
  std::free(archive->path);
  archive->~qov_archive();
  std::free(archive);
}

// The caller owns the copy and releases it with free, as FreeHandle does for `path`. Null when
// memory runs out.
char* CopyOf(const char* text) {
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

bool SameButCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (UpperCaseLetter(static_cast<uint8_t>(*a)) != UpperCaseLetter(static_cast<uint8_t>(*b))) {
      return false;
    }
  }
  // At least one text has ended here. Both must have: "cp866" matches "CP866", while "CP86" stops
  // at its NUL against a '6' and does not.
  return *a == *b;
}

// Gives out a new handle once it has read the Directory; closes it when it cannot.
int HandOut(qov_archive** out, qov_archive* archive) {
  const int status = LoadDirectory(archive, true);
  if (status != QOV_OK) {
    qov_close(archive);
    return status;
  }
  *out = archive;
  return QOV_OK;
}

// Takes `fd` into a new handle, which closes it; reads the Directory.
int Adopt(qov_archive** out, int fd, bool writable) {
  qov_archive* archive = NewHandle();
  // `fd` belongs to Adopt from the call on, so it is closed even when there is no handle to hold
  // it; the callers never close it themselves.
  if (archive == nullptr) {
    int ignored = 0;
    qov_system::Close(fd, ignored);
    return QOV_ENOMEM;
  }
  archive->fd = fd;
  archive->writable = writable;
  return HandOut(out, archive);
}

}  // namespace

namespace qov_library {

// Gives fewer bytes than `count` only where the archive ends, and that is no error: callers must
// look at `got`. A set `readAt` decides that the descriptor is not used.
int ReadArchiveAt(qov_archive* archive, void* buffer, size_t count, int64_t offset, size_t& got) {
  if (archive->readAt == nullptr) {
    return qov_system::ReadAt(archive->fd, buffer, count, offset, got, archive->lastErrno);
  }
  got = 0;
  // Nothing past the length given is asked for, as a file reads nothing past its end.
  const uint64_t start = static_cast<uint64_t>(offset);
  // A negative offset turns into a huge unsigned one and ends here too, with nothing read.
  if (start >= archive->readLength) return QOV_OK;
  // With a readLength of 1000, 200 bytes asked for at offset 900 become 100. The line above keeps
  // the subtraction from wrapping.
  count = static_cast<size_t>(std::min<uint64_t>(count, archive->readLength - start));
  // The callback may give its bytes in several goes; each call asks for what is still lacking, at
  // the offset moved on by `got`.
  while (got < count) {
    size_t moved = 0;
    int error = archive->readAt(archive->readContext, static_cast<uint64_t>(offset) + got,
                                static_cast<char*>(buffer) + got, count - got, &moved);
    // A callback that claims more than was asked for would push `got` past `count` and make the
    // next `count - got` wrap, so the claim counts as an I/O error.
    if (error == 0 && moved > count - got) error = EIO;
    if (error != 0) {
      archive->lastErrno = error;
      return qov_system::StatusOf(error);
    }
    // Zero bytes without an error means the end of the data; without this stop the loop would ask
    // forever.
    if (moved == 0) break;
    got += moved;
  }
  return QOV_OK;
}

// Callbacks have no file behind them: the length is the one given at opening, and `device` and
// `inode` stay 0, so they identify nothing.
int ArchiveFacts(qov_archive* archive, qov_system::FileFacts& facts) {
  if (archive->readAt == nullptr) return qov_system::Facts(archive->fd, facts, archive->lastErrno);
  facts = {};
  facts.length = static_cast<int64_t>(archive->readLength);
  facts.regular = true;
  return QOV_OK;
}

}  // namespace qov_library

extern "C" {

int qov_open(qov_archive** out, const char* path, unsigned flags) {
  if (out == nullptr) return QOV_EINVAL;
  *out = nullptr;
  if (path == nullptr || (flags & ~(QOV_UPDATE | QOV_CREATE)) != 0) return QOV_EINVAL;
  // Making an archive implies writing to it, so QOV_CREATE is refused without QOV_UPDATE.
  if ((flags & QOV_CREATE) != 0 && (flags & QOV_UPDATE) == 0) return QOV_EINVAL;
  const bool writable = (flags & QOV_UPDATE) != 0;
  int fd = -1;
  int error = 0;
  const int status = qov_system::OpenFile(
      path, writable ? qov_system::Access::UpdateArchive : qov_system::Access::ReadArchive, fd,
      error);
  // Nothing is created on disk yet. The handle only remembers the path and that the archive does
  // not exist; any other failure to open is returned as it is, even with QOV_CREATE.
  if (status == QOV_ENOENT && (flags & QOV_CREATE) != 0) {
    // The archive will be made in its folder, which must be there.
    const int folder = qov_system::CheckFolderOf(path, error);
    if (folder != QOV_OK) return folder;
    qov_archive* archive = NewHandle();
    if (archive == nullptr) return QOV_ENOMEM;
    archive->path = CopyOf(path);
    if (archive->path == nullptr) {
      FreeHandle(archive);
      return QOV_ENOMEM;
    }
    archive->writable = true;
    archive->exists = false;
    LoadDirectory(archive, false);
    *out = archive;
    return QOV_OK;
  }
  if (status != QOV_OK) return status;
  return Adopt(out, fd, writable);
}

int qov_open_fd(qov_archive** out, int fd, unsigned flags) {
  if (out == nullptr) return QOV_EINVAL;
  *out = nullptr;
  if (fd < 0 || (flags & ~QOV_UPDATE) != 0) return QOV_EINVAL;
  int error = 0;
  const bool writable = (flags & QOV_UPDATE) != 0;
  // The access mode of a descriptor was settled by whoever opened it, so it is checked now rather
  // than at the first write.
  if (writable) {
    bool canWrite = false, appends = false;
    const int status = qov_system::WriteModeOf(fd, canWrite, appends, error);
    if (status != QOV_OK) return status;
    if (!canWrite) return QOV_ERDONLY;
    // Slots are written in place, which O_APPEND would turn into writes at the end.
    if (appends) return QOV_EINVAL;
  }
  int copy = -1;
  // The handle closes only the copy: the caller keeps `fd` and must close it, whether this call
  // succeeds or fails.
  const int status = qov_system::Duplicate(fd, copy, error);
  if (status != QOV_OK) return status;
  return Adopt(out, copy, writable);
}

int qov_open_callbacks(qov_archive** out, qov_read_at_fn readAt, uint64_t length, void* context,
                       unsigned flags) {
  if (out == nullptr) return QOV_EINVAL;
  *out = nullptr;
  // Callbacks can only read, so any flag for writing is refused. The limit on `length` lets
  // ArchiveFacts and the signed offsets hold it.
  if (readAt == nullptr || flags != QOV_READ || length > static_cast<uint64_t>(INT64_MAX)) {
    return QOV_EINVAL;
  }
  qov_archive* archive = NewHandle();
  if (archive == nullptr) return QOV_ENOMEM;
  // These must be set before HandOut, since ReadArchiveAt picks its source by `readAt`.
  archive->readAt = readAt;
  archive->readContext = context;
  archive->readLength = length;
  return HandOut(out, archive);
}

// The handle is gone afterwards whatever the status, so a failed close must not be tried again.
// Null is accepted and does nothing.
int qov_close(qov_archive* archive) {
  if (archive == nullptr) return QOV_OK;
  // A run's adds are kept as its end keeps them.
  int status = archive->inRun ? qov_add_end(archive) : QOV_OK;
  if (archive->fd >= 0) {
    const int closed = qov_system::Close(archive->fd, archive->lastErrno);
    // The first failure is the one reported: an error of the run is not hidden by that of the
    // close.
    if (status == QOV_OK) status = closed;
  }
  FreeHandle(archive);
  return status;
}

int qov_errno(const qov_archive* archive) {
  return archive == nullptr ? 0 : archive->lastErrno;
}

int qov_failed_side(const qov_archive* archive) {
  return archive == nullptr ? 0 : archive->failedSide;
}

// Null or "CP866" in any case selects the built-in table, which an empty `page` stands for.
int qov_set_codepage(qov_archive* archive, const char* codepage) {
  if (archive == nullptr) return QOV_EINVAL;
  qov_system::CodePage page;
  if (codepage != nullptr && !SameButCase(codepage, "CP866")) {
    // The new page is opened before the old one is closed, so a failure leaves the handle with the
    // code page it had.
    const int status = qov_system::OpenCodePage(codepage, page, archive->lastErrno);
    if (status != QOV_OK) return status;
  }
  qov_system::CloseCodePage(archive->codePage);
  archive->codePage = page;
  return QOV_OK;
}

// A null `progress` turns the reports off and drops the context with it.
int qov_set_progress(qov_archive* archive, qov_progress_fn progress, void* context) {
  if (archive == nullptr) return QOV_EINVAL;
  archive->progress = progress;
  archive->progressContext = progress != nullptr ? context : nullptr;
  return QOV_OK;
}

int qov_reload(qov_archive* archive) {
  if (archive == nullptr) return QOV_EINVAL;
  // Only qov_open with QOV_CREATE leaves a handle without an archive, which is why `path` is set
  // and access for updating is right here.
  if (!archive->exists) {
    // Another process may have made the archive meanwhile.
    int fd = -1;
    const int status = qov_system::OpenFile(archive->path, qov_system::Access::UpdateArchive, fd,
                                            archive->lastErrno);
    if (status == QOV_OK) {
      archive->fd = fd;
      // The handle now stands for another file than before, so what identified the old state no
      // longer holds.
      archive->identified = false;
      archive->exists = true;
    } else if (status != QOV_ENOENT) {
      // A file that is still absent is no failure; any other error leaves the handle as it was.
      return status;
    }
  }
  return LoadDirectory(archive, true);
}

const char* qov_version(void) {
  return QOV_VERSION_TEXT;
}

// The texts are constants that the caller must not free. An unknown status gets a text too, never
// null.
const char* qov_strerror(int status) {
  switch (status) {
    case QOV_OK:
      return "success";
    case QOV_EINVAL:
      return "invalid argument";
    case QOV_ENOMEM:
      return "out of memory";
    case QOV_ESYS:
      return "system call failed";
    case QOV_ENOENT:
      return "no such file or folder";
    case QOV_EACCES:
      return "permission denied";
    case QOV_EEXIST:
      return "file exists";
    case QOV_ENOSPC:
      return "no space left on the device";
    case QOV_EISDIR:
      return "is a folder";
    case QOV_ERDONLY:
      return "archive opened for reading only";
    case QOV_EFULL:
      return "no free slot in the Directory";
    case QOV_ETOOBIG:
      return "member or archive would reach 2 GiB";
    case QOV_ECOUNT:
      return "count of 2^31 or more in the Directory";
    case QOV_ENOTFOUND:
      return "no such member";
    case QOV_ERANGE:
      return "no such entry or slot";
    case QOV_ENAME:
      return "name that cannot be stored";
    case QOV_ECODEPAGE:
      return "unknown code page";
    case QOV_ECANCELED:
      return "cancelled";
    case QOV_ENOTARCHIVE:
      return "not a QOV archive";
    case QOV_ETRUNCATED:
      return "the archive was cut short since its Directory was read";
    default:
      return "unknown status";
  }
}

// Takes the kind of a problem, not a status: the two sets of numbers are separate. As above, the
// result is constant and never null.
const char* qov_problem_text(int kind) {
  switch (kind) {
    case QOV_PROBLEM_NOT_ARCHIVE:
      return "not a QOV archive: slot 0's DataOffset is not 3300";
    case QOV_PROBLEM_DIRECTORY_CUT:
      return "the file ends inside the Directory";
    case QOV_PROBLEM_MEMBER_CUT:
      return "the member runs past the end of the file";
    case QOV_PROBLEM_OVERLAP:
      return "the member shares bytes with another";
    case QOV_PROBLEM_IN_DIRECTORY:
      return "the member starts inside the Directory";
    case QOV_PROBLEM_HIDDEN_SLOT:
      return "a used slot after a free one, which no reader sees";
    case QOV_PROBLEM_UNSAFE_NAME:
      return "the name would leave the folder";
    case QOV_PROBLEM_BAD_NAME:
      return "no DOS file could have the name";
    case QOV_PROBLEM_DUPLICATE:
      return "the same name as an earlier member";
    case QOV_PROBLEM_HUGE_COUNT:
      return "DataOffset or DataSize of 2^31 or more";
    case QOV_PROBLEM_FOLDER_NAME:
      return "the name is that of a folder, not of a file";
    case QOV_PROBLEM_INTERRUPTED_ADD:
      return "an empty member with bytes behind it that no member claims: an add was interrupted";
    default:
      return "unknown problem";
  }
}

}  // extern "C"
