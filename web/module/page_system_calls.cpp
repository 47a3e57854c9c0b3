// The page's seam with the operating system: there is none. The page reads its archive only
// through qov_open_callbacks, so every call fails with ENOSYS, and nothing reaches a kernel.

#include <cstdlib>

#include "host/system_calls.h"

namespace {

// Stubs out the system-call layer: no function looks at its arguments, keeps state or depends on
// call order. Most go through Unsupported, which sets errno and returns -1 in the caller's own
// result type. Four differ because their results have another form: SysAdvise, SysIsTerminal,
// SysProcessId and SysExit.
template <typename Result>
Result Unsupported() {
  errno = ENOSYS;
  return static_cast<Result>(-1);
}

}  // namespace

int SysOpen(const char*, int) {
  return Unsupported<int>();
}

int SysOpenAt(int, const char*, int, mode_t) {
  return Unsupported<int>();
}

int SysOpenAt2(int, const char*, uint64_t, uint64_t) {
  return Unsupported<int>();
}

// The result is -1 and not 0, since a read of 0 bytes would pass for end of file. The buffer is
// left unwritten.
ssize_t SysRead(int, void*, size_t) {
  return Unsupported<ssize_t>();
}

ssize_t SysReadAt(int, void*, size_t, off_t) {
  return Unsupported<ssize_t>();
}

ssize_t SysWrite(int, const void*, size_t) {
  return Unsupported<ssize_t>();
}

ssize_t SysWriteAt(int, const void*, size_t, off_t) {
  return Unsupported<ssize_t>();
}

off_t SysSeek(int, off_t, int) {
  return Unsupported<off_t>();
}

int SysTruncate(int, off_t) {
  return Unsupported<int>();
}

int SysSync(int) {
  return Unsupported<int>();
}

int SysClose(int) {
  return Unsupported<int>();
}

// The stat structure is not filled in, so a caller must check the result before reading it.
int SysFstat(int, struct stat*) {
  return Unsupported<int>();
}

int SysControl(int, int, int) {
  return Unsupported<int>();
}

int SysFlock(int, int) {
  return Unsupported<int>();
}

// Returns the error number itself, as posix_fadvise does, and leaves errno alone. A test for -1
// would miss this failure.
int SysAdvise(int, off_t, off_t, int) {
  return ENOSYS;
}

// A plain no, with errno unchanged.
bool SysIsTerminal(int) {
  return false;
}

int SysStat(const char*, struct stat*) {
  return Unsupported<int>();
}

int SysLstat(const char*, struct stat*) {
  return Unsupported<int>();
}

int SysLstatAt(int, const char*, struct stat*) {
  return Unsupported<int>();
}

int SysAccessAt(int, const char*, int, int) {
  return Unsupported<int>();
}

int SysUnlink(const char*) {
  return Unsupported<int>();
}

int SysUnlinkAt(int, const char*) {
  return Unsupported<int>();
}

int SysLinkAt(int, const char*, int, const char*, int) {
  return Unsupported<int>();
}

int SysRenameAt(int, const char*, int, const char*, unsigned) {
  return Unsupported<int>();
}

int SysMakeFolderAt(int, const char*) {
  return Unsupported<int>();
}

ssize_t SysReadLink(const char*, char*, size_t) {
  return Unsupported<ssize_t>();
}

int SysOpenFolder(const char*) {
  return Unsupported<int>();
}

ssize_t SysReadFolder(int, void*, size_t) {
  return Unsupported<ssize_t>();
}

// Process ids have no failure value, so this gives a fixed positive one. It cannot tell two
// instances apart.
pid_t SysProcessId() {
  return 1;
}

int SysSignalAction(int, const struct sigaction*, struct sigaction*) {
  return Unsupported<int>();
}

int SysSignalMask(int, const sigset_t*, sigset_t*) {
  return Unsupported<int>();
}

// Must not return, so it aborts. The exit status is dropped: SysExit(0) also ends abnormally.
[[noreturn]] void SysExit(int) {
  std::abort();
}
