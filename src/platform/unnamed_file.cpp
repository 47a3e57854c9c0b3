#include "platform/unnamed_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/system_calls.h"

namespace {

HostPath Target;  // the name the file will get, its folders as found on disk
char HiddenPath[sizeof Target.bytes + 32];
bool Hidden = false;

// The folder part of `path` with its last "/", or "." when there is none.
void FolderOf(const HostPath& path, char* folder) {
  size_t split = path.length;
  while (split > 0 && path.bytes[split - 1] != '/') --split;
  if (split == 0) {
    std::strcpy(folder, ".");
    return;
  }
  std::memcpy(folder, path.bytes, split);
  folder[split] = '\0';
}

const char* LastPartOf(const HostPath& path) {
  const char* slash = std::strrchr(path.bytes, '/');
  return slash != nullptr ? slash + 1 : path.bytes;
}

[[noreturn]] void FailCreating(int error, CheckSite site) {
  FailRun(ErrorCodeOf(error, Operation::Create), site);
}

// Changes of the hidden name happen with SIGINT held back, so that the handler never removes a
// file that is not ours or misses one that is.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    SysSignalMask(SIG_BLOCK, &interrupt, &previous_);
  }
  ~InterruptsHeld() { SysSignalMask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

int CreateHidden(const char* folder, CheckSite site) {
  const char* prefix = std::strcmp(folder, ".") == 0 ? "" : folder;
  int fd = -1;
  int error = 0;
  {
    InterruptsHeld held;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::snprintf(HiddenPath, sizeof HiddenPath, "%s.deqov-%d-%u", prefix,
                    static_cast<int>(SysProcessId()), attempt);
      fd = SysOpen(HiddenPath, O_RDWR | O_CREAT | O_EXCL);
      if (fd >= 0 || errno != EEXIST) break;
    }
    error = errno;
    if (fd >= 0) {
      Hidden = true;
      RemoveOnEarlyEnd(HiddenPath);
    }
  }
  if (fd < 0) FailCreating(error, site);
  return fd;
}

// O_TMPFILE is refused by file systems and kernels that have no unnamed files.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

void CreateUnnamed(BlockFile& file, CheckSite site) {
  if (ErrorCode code = ToHostPath(file.name, file.nameLength, false, Target)) FailRun(code, site);
  ResolveCase(Target, false, true);
  char folder[sizeof Target.bytes];
  FolderOf(Target, folder);
  Hidden = false;
  int fd = -1;
  // An unnamed file is named through /proc, so it is of use only where /proc is there.
  if (SysAccess("/proc/self/fd", X_OK) == 0) {
    fd = SysOpen(folder, O_TMPFILE | O_RDWR);
    if (fd < 0 && !NoUnnamedFiles(errno)) FailCreating(errno, site);
  }
  if (fd < 0) fd = CreateHidden(folder, site);
  file.handle = fd;
  file.isDisk = true;
  file.position = 0;
  file.length = 0;
  file.device = 0;
  file.inode = 0;
}

bool GiveBoundName(BlockFile& file, CheckSite site) {
  int result = 0;
  int error = 0;
  if (Hidden) {
    InterruptsHeld held;
    result = SysRenameNoReplace(HiddenPath, Target.bytes);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // No RENAME_NOREPLACE here: a second name, which is refused just as well when taken.
      result = SysLinkFollowing(HiddenPath, Target.bytes);
      if (result == 0) SysUnlink(HiddenPath);
    }
    error = errno;
    if (result == 0) {
      Hidden = false;
      RemoveOnEarlyEnd(nullptr);
    }
  } else {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.handle);
    result = SysLinkFollowing(self, Target.bytes);
    error = errno;
  }
  if (result == 0) {
    NoteCreated(Target);
    return true;
  }
  if (error == EEXIST) return false;
  FailCreating(error, site);
}

bool NamesUnnamed(const BlockFile& other) {
  HostPath path;
  if (ToHostPath(other.name, other.nameLength, false, path) != 0) return false;
  if (std::strcmp(LastPartOf(path), LastPartOf(Target)) != 0) return false;
  ResolveCase(path);
  char folder[sizeof path.bytes], targetFolder[sizeof path.bytes];
  FolderOf(path, folder);
  FolderOf(Target, targetFolder);
  struct stat info, targetInfo;
  return SysStat(folder, &info) == 0 && SysStat(targetFolder, &targetInfo) == 0 &&
         info.st_dev == targetInfo.st_dev && info.st_ino == targetInfo.st_ino;
}

void RemoveUnnamed() {
  InterruptsHeld held;
  if (Hidden) SysUnlink(HiddenPath);
  Hidden = false;
  RemoveOnEarlyEnd(nullptr);
}
