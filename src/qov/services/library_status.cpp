/*
 * Chooses the text a person sees for a failure: the system's own where the status matches an
 * errno, a translated message for the archive's own conditions, and the library's text for any
 * other status.
 */
#include "services/library_status.h"

#include <cerrno>

#include "services/host_services.h"
#include "services/i18n.h"

std::string FailureText(const Failure& failure) {
  // Where the library's status is a system error by another name, the system's own text says it
  // in the user's language.
  const int systemError = failure.error;
  // Some statuses can carry a more exact errno, which then wins: QOV_EACCES with EROFS gives the
  // text for EROFS, and with 0 the one for EACCES. The text is copied into the returned string, so
  // a later strerror call cannot change it.
  switch (failure.status) {
    case QOV_ESYS:
      return systemError != 0 ? ErrorText(systemError) : _("system error");
    case QOV_ENOMEM:
      return ErrorText(ENOMEM);
    case QOV_ENOENT:
      return ErrorText(ENOENT);
    case QOV_EACCES:
      return systemError != 0 ? ErrorText(systemError) : ErrorText(EACCES);
    case QOV_EEXIST:
      return ErrorText(EEXIST);
    case QOV_ENOSPC:
      return systemError != 0 ? ErrorText(systemError) : ErrorText(ENOSPC);
    case QOV_EISDIR:
      return ErrorText(EISDIR);
    case QOV_ERDONLY:
      return _("the archive is open for reading only");
    case QOV_EFULL:
      return _("the archive is full (150 members)");
    case QOV_ETOOBIG:
      return _("the archive would reach 2 GiB");
    case QOV_ECOUNT:
      return _("damaged: a count in the directory is 2 GiB or more");
    case QOV_ENOTFOUND:
      return _("no such member");
    case QOV_ERANGE:
      return _("no such slot");
    case QOV_ENAME:
      return _("a name that cannot be stored");
    case QOV_ECODEPAGE:
      return _("unknown code page");
    case QOV_ETRUNCATED:
      return _("the archive was cut short while being read");
    case QOV_ENOTARCHIVE:
      return _("not a QOV archive");
    default:
      return qov_strerror(failure.status);
  }
}
