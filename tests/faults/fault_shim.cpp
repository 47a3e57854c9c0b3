// Loaded with LD_PRELOAD into the program under test: makes a chosen call into the C library
// fail, move fewer bytes, or stall. Nothing of the program is linked in.
//
// DEQOV_FAULT_CALL   open (openat too), openat2, read, write, lseek, ftruncate, fstat, close,
//                    tmpfile (an open or openat with O_TMPFILE, which "open" does not count),
//                    link (linkat and link), rename (renameat2) or flock
// DEQOV_FAULT_AT     the 1-based number of the call that is hit
// DEQOV_FAULT_TIMES  how many calls from there on are hit (default 1; 0 means all of them)
// DEQOV_FAULT_ERRNO  the errno the hit call fails with
// DEQOV_FAULT_SHORT  "half" or "zero": a hit write moves that part of its bytes and succeeds
// DEQOV_FAULT_PATH   open, openat2, tmpfile, link and rename: count just the calls whose path
//                    (the new name for link and rename) holds this text
// DEQOV_FAULT_STALL  a file created at the hit call, which then sleeps until a signal ends it
// DEQOV_FAULT_RESUME with STALL: a file whose appearance ends the stall; the call then goes on
// DEQOV_FAULT_LOG    a file that gets one line per counted call of the chosen kind
//
// A second fault may be planned beside the first under the same names with DEQOV_FAULT2_.
// DEQOV_FAULT_NO_TMPFILE=1 besides makes every open with O_TMPFILE fail with EOPNOTSUPP, as on a
// file system without unnamed files.
//
// read, write, lseek, ftruncate, fstat, close and flock count only calls on descriptors above 2, so
// that the standard streams (the FailureReport on 1) pass untouched.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Call {
  None,
  Open,
  Openat2,
  Read,
  Write,
  Lseek,
  Ftruncate,
  Fstat,
  Close,
  Tmpfile,
  Link,
  Rename,
  Flock
};
enum class Short { None, Half, Zero };

struct Plan {
  Call call = Call::None;
  long at = 0;
  long times = 1;
  int error = 0;
  Short shortWrite = Short::None;
  const char* path = nullptr;
  const char* stall = nullptr;
  const char* resume = nullptr;
  const char* log = nullptr;
  long seen = 0;
};

constexpr int PlanCount = 2;
Plan plans[PlanCount];
bool loaded = false;
bool noTmpfile = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);

