// The seam of host/system_calls.h as the test builds deqov_faulty, qov_faulty and libqov_faulty
// have it: every call goes to the kernel, but the calls that the environment plans fail, move
// fewer bytes, or stall. The calls that are never planned are those of the program
// (system_calls.cpp).
//
// DEQOV_FAULT_CALL    the kind of call: open (and openat), openat2, tmpfile (an open with
//                     O_TMPFILE, which "open" does not count), read (and pread), write (and
//                     pwrite), seek, truncate, fstat, fcntl, close, flock, stat (and lstat),
//                     access, unlink, link, rename, opendir, mkdir, fsync; or any, which counts
//                     every call of these kinds
// DEQOV_FAULT_PATH    count only the calls whose path holds this text: the path a call names
//                     (the new name for link and rename), or the one its descriptor was opened
//                     under (the name that a link or rename gave it since)
// DEQOV_FAULT_OFFSET  count only a read or write that moves this byte of its file, a seek to it,
//                     or a truncate to it
// DEQOV_FAULT_AT      the 1-based number of the counted call that is hit first (default 1)
// DEQOV_FAULT_TIMES   how many calls of the kind are hit from there on, wherever they stand
//                     (default 1; 0 means all of them)
// DEQOV_FAULT_ERRNO   the errno a hit call fails with
// DEQOV_FAULT_SHORT   "half" or "zero": a hit write moves that part of its bytes and succeeds
// DEQOV_FAULT_STALL   a file created at the hit call, which then waits until a signal ends the
//                     process or the file DEQOV_FAULT_RESUME appears; the call then goes on
// DEQOV_FAULT_HIT     a file that gets one line for each hit call
//
// A second fault may be planned beside the first under the same names with DEQOV_FAULT2_.
// DEQOV_FAULT_NO_TMPFILE=1 besides makes every open with O_TMPFILE fail with EOPNOTSUPP, as on
// a file system without unnamed files.
//
// Calls on descriptors 0 to 2 are never counted, so that the standard streams (the
// FailureReport on 1) pass untouched.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/kernel_calls.h"

