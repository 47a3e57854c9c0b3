/*
 * Wraps the host calls behind plain types and settles how a failure comes back: zero or an error
 * number from most calls, and a negated error number where the result itself is a descriptor or a
 * size. It also owns the state of the ending signals. The handler cleans up and ends the process
 * at once, or only notes the signal while Deferring is set. A caller that defers must therefore
 * stop deferring and then call EndIfSignalled, or a noted signal has no effect.
 */
#include "services/sys.h"

#include <dlfcn.h>

#include <cstring>

#include "host/files.h"
#include "host/process.h"

namespace {

bool OutputWasClosed = false;

}  // namespace

void OpenClosedStandardStreams() {
  // One bit for each descriptor number: bit StandardOutput is kept for StandardOutputWasClosed,
  // since once reopened the descriptor no longer shows that it was closed.
  unsigned closed = 0;
  if (host::OpenClosedStandardStreams(&closed) != 0) host::Exit(2);
  OutputWasClosed = (closed & (1u << StandardOutput)) != 0;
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
  if (host::ReadLink("/proc/self/exe", path, sizeof path) != 0) return {};
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return host::MeasurePath(path.c_str(), info) == 0 && S_ISDIR(info.st_mode);
}

bool IsTerminal(int fd) {
  return host::IsTerminal(fd);
}

int WriteAll(int fd, const void* bytes, size_t count) {
  return host::WriteFull(fd, bytes, count);
}

// The object is never closed, because the symbol returned lives in it. When dlopen fails dlsym is
// skipped, so dlerror still tells of the dlopen. `failure` is set only when the result is null.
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

int OpenOrError(const std::string& path, int flags) {
  int fd = -1;
  const int error = host::Open(path.c_str(), flags, fd);
  return error == 0 ? fd : -error;
}

}  // namespace

int OpenForReading(const std::string& path) {
  return OpenOrError(path, O_RDONLY);
}

int DuplicateDescriptor(int fd, int& copy) {
  // The copy gets the lowest free number from 3 up, so it cannot land on a standard stream, and it
  // is closed on exec.
  return host::Control(fd, F_DUPFD_CLOEXEC, 3, copy);
}

int OpenArchiveForReading(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO that has no writer returns instead of waiting for one.
  return OpenOrError(path, O_RDONLY | O_NONBLOCK);
}

int64_t RegularFileSize(int fd) {
  struct stat info;
  if (const int error = host::Measure(fd, info)) return -error;
  if (S_ISDIR(info.st_mode)) return -EISDIR;
  if (!S_ISREG(info.st_mode)) return -EINVAL;
  return info.st_size;
}

void CloseFile(int fd) {
  if (fd >= 0) host::Close(fd);
}

int OpenForWriting(const std::string& path) {
  // O_TRUNC leaves FIFOs and devices as they are.
  return OpenOrError(path, O_WRONLY | O_TRUNC);
}

int KindOfPath(const std::string& path, bool follow, PathKind& kind, uint64_t& dev, uint64_t& ino,
               unsigned& mode) {
  struct stat info;
  const int error =
      follow ? host::MeasurePath(path.c_str(), info) : host::MeasureLink(path.c_str(), info);
  if (error != 0) {
    // Only ENOENT counts as an answer, Missing with result 0; dev, ino and mode are then left as
    // they were.
    if (error != ENOENT) return error;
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
  if (const int error = host::ReadLink(path.c_str(), text, sizeof text)) return error;
  target = text;
  return 0;
}

bool MayWrite(const std::string& path) {
  return host::AccessEffectively(path.c_str(), W_OK) == 0;
}

namespace {

void (*Cleanup)() = nullptr;
volatile sig_atomic_t Deferring = 0;
volatile sig_atomic_t Noted = 0;

void EndBy(int number) {
  if (Cleanup != nullptr) Cleanup();
  host::EndBySignal(number);
}

extern "C" void OnEndingSignal(int number) {
  if (Deferring != 0) {
    // The first signal wins: after SIGINT, a later SIGTERM does not replace it.
    if (Noted == 0) Noted = number;
    return;
  }
  EndBy(number);
}

}  // namespace

void InstallSignalHandling(void (*cleanup)()) {
  // Set before the handlers are, since a signal may arrive as soon as the first one is installed.
  Cleanup = cleanup;
  // Without SA_RESTART, so that a deferred signal interrupts a wait instead of leaving it.
  for (const int number : {SIGINT, SIGTERM, SIGHUP})
    host::HandleUnlessIgnored(number, OnEndingSignal);
  // A file size limit makes the write fail with EFBIG, which is reported, instead of killing us.
  host::Ignore(SIGXFSZ);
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