const char* Setting(int plan, const char* name) {
  char key[64];
  std::snprintf(key, sizeof key, "DEQOV_FAULT%s_%s", plan == 0 ? "" : "2", name);
  const char* value = std::getenv(key);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

long NumberSetting(int plan, const char* name, long fallback) {
  const char* value = Setting(plan, name);
  return value != nullptr ? std::strtol(value, nullptr, 10) : fallback;
}

void Load() {
  if (loaded) return;
  loaded = true;
  static const struct {
    const char* name;
    Call call;
  } Names[] = {{"open", Call::Open},   {"openat2", Call::Openat2}, {"read", Call::Read},
               {"write", Call::Write}, {"lseek", Call::Lseek},     {"ftruncate", Call::Ftruncate},
               {"fstat", Call::Fstat}, {"close", Call::Close},     {"tmpfile", Call::Tmpfile},
               {"link", Call::Link},   {"rename", Call::Rename},   {"flock", Call::Flock}};
  for (int i = 0; i < PlanCount; ++i) {
    Plan& plan = plans[i];
    if (const char* call = Setting(i, "CALL")) {
      for (const auto& entry : Names) {
        if (std::strcmp(call, entry.name) == 0) plan.call = entry.call;
      }
    }
    plan.at = NumberSetting(i, "AT", 0);
    plan.times = NumberSetting(i, "TIMES", 1);
    plan.error = static_cast<int>(NumberSetting(i, "ERRNO", 0));
    if (const char* part = Setting(i, "SHORT")) {
      if (std::strcmp(part, "half") == 0) plan.shortWrite = Short::Half;
      if (std::strcmp(part, "zero") == 0) plan.shortWrite = Short::Zero;
    }
    plan.path = Setting(i, "PATH");
    plan.stall = Setting(i, "STALL");
    plan.resume = Setting(i, "RESUME");
    plan.log = Setting(i, "LOG");
  }
  noTmpfile = NumberSetting(0, "NO_TMPFILE", 0) != 0;
}

void Log(const Plan& plan, const char* text) {
  if (plan.log == nullptr) return;
  const int saved = errno;
  static auto realOpen = Next<OpenFunction>("open");
  static auto realWrite = Next<WriteFunction>("write");
  static auto realClose = Next<CloseFunction>("close");
  const int fd = realOpen(plan.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%ld %s\n", plan.seen, text);
    if (length > 0) realWrite(fd, line, static_cast<size_t>(length));
    realClose(fd);
  }
  errno = saved;
}

// Counts a call of kind `call` in every plan for it; gives the plan that hits it, if any.
const Plan* Hit(Call call, int fd, const char* path, const char* text) {
  Load();
  const Plan* hit = nullptr;
  for (Plan& plan : plans) {
    if (plan.call != call) continue;
    if (path != nullptr) {
      if (plan.path != nullptr && std::strstr(path, plan.path) == nullptr) continue;
    } else if (fd <= STDERR_FILENO) {
      continue;
    }
    ++plan.seen;
    Log(plan, text);
    if (plan.at <= 0 || plan.seen < plan.at) continue;
    if (plan.times == 0 || plan.seen < plan.at + plan.times) hit = &plan;
  }
  return hit;
}

// Announces the stall through its marker file, then sleeps until a signal ends the process or
// the resume file appears (a minute at most).
void Stall(const Plan& plan) {
  static auto realOpen = Next<OpenFunction>("open");
  static auto realClose = Next<CloseFunction>("close");
  const int fd = realOpen(plan.stall, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) realClose(fd);
  for (int i = 0; i < 6000; ++i) {
    if (plan.resume != nullptr && access(plan.resume, F_OK) == 0) return;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// What a hit call does unless it is a short write: stall and go on, or fail.
bool Fails(const Plan* plan) {
  if (plan == nullptr) return false;
  if (plan->stall != nullptr) {
    Stall(*plan);
    return false;
  }
  errno = plan->error;
  return true;
}

// Counts an open of either kind; true when it is to fail, with errno set.
bool OpenFails(const char* path, int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (Fails(Hit(Call::Tmpfile, -1, path, path))) return true;
    if (noTmpfile) {
      errno = EOPNOTSUPP;
      return true;
    }
    return false;
  }
  return Fails(Hit(Call::Open, -1, path, path));
}

int OpenWith(const char* name, const char* path, int flags, mode_t mode) {
  static OpenFunction realOpen = Next<OpenFunction>("open");
  static OpenFunction realOpen64 = Next<OpenFunction>("open64");
  if (OpenFails(path, flags)) return -1;
  return (std::strcmp(name, "open") == 0 ? realOpen : realOpen64)(path, flags, mode);
}

int OpenAtWith(const char* name, int folder, const char* path, int flags, mode_t mode) {
  static OpenAtFunction realOpenAt = Next<OpenAtFunction>("openat");
  static OpenAtFunction realOpenAt64 = Next<OpenAtFunction>("openat64");
  if (OpenFails(path, flags)) return -1;
  return (std::strcmp(name, "openat") == 0 ? realOpenAt : realOpenAt64)(folder, path, flags, mode);
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenWith("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAtWith("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAtWith("openat64", folder, path, flags, mode);
}

// The C library has no openat2 of its own: the program makes the call through syscall(2), which
// takes at most six arguments of a register's width.
long syscall(long number, ...) {
  static auto real = Next<long (*)(long, ...)>("syscall");
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& value : a) value = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) {
    const char* path = reinterpret_cast<const char*>(a[1]);
    if (Fails(Hit(Call::Openat2, -1, path, path))) return -1;
  }
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  char text[64];
  std::snprintf(text, sizeof text, "read fd %d count %zu", fd, count);
  if (Fails(Hit(Call::Read, fd, nullptr, text))) return -1;
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Next<WriteFunction>("write");
  char text[64];
  std::snprintf(text, sizeof text, "write fd %d count %zu", fd, count);
  const Plan* plan = Hit(Call::Write, fd, nullptr, text);
  if (plan != nullptr && plan->shortWrite == Short::Half) {
    return count < 2 ? 0 : real(fd, buffer, count / 2);
  }
  if (plan != nullptr && plan->shortWrite == Short::Zero) return 0;
  if (Fails(plan)) return -1;
  return real(fd, buffer, count);
}

off_t lseek(int fd, off_t offset, int whence) {
  static auto real = Next<off_t (*)(int, off_t, int)>("lseek");
  char text[64];
  std::snprintf(text, sizeof text, "lseek fd %d to %lld", fd, static_cast<long long>(offset));
  if (Fails(Hit(Call::Lseek, fd, nullptr, text))) return -1;
  return real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  return lseek(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  char text[64];
  std::snprintf(text, sizeof text, "ftruncate fd %d to %lld", fd, static_cast<long long>(length));
  if (Fails(Hit(Call::Ftruncate, fd, nullptr, text))) return -1;
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  return ftruncate(fd, length);
}

int fstat(int fd, struct stat* info) {
  static auto real = Next<int (*)(int, struct stat*)>("fstat");
  char text[64];
  std::snprintf(text, sizeof text, "fstat fd %d", fd);
  if (Fails(Hit(Call::Fstat, fd, nullptr, text))) return -1;
  return real(fd, info);
}

int fstat64(int fd, struct stat64* info) {
  static auto real = Next<int (*)(int, struct stat64*)>("fstat64");
  char text[64];
  std::snprintf(text, sizeof text, "fstat fd %d", fd);
  if (Fails(Hit(Call::Fstat, fd, nullptr, text))) return -1;
  return real(fd, info);
}

int close(int fd) {
  static auto real = Next<CloseFunction>("close");
  char text[64];
  std::snprintf(text, sizeof text, "close fd %d", fd);
  const Plan* plan = Hit(Call::Close, fd, nullptr, text);
  if (plan != nullptr && plan->stall == nullptr) {
    real(fd);  // Linux frees the descriptor even when close reports a failure
    errno = plan->error;
    return -1;
  }
  Fails(plan);
  return real(fd);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (Fails(Hit(Call::Link, -1, to, to))) return -1;
  return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if (Fails(Hit(Call::Link, -1, to, to))) return -1;
  return real(from, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (Fails(Hit(Call::Rename, -1, to, to))) return -1;
  return real(fromFolder, from, toFolder, to, flags);
}

int flock(int fd, int operation) {
  static auto real = Next<int (*)(int, int)>("flock");
  char text[64];
  std::snprintf(text, sizeof text, "flock fd %d operation %d", fd, operation);
  if (Fails(Hit(Call::Flock, fd, nullptr, text))) return -1;
  return real(fd, operation);
}

}  // extern "C"