namespace {

enum class Call {
  None,
  Any,
  Open,
  Openat2,
  Tmpfile,
  Read,
  Write,
  Seek,
  Truncate,
  Fstat,
  Fcntl,
  Close,
  Flock,
  Stat,
  Access,
  Unlink,
  Link,
  Rename,
  Opendir,
  Mkdir,
  Fsync
};
enum class Short { None, Half, Zero };

struct Plan {
  Call call = Call::None;
  const char* path = nullptr;
  long long offset = -1;
  long at = 1;
  long times = 1;
  int error = 0;
  Short shortWrite = Short::None;
  const char* stall = nullptr;
  const char* resume = nullptr;
  const char* hitLog = nullptr;
  long seen = 0;  // the counted calls so far
  long hits = 0;
};

constexpr int PlanCount = 2;
Plan Plans[PlanCount];
bool Loaded = false;
bool NoTmpfile = false;

// What the descriptors of the run are: the path each was opened under, and where it stands.
constexpr int DescriptorLimit = 1024;
struct Descriptor {
  char path[512];
  long long position;
};
Descriptor Descriptors[DescriptorLimit];

const char* Setting(int plan, const char* name) {
  char key[64];
  std::snprintf(key, sizeof key, "DEQOV_FAULT%s_%s", plan == 0 ? "" : "2", name);
  const char* value = std::getenv(key);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

long long NumberSetting(int plan, const char* name, long long fallback) {
  const char* value = Setting(plan, name);
  return value != nullptr ? std::strtoll(value, nullptr, 10) : fallback;
}

void Load() {
  if (Loaded) return;
  Loaded = true;
  static const struct {
    const char* name;
    Call call;
  } Names[] = {{"any", Call::Any},         {"open", Call::Open},         {"openat2", Call::Openat2},
               {"tmpfile", Call::Tmpfile}, {"read", Call::Read},         {"write", Call::Write},
               {"seek", Call::Seek},       {"truncate", Call::Truncate}, {"fstat", Call::Fstat},
               {"fcntl", Call::Fcntl},     {"close", Call::Close},       {"flock", Call::Flock},
               {"stat", Call::Stat},       {"access", Call::Access},     {"unlink", Call::Unlink},
               {"link", Call::Link},       {"rename", Call::Rename},     {"opendir", Call::Opendir},
               {"mkdir", Call::Mkdir},     {"fsync", Call::Fsync}};
  for (int i = 0; i < PlanCount; ++i) {
    Plan& plan = Plans[i];
    if (const char* call = Setting(i, "CALL")) {
      for (const auto& entry : Names) {
        if (std::strcmp(call, entry.name) == 0) plan.call = entry.call;
      }
    }
    plan.path = Setting(i, "PATH");
    plan.offset = NumberSetting(i, "OFFSET", -1);
    plan.at = static_cast<long>(NumberSetting(i, "AT", 1));
    plan.times = static_cast<long>(NumberSetting(i, "TIMES", 1));
    plan.error = static_cast<int>(NumberSetting(i, "ERRNO", 0));
    if (const char* part = Setting(i, "SHORT")) {
      if (std::strcmp(part, "half") == 0) plan.shortWrite = Short::Half;
      if (std::strcmp(part, "zero") == 0) plan.shortWrite = Short::Zero;
    }
    plan.stall = Setting(i, "STALL");
    plan.resume = Setting(i, "RESUME");
    plan.hitLog = Setting(i, "HIT");
  }
  NoTmpfile = NumberSetting(0, "NO_TMPFILE", 0) != 0;
}

Descriptor* DescriptorOf(int fd) {
  return fd >= 0 && fd < DescriptorLimit ? &Descriptors[fd] : nullptr;
}

void NoteOpened(int fd, const char* prefix, const char* path) {
  if (Descriptor* d = DescriptorOf(fd)) {
    std::snprintf(d->path, sizeof d->path, "%s%s", prefix, path);
    d->position = 0;
  }
}

void Rename(const char* from, const char* to) {
  for (Descriptor& d : Descriptors) {
    if (std::strcmp(d.path, from) == 0) std::snprintf(d.path, sizeof d.path, "%s", to);
  }
}

void Advance(int fd, long long moved) {
  if (Descriptor* d = DescriptorOf(fd); d != nullptr && moved > 0) d->position += moved;
}

void Append(const char* file, const char* line) {
  const int saved = errno;
  const int fd = KernelOpen(file, O_WRONLY | O_CREAT | O_APPEND);
  if (fd >= 0) {
    KernelWrite(fd, line, std::strlen(line));
    KernelClose(fd);
  }
  errno = saved;
}

// A call about to be made. `fd` is -1 for a call that names `path`; `at` and `count` the bytes
// it moves, or the position it goes to with a count of 0.
struct Pending {
  Call call;
  int fd;
  const char* path;
  long long at;
  long long count;
};

bool Covers(const Pending& p, long long offset) {
  if (p.call == Call::Read || p.call == Call::Write)
    return p.at <= offset && offset < p.at + p.count;
  if (p.call == Call::Seek || p.call == Call::Truncate) return p.at == offset;
  return true;
}

// Counts the call in every plan for it; gives the plan that hits it, if any.
const Plan* Hit(const Pending& p) {
  Load();
  if (p.path == nullptr && p.fd <= STDERR_FILENO) return nullptr;
  const Descriptor* d = p.path == nullptr ? DescriptorOf(p.fd) : nullptr;
  const char* name = p.path != nullptr ? p.path : d != nullptr ? d->path : "";
  const Plan* hit = nullptr;
  for (Plan& plan : Plans) {
    if (plan.call != p.call && plan.call != Call::Any) continue;
    if (plan.call == Call::None) continue;
    if (plan.path != nullptr && std::strstr(name, plan.path) == nullptr) continue;
    // Before the first hit, the offset and the number pick the call; after it, the calls of
    // the kind follow one another.
    if (plan.hits == 0) {
      if (plan.offset >= 0 && !Covers(p, plan.offset)) continue;
      if (++plan.seen < plan.at) continue;
    }
    if (plan.times != 0 && plan.hits >= plan.times) continue;
    ++plan.hits;
    if (plan.hitLog != nullptr) {
      char line[640];
      std::snprintf(line, sizeof line, "call %d on %s at %lld, %lld bytes\n",
                    static_cast<int>(p.call), name, p.at, p.count);
      Append(plan.hitLog, line);
    }
    hit = &plan;
  }
  return hit;
}

// Announces the stall through its marker file, then waits until a signal ends the process or
// the resume file appears (a minute at most).
void Stall(const Plan& plan) {
  const int fd = KernelOpen(plan.stall, O_WRONLY | O_CREAT);
  if (fd >= 0) KernelClose(fd);
  struct stat info;
  for (int i = 0; i < 6000; ++i) {
    if (plan.resume != nullptr && KernelStat(plan.resume, &info) == 0) return;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// What a hit call does unless it is a short write: stall and go on, or fail with errno set.
bool Fails(const Plan* plan) {
  if (plan == nullptr) return false;
  if (plan->stall != nullptr) {
    Stall(*plan);
    return false;
  }
  errno = plan->error;
  return true;
}

bool Fails(Call call, int fd, const char* path = nullptr, long long at = 0, long long count = 0) {
  return Fails(Hit({call, fd, path, at, count}));
}

long long PositionOf(int fd) {
  const Descriptor* d = DescriptorOf(fd);
  return d != nullptr ? d->position : 0;
}

bool OpenFails(const char* path, int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (Fails(Call::Tmpfile, -1, path)) return true;
    if (NoTmpfile) {
      errno = EOPNOTSUPP;
      return true;
    }
    return false;
  }
  return Fails(Call::Open, -1, path);
}

const char* PrefixFor(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE ? "(unnamed in) " : "";
}

}  // namespace

int SysOpen(const char* path, int flags) {
  if (OpenFails(path, flags)) return -1;
  const int fd = KernelOpen(path, flags);
  NoteOpened(fd, PrefixFor(flags), path);
  return fd;
}

int SysOpenAt(int folder, const char* name, int flags, mode_t mode) {
  if (OpenFails(name, flags)) return -1;
  const int fd = KernelOpenAt(folder, name, flags, mode);
  NoteOpened(fd, PrefixFor(flags), name);
  return fd;
}

int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  if (Fails(Call::Openat2, -1, path)) return -1;
  const int fd = KernelOpenAt2(folder, path, flags, resolve);
  NoteOpened(fd, "", path);
  return fd;
}

ssize_t SysRead(int fd, void* buffer, size_t count) {
  if (Fails(Call::Read, fd, nullptr, PositionOf(fd), static_cast<long long>(count))) return -1;
  const ssize_t moved = KernelRead(fd, buffer, count);
  Advance(fd, moved);
  return moved;
}

// Counted as a read of the bytes at `position`; the descriptor's position stays.
ssize_t SysReadAt(int fd, void* buffer, size_t count, off_t position) {
  if (Fails(Call::Read, fd, nullptr, position, static_cast<long long>(count))) return -1;
  return KernelReadAt(fd, buffer, count, position);
}

ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  const Plan* plan = Hit({Call::Write, fd, nullptr, PositionOf(fd), static_cast<long long>(count)});
  ssize_t moved = 0;
  if (plan != nullptr && plan->shortWrite == Short::Half) {
    moved = count < 2 ? 0 : KernelWrite(fd, buffer, count / 2);
  } else if (plan != nullptr && plan->shortWrite == Short::Zero) {
    moved = 0;
  } else if (Fails(plan)) {
    return -1;
  } else {
    moved = KernelWrite(fd, buffer, count);
  }
  Advance(fd, moved);
  return moved;
}

