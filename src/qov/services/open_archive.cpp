#include "services/open_archive.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "format/member_span.h"
#include "host/files.h"
#include "module/entry_points.h"
#include "services/archive_stream.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/library_status.h"
#include "services/messages.h"
#include "services/module_loader.h"
#include "services/new_files.h"

OpenArchive::~OpenArchive() {
  qov_close(handle_);
  CloseIfOpen(fd_);
}

Failure OpenArchive::FailureOf(int status) const {
  return {status, handle_ != nullptr ? qov_errno(handle_) : 0};
}

std::string OpenArchive::FailureText(int status) const {
  return ::FailureText(FailureOf(status));
}

unsigned OpenArchive::NameFlaws(const qov_entry& entry) const {
  char stored[QOV_NAME_SIZE + 1] = {};
  std::memcpy(stored, entry.stored_name, entry.name_length);
  unsigned flags = 0, flaws = 0;
  return qov_name_flags(handle_, stored, QOV_NAME_RAW, &flags, &flaws) == QOV_OK ? flaws : 0;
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

// "not a QOV archive", with what the file at `path` looks like when the module can tell.
std::string OtherFileText(const std::string& path) {
  const auto describe =
      reinterpret_cast<decltype(&qov_describe)>(OptionalModuleEntry("qov_describe"));
  char kind[256];
  if (describe != nullptr && describe(path.c_str(), kind, sizeof kind) == 1) {
    return Formatted(_("not a QOV archive: it looks like %s"), kind);
  }
  return _("not a QOV archive");
}

}  // namespace

bool OpenArchive::Open(const std::string& path, const char* codepage, unsigned flags,
                       bool anyFile) {
  path_ = path;
  int status;
  if (flags == QOV_READ) {
    if (!OpenForReadingAtOffsets(path)) return false;
    status = qov_open_fd(&handle_, fd_, flags);
  } else {
    // An add appends, cuts back and locks: a device would take it, and keep nothing.
    FileFacts facts;
    const int error = FactsOfPath(path, facts);
    if (error != 0 && error != ENOENT) {
      return Refuse("cannot-open", Formatted(_("cannot open: %s"), ErrorText(error)));
    }
    if (error == 0 && facts.kind == PathKind::Stream) {
      return Refuse("cannot-open", Formatted(_("cannot open: %s"), _("not a regular file")));
    }
    status = qov_open(&handle_, path.c_str(), flags);
  }
  // A failed open leaves its errno, which the next call may change.
  const Failure failure{status, status < 0 ? TakeErrno() : 0};
  if (flags != QOV_READ) identified_ = PathIdentity(path, dev_, ino_);
  if (failure) {
    // A FIFO or device read at offsets, which only list, test and extract read as a stream.
    const std::string why =
        failure.error == ESPIPE ? _("not a regular file") : ::FailureText(failure);
    return Refuse("cannot-open", Formatted(_("cannot open: %s"), why.c_str()));
  }
  if (!anyFile && qov_identify(handle_) == QOV_ENOTARCHIVE) {
    return Refuse("not-archive",
                  OtherFileText(copied_ ? "/proc/self/fd/" + std::to_string(fd_) : path));
  }
  if (codepage != nullptr && strcasecmp(codepage, GuessedCodePage) == 0) {
    qov_codepage_guess guess;
    status = qov_guess_codepage(handle_, &guess);
    codepage = status == QOV_OK ? guess.codepage : nullptr;
    confidence_ = status == QOV_OK ? guess.confidence : 0;
    guessed_ = true;
  }
  if (codepage != nullptr) {
    codepage_ = codepage;
    status = qov_set_codepage(handle_, codepage);
    if (status < 0) {
      // A usage error; the subcommand ends the run, as after any failed open.
      if (status == QOV_ECODEPAGE) {
        failureCode_ = "unknown-codepage";
        failureText_ = Formatted(_("unknown code page '%s' (see 'iconv --list')"), codepage);
        PlainError("%s", failureText_.c_str());
        return false;
      }
      return Refuse("cannot-read", FailureText(status));
    }
  }
  return LoadEntries();
}

bool OpenArchive::Refuse(const char* code, const std::string& text) {
  failureCode_ = code;
  failureText_ = text;
  Error(path_, "%s", text.c_str());
  return false;
}

void OpenArchive::FailReading(const std::string& text) {
  Refuse("cannot-read", text);
}

bool OpenArchive::OpenForReadingAtOffsets(const std::string& path) {
  const bool standardInput = streams_ && path == "-";
  // Where "-" would be standard input, a command that reads at offsets says so, not ENOENT.
  if (!streams_ && path == "-") {
    return Refuse("cannot-open", _("the archive must be a file, not standard input ('./-' names "
                                   "a file '-')"));
  }
  int error = 0;
  if (standardInput) {
    error = DuplicateDescriptor(StandardInput, fd_);
  } else {
    // Opened here, so that the archive's own file is known and never overwritten by a member.
    error = OpenArchiveToRead(path, fd_);
  }
  // Measured once: a regular file, what an archive mostly is, needs no other look.
  FileFacts facts;
  copied_ = false;
  const bool measured = error == 0 && FactsOfFile(fd_, facts) == 0;
  // Whatever its name (-, /dev/stdin, /dev/tty), a terminal would be read until the user types
  // an end of file.
  const bool mayBeTerminal = !measured || facts.kind == PathKind::Stream;
  if (error == 0 && mayBeTerminal && host::IsTerminal(fd_)) {
    return Refuse("terminal", _("refusing to read an archive from a terminal"));
  }
  if (measured && facts.kind == PathKind::Folder) error = EISDIR;
  // Read at offsets, a device such as /dev/zero would pass for an archive of zero bytes.
  if (error == 0 && !streams_ && measured && facts.kind == PathKind::Stream) {
    return Refuse("cannot-open", Formatted(_("cannot open: %s"), _("not a regular file")));
  }
  if (error == 0 && streams_ && !(measured && facts.kind == PathKind::Regular)) {
    error = MakeArchiveReadable(fd_, standardInput, ReachLimit, copied_);
  }
  if (error == StreamPastLimit) {
    return Refuse("too-large", _("the input is larger than any QOV archive"));
  }
  if (error == StreamWithoutWriter) {
    return Refuse("cannot-open", _("cannot open: the FIFO has no writer"));
  }
  if (error == EmptyDevice) {
    return Refuse("not-archive", _("not a QOV archive: the device gives no bytes"));
  }
  if (error != 0) return Refuse("cannot-open", Formatted(_("cannot open: %s"), ErrorText(error)));
  // A copy is no file of the user's, which a member could overwrite.
  identified_ = !copied_ && measured;
  dev_ = facts.dev, ino_ = facts.ino;
  return true;
}

bool OpenArchive::OpenForReading(const std::string& path, const char* codepage, bool anyFile) {
  return Open(path, codepage, QOV_READ, anyFile);
}

bool OpenArchive::OpenForUpdate(const std::string& path, const char* codepage, bool anyFile) {
  return Open(path, codepage, QOV_UPDATE | QOV_CREATE, anyFile);
}

bool OpenArchive::LoadEntries() {
  entries_.clear();
  memberCount_ = 0;
  unsigned count = 0;
  int status = qov_entry_count(handle_, &count);
  if (status < 0) return Refuse("cannot-read", FailureText(status));
  memberCount_ = count;
  if (countOnly_) return true;
  entries_.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    status = qov_get_entry(handle_, i, &entries_[i]);
    if (status < 0) return Refuse("cannot-read", FailureText(status));
  }
  return true;
}
