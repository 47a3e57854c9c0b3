/*
 * Creates output files so that an unfinished one is removed, either when its object goes or when a
 * signal handler calls RemoveUnfinishedFile. NewFile writes under a temporary name that Commit
 * renames; FileInPlace has the final name from the start. Each is begun, written and then
 * committed, and both note the current file in the same two variables, which hold one file at a
 * time.
 */
#include "services/new_files.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/beneath.h"
#include "host/files.h"
#include "host/process.h"
#include "host/publish.h"

namespace {

// The file being written, for the signal handler: its folder and its name there.
volatile sig_atomic_t UnfinishedFolder = -1;
// A fixed array, because a signal handler may interrupt a std::string in the middle of a change.
char UnfinishedName[256];

void NoteUnfinished(int folder, const std::string& name) {
  if (name.size() >= sizeof UnfinishedName) return;
  std::memcpy(UnfinishedName, name.c_str(), name.size() + 1);
  // Set after the name is copied, since the handler takes a folder of 0 or more to mean that there
  // is a name to unlink.
  UnfinishedFolder = folder;
}

}  // namespace

int OpenRootFolder(const std::string& path, int& folder) {
  // Like mkdir -p: every prefix that is missing is made.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // The result is ignored: a prefix may well exist already, and one that could not be made shows
    // when the last folder is made. "/a/b/c" makes "/a" and "/a/b" here.
    host::MakeFolderAt(AT_FDCWD, path.substr(0, slash).c_str());
  }
  if (const int error = host::MakeFolderAt(AT_FDCWD, path.c_str()); error != 0 && error != EEXIST) {
    return error;
  }
  return host::OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY, folder);
}

int OpenOrMakeFolders(int root, const std::vector<std::string>& parts, int& folder) {
  // Opening "." gives a descriptor of its own, which can be closed without closing `root`.
  if (parts.empty()) return host::OpenAt(root, ".", O_RDONLY | O_DIRECTORY, folder);
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return host::OpenFolderBeneath(root, path.c_str(), {true, ELOOP}, folder);
}

bool NameIsTaken(int folder, const std::string& name) {
  struct stat info;
  return host::MeasureAt(folder, name.c_str(), info) == 0;
}

bool EntryIsFile(int folder, const std::string& name, uint64_t dev, uint64_t ino) {
  struct stat info;
  // An inode number is unique only within its device, so both must match.
  return host::MeasureAt(folder, name.c_str(), info) == 0 && info.st_dev == dev &&
         info.st_ino == ino;
}

Folder::~Folder() {
  Reset(-1);
}

void Folder::Reset(int fd) {
  if (fd_ >= 0) host::Close(fd_);
  fd_ = fd;
}

NewFile::~NewFile() {
  Abandon();
}

int NewFile::Begin(int folder, const std::string& name, unsigned permissions) {
  folder_ = folder;
  name_ = name;
  static unsigned serial = 0;
  char temporary[64];
  const int error = host::CreateFresh(
      folder, O_WRONLY | O_NOFOLLOW,
      [&](unsigned attempt) {
        // The process id keeps concurrent runs apart, and `serial` the files of one run; it grows
        // with each attempt too, so a retry gets another name.
        std::snprintf(temporary, sizeof temporary, ".qov-%d-%u-%lx", host::ProcessId(), serial++,
                      static_cast<unsigned long>(std::time(nullptr)) + attempt);
        return temporary;
      },
      fd_, permissions);
  if (error != 0) return error;
  temporary_ = temporary;
  NoteUnfinished(folder, temporary_);
  return 0;
}

int NewFile::Write(const void* bytes, size_t count) {
  return host::WriteFull(fd_, bytes, count);
}

int NewFile::Commit(bool keepOld) {
  const int closed = host::Close(fd_);
  fd_ = -1;
  if (closed != 0) return closed;
  const int error = keepOld ? host::RenameNoReplace(folder_, temporary_.c_str(), name_.c_str())
                            : host::Rename(folder_, temporary_.c_str(), name_.c_str());
  // temporary_ stays set here, so that Abandon still unlinks the file; once cleared, the
  // destructor leaves the renamed file alone.
  if (error != 0) return error;
  UnfinishedFolder = -1;
  temporary_.clear();
  return 0;
}

void NewFile::Abandon() {
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) host::UnlinkAt(folder_, temporary_.c_str());
  temporary_.clear();
  UnfinishedFolder = -1;
}

FileInPlace::~FileInPlace() {
  Abandon();
}

int FileInPlace::Create(int folder, const std::string& name) {
  folder_ = folder;
  name_ = name;
  if (const int error = host::OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, fd_)) {
    return error;
  }
  // Set only once the exclusive create has succeeded: after EEXIST the name is someone else's, and
  // Abandon must not unlink it.
  made_ = true;
  NoteUnfinished(folder, name);
  return 0;
}

int FileInPlace::Replace() {
  if (const int error = host::UnlinkAt(folder_, name_.c_str())) return error;
  return Create(folder_, name_);
}

int FileInPlace::Write(const void* bytes, size_t count) {
  return host::WriteFull(fd_, bytes, count);
}

int FileInPlace::Commit() {
  const int closed = host::Close(fd_);
  fd_ = -1;
  if (closed != 0) {
    // made_ is still true, so this unlinks the file whose last bytes may not have been stored.
    Abandon();
    return closed;
  }
  made_ = false;
  UnfinishedFolder = -1;
  return 0;
}

void FileInPlace::Abandon() {
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
  if (made_) host::UnlinkAt(folder_, name_.c_str());
  made_ = false;
  UnfinishedFolder = -1;
}

void RemoveUnfinishedFile() {
  // Read once, so that the check and the unlink use the same value.
  const int folder = UnfinishedFolder;
  if (folder >= 0) host::UnlinkAt(folder, UnfinishedName);
}
