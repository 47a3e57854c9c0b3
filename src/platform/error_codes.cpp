#include "platform/error_codes.h"

#include <cerrno>

ErrorCode ErrorCodeOf(int error, Transfer transfer) {
  switch (error) {
    case ENOENT:
      return FileNotFound;  // the opener turns this into 3 when a directory is missing
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EXDEV:  // a name whose folders lead out of the current folder
      return AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskFull;
    case EROFS:
      return WriteProtected;
    case ENXIO:
    case ENODEV:
      return DriveNotReady;
    case EIO:
      if (transfer == Transfer::Read) return ReadFault;
      if (transfer == Transfer::Write) return WriteFault;
      return GeneralFailure;
    default:
      return GeneralFailure;
  }
}
