/*
 * Opens or creates folders below a root without letting a path lead out of it, and writes files
 * there so that a finished name appears only once its content is whole. A caller first gets a
 * folder descriptor from the root and folder functions, then takes a NewFile through Begin, Write
 * and Commit. Until Commit succeeds the bytes sit under a temporary name, which Abandon, the
 * destructor or the signal handler's RemoveUnfinishedFile removes. The handler learns that name
 * from two globals, which hold one unfinished file at a time.
 */
#include "services/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "services/sys.h"

namespace {

// The file being written, for the signal handler: its folder and temporary name.
volatile sig_atomic_t UnfinishedFolder = -1;
char UnfinishedName[64];

int RetryOpenAt(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do fd = openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// openat2 with RESOLVE_BENEATH; ENOSYS where the kernel (or a filter in front of it) lacks it.
int OpenBeneath(int root, const char* path) {
  open_how how = {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // Links that stay beneath the root are still followed here; one that leads out fails with EXDEV.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do fd = syscall(SYS_openat2, root, path, &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// Cleared at the first ENOSYS or EPERM, after which every part is opened by the stricter fallback.
bool KernelHasOpenat2 = true;

// Opens one folder of the walk. openat2 resolves the whole `prefix` from `root`, while the
// fallback opens only `part` in the already open `parent` and refuses any link.
int OpenPart(int root, int parent, const std::string& prefix, const std::string& part) {
  if (KernelHasOpenat2) {
    const int fd = OpenBeneath(root, prefix.c_str());
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
    KernelHasOpenat2 = false;
  }
  const int fd = RetryOpenAt(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0 && errno == ENOTDIR) {
    // O_DIRECTORY speaks first; a link is told apart from a file here.
    struct stat info;
    if (fstatat(parent, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      errno = ELOOP;
    } else {
      errno = ENOTDIR;
    }
  }
  return fd;
}

}  // namespace

// For "a/b/c" the loop makes "a" and "a/b", and the last mkdir "a/b/c". The search starts at 1, so
// the slash of an absolute path yields no empty prefix. Failures in the loop are passed over,
// since a prefix that is really missing makes the last mkdir fail.
int OpenRootFolder(const std::string& path, int& folder) {
  // Like mkdir -p: every prefix that is missing is made.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return TakeErrno();
  folder = RetryOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
  return folder >= 0 ? 0 : TakeErrno();
}

// Walks down one part at a time, holding one descriptor besides `root`, which stays the caller's
// and is never closed. With no parts the root is reopened as ".", so the caller gets a descriptor
// of its own either way.
int OpenFolderBeneath(int root, const std::vector<std::string>& parts, int& folder) {
  int parent = root;
  std::string prefix;
  for (const std::string& part : parts) {
    prefix += (prefix.empty() ? "" : "/") + part;
    int fd = OpenPart(root, parent, prefix, part);
    if (fd < 0 && errno == ENOENT) {
      // Made in the folder already resolved, so the new one is beneath the root too.
      if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST) {
        // The errno is taken before close, which could overwrite it.
        const int error = TakeErrno();
        if (parent != root) close(parent);
        return error;
      }
      fd = OpenPart(root, parent, prefix, part);
    }
    const int error = fd < 0 ? TakeErrno() : 0;
    if (parent != root) close(parent);
    if (fd < 0) return error;
    parent = fd;
  }
  folder = parent == root ? RetryOpenAt(root, ".", O_RDONLY | O_DIRECTORY) : parent;
  return folder >= 0 ? 0 : TakeErrno();
}

bool EntryExists(int folder, const std::string& name) {
  struct stat info;
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool EntryIsFile(int folder, const std::string& name, uint64_t dev, uint64_t ino) {
  struct stat info;
  return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == dev &&
         info.st_ino == ino;
}

Folder::~Folder() {
  Reset(-1);
}

void Folder::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

NewFile::~NewFile() {
  Abandon();
}

// `folder` is borrowed and must stay open until Commit or Abandon. A temporary name already in use
// (EEXIST) leads to another try with a new serial, up to 100; any other error ends at once.
int NewFile::Begin(int folder, const std::string& name, unsigned permissions) {
  folder_ = folder;
  name_ = name;
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char temporary[sizeof UnfinishedName];
    std::snprintf(temporary, sizeof temporary, ".qov-%ld-%u-%lx", static_cast<long>(getpid()),
                  serial++, static_cast<unsigned long>(std::time(nullptr)) + attempt);
    fd_ = RetryOpenAt(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, permissions);
    if (fd_ >= 0) {
      temporary_ = temporary;
      // The name is filled in before the folder is set, because the handler takes a folder of 0 or
      // more to mean that the name is ready.
      std::memcpy(UnfinishedName, temporary, sizeof temporary);
      UnfinishedFolder = folder;
      return 0;
    }
    if (errno != EEXIST) return TakeErrno();
  }
  return EEXIST;
}

int NewFile::Write(const void* bytes, size_t count) {
  return WriteAll(fd_, bytes, count);
}

int NewFile::Commit(bool keepOld) {
  // Closing comes before renaming, so that a write error reported only by close keeps the final
  // name untouched. The temporary name is kept on failure, for Abandon to remove.
  if (close(fd_) != 0) {
    fd_ = -1;
    return TakeErrno();
  }
  fd_ = -1;
  int result;
  if (keepOld) {
    result = renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without RENAME_NOREPLACE: a hard link is made only where no name is.
      result = linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0);
      if (result == 0) unlinkat(folder_, temporary_.c_str(), 0);
    }
  } else {
    result = renameat(folder_, temporary_.c_str(), folder_, name_.c_str());
  }
  if (result != 0) return TakeErrno();
  UnfinishedFolder = -1;
  temporary_.clear();
  return 0;
}

// Can be called repeatedly, and after a successful Commit finds no descriptor or name left to act
// on.
void NewFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  UnfinishedFolder = -1;
}

void RemoveUnfinishedFile() {
  const int folder = UnfinishedFolder;
  if (folder >= 0) unlinkat(folder, UnfinishedName, 0);
}