// Counted as a write of the bytes at `position`; the descriptor's position stays.
ssize_t SysWriteAt(int fd, const void* buffer, size_t count, off_t position) {
  const Plan* plan = Hit({Call::Write, fd, nullptr, position, static_cast<long long>(count)});
  if (plan != nullptr && plan->shortWrite == Short::Half) {
    return count < 2 ? 0 : KernelWriteAt(fd, buffer, count / 2, position);
  }
  if (plan != nullptr && plan->shortWrite == Short::Zero) return 0;
  if (Fails(plan)) return -1;
  return KernelWriteAt(fd, buffer, count, position);
}

// A seek is counted at the position it goes to from the start, and at -1 from elsewhere.
off_t SysSeek(int fd, off_t offset, int whence) {
  if (Fails(Call::Seek, fd, nullptr, whence == SEEK_SET ? offset : -1)) return -1;
  const off_t result = KernelSeek(fd, offset, whence);
  if (Descriptor* d = DescriptorOf(fd); d != nullptr && result >= 0) d->position = result;
  return result;
}

int SysTruncate(int fd, off_t length) {
  if (Fails(Call::Truncate, fd, nullptr, length)) return -1;
  return KernelTruncate(fd, length);
}

int SysClose(int fd) {
  const Plan* plan = Hit({Call::Close, fd, nullptr, 0, 0});
  const bool fails = plan != nullptr && plan->stall == nullptr;
  if (plan != nullptr && !fails) Fails(plan);
  const int result = KernelClose(fd);  // Linux frees the descriptor even when close fails
  if (Descriptor* d = DescriptorOf(fd)) d->path[0] = '\0';
  if (fails) {
    errno = plan->error;
    return -1;
  }
  return result;
}

