/*
 * Maps an errno to its DOS number in a single switch, where the operation matters just for ENOENT
 * and EIO.
 */
#include "platform/error_codes.h"

#include <cerrno>

ErrorCode ErrorCodeOf(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      if (operation == Operation::Reach || operation == Operation::Create) return PathNotFound;
      return FileNotFound;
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
      if (operation == Operation::Read) return ReadFault;
      if (operation == Operation::Write) return WriteFault;
      return GeneralFailure;
    // An errno without a case, such as EINVAL, must still give a nonzero code, since callers like
    // Flush take 0 as success.
    default:
      return GeneralFailure;
  }
}
