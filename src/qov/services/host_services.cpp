/*
 * Wraps the host layer's calls for descriptors, paths and file facts in functions that mostly
 * return an error number and fill their results through references. EnsureStandardStreams has to
 * run before other files are opened, and it records what StandardOutputWasClosed later tells. The
 * facts gathered by FactsOfPath or FactsOfFile feed MayRead, which can then often answer without a
 * system call.
 */
#include "services/host_services.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "host/files.h"
#include "host/process.h"

namespace {

bool OutputWasClosed = false;

}  // namespace

void EnsureStandardStreams() {
  unsigned closed = 0;
  if (host::OpenClosedStandardStreams(&closed) != 0) host::Exit(2);
  // Bit n of `closed` stands for descriptor n, so standard output is bit 1.
  OutputWasClosed = (closed & (1u << StandardOutput)) != 0;
}

bool StandardOutputWasClosed() {
  return OutputWasClosed;
}

// Call it right after the failure, since any later library call may change errno.
int TakeErrno() {
  return errno;
}

const char* ErrorText(int error) {
  return std::strerror(error);
}

std::string ProgramPath() {
  char path[4096];
  if (host::ReadLink("/proc/self/exe", path, sizeof path) != 0) return {};
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return host::MeasurePath(path.c_str(), info) == 0 && S_ISDIR(info.st_mode);
}

// A symbol whose address is null counts as missing too; the loader may then have no text, and
// `failure` gets the path instead.
void* LoadedSymbol(const std::string& path, const char* name, std::string& failure) {
  void* object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* symbol = object != nullptr ? dlsym(object, name) : nullptr;
  if (symbol == nullptr) {
    const char* text = dlerror();
    failure = text != nullptr ? text : path;
  }
  return symbol;
}

int OpenToRead(const std::string& path, int& fd) {
  return host::Open(path.c_str(), O_RDONLY, fd);
}

int DuplicateDescriptor(int fd, int& copy) {
  // The 3 is the lowest number the copy may get, so it never takes the place of a standard stream.
  return host::Control(fd, F_DUPFD_CLOEXEC, 3, copy);
}

int OpenArchiveToRead(const std::string& path, int& fd) {
  return host::Open(path.c_str(), O_RDONLY | O_NONBLOCK, fd);
}

int RegularFileSize(int fd, int64_t& size) {
  struct stat info;
  if (const int error = host::Measure(fd, info)) return error;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  size = info.st_size;
  return 0;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) host::Close(fd);
}

int OpenToWrite(const std::string& path, int& fd) {
  // O_TRUNC leaves FIFOs and devices as they are.
  return host::Open(path.c_str(), O_WRONLY | O_TRUNC, fd);
}

// Only ENOENT counts as Missing, and then `dev`, `ino` and `mode` are left as they were. Other
// errors, such as EACCES on a folder above, are returned.
int KindOfPath(const std::string& path, bool follow, PathKind& kind, uint64_t& dev, uint64_t& ino,
               unsigned& mode) {
  struct stat info;
  const int error =
      follow ? host::MeasurePath(path.c_str(), info) : host::MeasureLink(path.c_str(), info);
  if (error != 0) {
    if (error != ENOENT) return error;
    kind = PathKind::Missing;
    return 0;
  }
  kind = S_ISREG(info.st_mode)   ? PathKind::Regular
         : S_ISDIR(info.st_mode) ? PathKind::Folder
         : S_ISLNK(info.st_mode) ? PathKind::Link
                                 : PathKind::Stream;
  dev = info.st_dev, ino = info.st_ino;
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
  // becomes 0644.
  mode = info.st_mode & 07777;
  return 0;
}

int LinkTarget(const std::string& path, std::string& target) {
  char text[4096];
  if (const int error = host::ReadLink(path.c_str(), text, sizeof text)) return error;
  target = text;
  return 0;
}

namespace {

// Has no case for links, because both callers measure what a link leads to. A size is kept only
// for regular files, and is 0 for the rest.
void Describe(const struct stat& info, FileFacts& facts) {
  facts.kind = S_ISREG(info.st_mode)   ? PathKind::Regular
               : S_ISDIR(info.st_mode) ? PathKind::Folder
                                       : PathKind::Stream;
  facts.dev = info.st_dev, facts.ino = info.st_ino;
  facts.size = S_ISREG(info.st_mode) ? info.st_size : 0;
  facts.owner = info.st_uid;
  facts.mode = info.st_mode & 07777;
}

}  // namespace

int FactsOfPath(const std::string& path, FileFacts& facts) {
  struct stat info;
  if (const int error = host::MeasurePath(path.c_str(), info)) return error;
  Describe(info, facts);
  return 0;
}

int FactsOfFile(int fd, FileFacts& facts) {
  struct stat info;
  if (const int error = host::Measure(fd, info)) return error;
  Describe(info, facts);
  return 0;
}

// `facts` must come from the same path, as the shortcut goes by them alone. The effective user is
// read once, at the first call, so a later change of user would not be noticed.
bool MayRead(const std::string& path, const FileFacts& facts) {
  // The owner's read bit is all the kernel looks at for its owner, ACL or not, so the run's
  // own files need no access check each. Any other file is asked about.
  static const uid_t user = geteuid();
  if (facts.owner == user && (facts.mode & S_IRUSR) != 0) return true;
  return host::AccessEffectively(path.c_str(), R_OK) == 0;
}

bool MayWrite(const std::string& path) {
  return host::AccessEffectively(path.c_str(), W_OK) == 0;
}

// Two files are the same only when both numbers agree, as inode numbers repeat across devices. On
// failure neither is changed.
bool FileIdentity(int fd, uint64_t& dev, uint64_t& ino) {
  struct stat info;
  if (host::Measure(fd, info) != 0) return false;
  dev = info.st_dev, ino = info.st_ino;
  return true;
}

bool PathIdentity(const std::string& path, uint64_t& dev, uint64_t& ino) {
  struct stat info;
  if (host::MeasurePath(path.c_str(), info) != 0) return false;
  dev = info.st_dev, ino = info.st_ino;
  return true;
}
