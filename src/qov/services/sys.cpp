#include "services/sys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool OutputWasClosed = false;

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) OutputWasClosed = true;
    // The lowest free descriptor is the one that is closed.
    int opened;
    do opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    while (opened < 0 && errno == EINTR);
    if (opened != fd) _exit(2);
  }
}

bool StandardOutputWasClosed() {
  return OutputWasClosed;
}

int TakeErrno() {
  return errno;
}

const char* ErrorText(int error) {
  return std::strerror(error);
}

std::string ProgramPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<size_t>(length));
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

int WriteAll(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = write(fd, next, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return TakeErrno();
    }
    next += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

void* LoadedSymbol(const std::string& path, const char* name, std::string& failure) {
  void* object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* symbol = object != nullptr ? dlsym(object, name) : nullptr;
  if (symbol == nullptr) {
    const char* text = dlerror();
    failure = text != nullptr ? text : path;
  }
  return symbol;
}

namespace {

int RetryOpen(const std::string& path, int flags) {
  int fd;
  do fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  return fd >= 0 ? fd : -TakeErrno();
}

}  // namespace

int OpenForReading(const std::string& path) {
  return RetryOpen(path, O_RDONLY);
}

int OpenArchiveForReading(const std::string& path) {
  return RetryOpen(path, O_RDONLY | O_NONBLOCK);
}

int64_t RegularFileSize(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return -TakeErrno();
  if (S_ISDIR(info.st_mode)) return -EISDIR;
  if (!S_ISREG(info.st_mode)) return -EINVAL;
  return info.st_size;
}

void CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

int OpenForWriting(const std::string& path) {
  // O_TRUNC leaves FIFOs and devices as they are.
  return RetryOpen(path, O_WRONLY | O_TRUNC);
}

int KindOfPath(const std::string& path, bool follow, PathKind& kind, uint64_t& dev, uint64_t& ino,
               unsigned& mode) {
  struct stat info;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
    if (errno != ENOENT) return TakeErrno();
    kind = PathKind::Missing;
    return 0;
  }
  kind = S_ISREG(info.st_mode)   ? PathKind::Regular
         : S_ISDIR(info.st_mode) ? PathKind::Folder
         : S_ISLNK(info.st_mode) ? PathKind::Link
                                 : PathKind::Stream;
  dev = info.st_dev, ino = info.st_ino;
  mode = info.st_mode & 07777;
  return 0;
}

int LinkTarget(const std::string& path, std::string& target) {
  char text[4096];
  const ssize_t length = readlink(path.c_str(), text, sizeof text);
  if (length < 0) return TakeErrno();
  if (static_cast<size_t>(length) >= sizeof text) return ENAMETOOLONG;
  target.assign(text, static_cast<size_t>(length));
  return 0;
}

bool MayWrite(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

namespace {

void (*Cleanup)() = nullptr;
volatile sig_atomic_t Deferring = 0;
volatile sig_atomic_t Noted = 0;

void EndBy(int number) {
  if (Cleanup != nullptr) Cleanup();
  signal(number, SIG_DFL);
  raise(number);
}

extern "C" void OnEndingSignal(int number) {
  if (Deferring != 0) {
    if (Noted == 0) Noted = number;
    return;
  }
  EndBy(number);
}

}  // namespace

void InstallSignalHandling(void (*cleanup)()) {
  Cleanup = cleanup;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current = {};
    sigaction(number, nullptr, &current);
    // A signal ignored by whoever started the run (nohup, a background job) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    // Without SA_RESTART, so that a deferred signal interrupts a wait instead of leaving it.
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
  // A file size limit makes the write fail with EFBIG, which is reported, instead of killing us.
  signal(SIGXFSZ, SIG_IGN);
}

void DeferEndingSignals(bool defer) {
  Deferring = defer ? 1 : 0;
}

int EndingSignal() {
  return Noted;
}

void EndIfSignalled() {
  if (Noted != 0) EndBy(Noted);
}

bool FileIdentity(int fd, uint64_t& dev, uint64_t& ino) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  dev = info.st_dev, ino = info.st_ino;
  return true;
}

bool PathIdentity(const std::string& path, uint64_t& dev, uint64_t& ino) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  dev = info.st_dev, ino = info.st_ino;
  return true;
}
