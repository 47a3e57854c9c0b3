/*
 * Builds a file out of sight and names it once the caller has filled it. CreateUnnamed resolves
 * the name into Target and opens a file without a name, or one under HiddenPath where that is not
 * supported. GiveBoundName then puts it in place, and RemoveUnnamed clears a hidden name that is
 * still there. Hidden is true while such a name exists, and selects the way the later steps take.
 */
#include "platform/unnamed_file.h"

#include <cstdio>
#include <cstring>

#include "host/process.h"
#include "host/publish.h"

namespace {

HostPath Target;  // the name the file will get, its folders as found on disk
// The 32 extra bytes hold ".deqov-", two numbers of up to ten digits, the dash between them and
// the NUL, 29 at most.
char HiddenPath[sizeof Target.bytes + 32];
bool Hidden = false;

// The folder part of `path` with its last "/", or "." when there is none.
void FolderPrefixOf(const HostPath& path, char* folder) {
  size_t split = path.length;
  while (split > 0 && path.bytes[split - 1] != '/') --split;
  if (split == 0) {
    std::strcpy(folder, ".");
    return;
  }
  // Here split counts the bytes up to and including the last slash: 4 for "a/b/c", which leaves
  // "a/b/".
  std::memcpy(folder, path.bytes, split);
  folder[split] = '\0';
}

const char* LastPartOf(const HostPath& path) {
  const char* slash = std::strrchr(path.bytes, '/');
  return slash != nullptr ? slash + 1 : path.bytes;
}

// Changes of the hidden name happen with SIGINT held back, so that the handler never removes a
// file that is not ours or misses one that is.
struct InterruptsHeld : host::SignalHeld {
  InterruptsHeld() : SignalHeld(SIGINT) {}
};

int CreateHidden(const char* folder, CheckSite site) {
  const char* prefix = std::strcmp(folder, ".") == 0 ? "" : folder;
  int fd = -1;
  int error = 0;
  {
    InterruptsHeld held;
    error = host::CreateFresh(
        AT_FDCWD, O_RDWR,
        [&](unsigned attempt) {
          std::snprintf(HiddenPath, sizeof HiddenPath, "%s.deqov-%d-%u", prefix, host::ProcessId(),
                        attempt);
          return HiddenPath;
        },
        fd);
    if (error == 0) {
      Hidden = true;
      // HiddenPath is static, so the path stays valid for as long as it is registered.
      RemoveOnEarlyEnd(HiddenPath);
    }
  }
  if (error != 0) FailSystemCall(error, Operation::Create, site);
  return fd;
}

}  // namespace

void CreateUnnamed(BlockFile& file, CheckSite site) {
  if (ErrorCode code = ToHostPath(file.name, file.nameLength, false, Target)) FailRun(code, site);
  ResolveCase(Target, false, true);
  char folder[sizeof Target.bytes];
  FolderPrefixOf(Target, folder);
  Hidden = false;
  int fd = -1;
  const int error = host::OpenUnnamed(folder, fd);
  // Only EOPNOTSUPP leads on to the hidden name; any other error ends the run.
  if (error != 0 && error != EOPNOTSUPP) FailSystemCall(error, Operation::Create, site);
  if (error != 0) fd = CreateHidden(folder, site);
  file.handle = fd;
  file.isDisk = true;
  file.position = 0;
  file.length = 0;
  file.device = 0;
  file.inode = 0;
}

bool GiveBoundName(BlockFile& file, CheckSite site) {
  int error = 0;
  if (Hidden) {
    InterruptsHeld held;
    error = host::RenameNoReplace(AT_FDCWD, HiddenPath, Target.bytes);
    if (error == 0) {
      Hidden = false;
      RemoveOnEarlyEnd(nullptr);
    }
  } else {
    error = host::NameUnnamed(file.handle, Target.bytes);
  }
  if (error == 0) {
    NoteCreated(Target);
    return true;
  }
  // Hidden and its registration stay as they were, so RemoveUnnamed can still remove the file.
  if (error == EEXIST) return false;
  FailSystemCall(error, Operation::Create, site);
}

bool NamesUnnamed(const BlockFile& other) {
  HostPath path;
  if (ToHostPath(other.name, other.nameLength, false, path) != 0) return false;
  if (std::strcmp(LastPartOf(path), LastPartOf(Target)) != 0) return false;
  ResolveCase(path);
  char folder[sizeof path.bytes], targetFolder[sizeof path.bytes];
  FolderPrefixOf(path, folder);
  FolderPrefixOf(Target, targetFolder);
  struct stat info, targetInfo;
  // Device and inode match two spellings of one folder, such as "a/" and "./a/"; a folder that
  // cannot be measured counts as a different place.
  return host::MeasurePath(folder, info) == 0 && host::MeasurePath(targetFolder, targetInfo) == 0 &&
         info.st_dev == targetInfo.st_dev && info.st_ino == targetInfo.st_ino;
}

void RemoveUnnamed() {
  InterruptsHeld held;
  if (Hidden) host::Unlink(HiddenPath);
  Hidden = false;
  RemoveOnEarlyEnd(nullptr);
}
