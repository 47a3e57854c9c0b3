#include "services/open_archive.h"

#include <cerrno>

#include "module/entry_points.h"
#include "services/beneath.h"
#include "services/i18n.h"
#include "services/library_status.h"
#include "services/messages.h"
#include "services/module_loader.h"
#include "services/sys.h"

OpenArchive::~OpenArchive() {
  qov_close(handle_);
  CloseFile(fd_);
}

std::string OpenArchive::Failure(int status) const {
  return StatusText(status, handle_ != nullptr ? qov_errno(handle_) : 0);
}

bool OpenArchive::IsFile(int fd) const {
  uint64_t dev = 0, ino = 0;
  return FileIdentity(fd, dev, ino) && IsFile(dev, ino);
}

bool OpenArchive::IsFile(uint64_t dev, uint64_t ino) const {
  return identified_ && dev == dev_ && ino == ino_;
}

bool OpenArchive::IsFileNamed(int folder, const std::string& name) const {
  return identified_ && EntryIsFile(folder, name, dev_, ino_);
}

namespace {

// "qov: PATH: not a QOV archive", with what the file looks like when the module can tell.
void RefuseOtherFile(const std::string& path) {
  const auto describe =
      reinterpret_cast<decltype(&qov_describe)>(OptionalModuleEntry("qov_describe"));
  char kind[256];
  if (describe != nullptr && describe(path.c_str(), kind, sizeof kind) == 1) {
    Error(path, _("not a QOV archive: it looks like %s"), kind);
  } else {
    Error(path, _("not a QOV archive"));
  }
}

}  // namespace

bool OpenArchive::Open(const std::string& path, const char* codepage, unsigned flags,
                       bool anyFile) {
  path_ = path;
  int status;
  if (flags == QOV_READ) {
    // Opened here, so that the archive's own file is known and never overwritten by a member.
    fd_ = OpenArchiveForReading(path);
    if (fd_ < 0) {
      Error(path, _("cannot open: %s"), ErrorText(-fd_));
      return false;
    }
    if (RegularFileSize(fd_) == -EISDIR) {
      Error(path, _("cannot open: %s"), ErrorText(EISDIR));
      return false;
    }
    identified_ = FileIdentity(fd_, dev_, ino_);
    status = qov_open_fd(&handle_, fd_, flags);
  } else {
    status = qov_open(&handle_, path.c_str(), flags);
    identified_ = PathIdentity(path, dev_, ino_);
  }
  if (status < 0) {
    Error(path, _("cannot open: %s"), StatusText(status, TakeErrno()).c_str());
    return false;
  }
  if (!anyFile && qov_identify(handle_) == QOV_ENOTARCHIVE) {
    RefuseOtherFile(path);
    return false;
  }
  if (codepage != nullptr) {
    status = qov_set_codepage(handle_, codepage);
    if (status < 0) {
      if (status == QOV_ECODEPAGE) {
        UsageError(_("unknown code page '%s' (see 'iconv --list')"), codepage);
      }
      Error(path, "%s", Failure(status).c_str());
      return false;
    }
  }
  return LoadEntries();
}

bool OpenArchive::OpenForReading(const std::string& path, const char* codepage, bool anyFile) {
  return Open(path, codepage, QOV_READ, anyFile);
}

bool OpenArchive::OpenForUpdate(const std::string& path, const char* codepage, bool anyFile) {
  return Open(path, codepage, QOV_UPDATE | QOV_CREATE, anyFile);
}

bool OpenArchive::LoadEntries() {
  entries_.clear();
  unsigned count = 0;
  int status = qov_entry_count(handle_, &count);
  if (status < 0) {
    Error(path_, "%s", Failure(status).c_str());
    return false;
  }
  entries_.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    status = qov_get_entry(handle_, i, &entries_[i]);
    if (status < 0) {
      Error(path_, "%s", Failure(status).c_str());
      return false;
    }
  }
  return true;
}