int SysSync(int fd) {
  if (Fails(Call::Fsync, fd)) return -1;
  return KernelSync(fd);
}

int SysFstat(int fd, struct stat* info) {
  if (Fails(Call::Fstat, fd)) return -1;
  return KernelFstat(fd, info);
}

int SysControl(int fd, int command, int argument) {
  if (Fails(Call::Fcntl, fd)) return -1;
  return KernelControl(fd, command, argument);
}

int SysFlock(int fd, int operation) {
  if (Fails(Call::Flock, fd)) return -1;
  return KernelFlock(fd, operation);
}

int SysStat(const char* path, struct stat* info) {
  if (Fails(Call::Stat, -1, path)) return -1;
  return KernelStat(path, info);
}

int SysLstat(const char* path, struct stat* info) {
  if (Fails(Call::Stat, -1, path)) return -1;
  return KernelLstat(path, info);
}

int SysLstatAt(int folder, const char* name, struct stat* info) {
  if (Fails(Call::Stat, -1, name)) return -1;
  return KernelLstatAt(folder, name, info);
}

int SysAccessAt(int folder, const char* path, int mode, int flags) {
  if (Fails(Call::Access, -1, path)) return -1;
  return KernelAccessAt(folder, path, mode, flags);
}

int SysUnlink(const char* path) {
  if (Fails(Call::Unlink, -1, path)) return -1;
  return KernelUnlink(path);
}

int SysUnlinkAt(int folder, const char* name) {
  if (Fails(Call::Unlink, -1, name)) return -1;
  return KernelUnlinkAt(folder, name);
}

int SysLinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  if (Fails(Call::Link, -1, to)) return -1;
  const int result = KernelLinkAt(fromFolder, from, toFolder, to, flags);
  int fd = -1;
  if (result == 0 && std::sscanf(from, "/proc/self/fd/%d", &fd) == 1) {
    if (Descriptor* d = DescriptorOf(fd)) std::snprintf(d->path, sizeof d->path, "%s", to);
  } else if (result == 0) {
    Rename(from, to);
  }
  return result;
}

int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (Fails(Call::Rename, -1, to)) return -1;
  const int result = KernelRenameAt(fromFolder, from, toFolder, to, flags);
  if (result == 0) Rename(from, to);
  return result;
}

int SysMakeFolderAt(int folder, const char* name) {
  if (Fails(Call::Mkdir, -1, name)) return -1;
  return KernelMakeFolderAt(folder, name);
}

int SysOpenFolder(const char* path) {
  if (Fails(Call::Opendir, -1, path)) return -1;
  return KernelOpenFolder(path);
}
