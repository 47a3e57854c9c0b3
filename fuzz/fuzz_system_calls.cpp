// The calls of the seam of host/system_calls.h that the fuzz harnesses have their own way;
// the others go to the kernel as in the program. While a run is captured its standard streams are
// counted and kept here instead of written, every file it opens for writing is looked at where it
// really is, an open with O_TMPFILE can be refused, and the end of the run throws RunEnded for the
// harness to catch, so that one process runs many inputs. The fuzzer keeps its own signals.

#include <cstdio>
#include <cstring>

#include "harness.h"
#include "host/kernel_calls.h"

namespace {

bool Capturing = false;
Captured Capture;
std::string Inside;  // the working folder as the kernel names it
// The last write to standard output, which is the FailureReport when the run failed.
std::string LastStdoutWrite;

// Notes the first file opened for writing outside the working folder.
void LookWhereOpened(const char* path, int flags, int fd) {
  if (!Capturing || fd < 0 || ((flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0)) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  const std::string where = length > 0 ? std::string(target, static_cast<size_t>(length)) : "?";
  if (where.compare(0, Inside.size() + 1, Inside + "/") != 0 && Capture.outsideOpen.empty()) {
    Capture.outsideOpen = std::string(path) + " -> " + where;
  }
}

bool Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !RefuseUnnamedFiles) return false;
  errno = EOPNOTSUPP;
  return true;
}

// "Runtime error NNN at 0000:XXXX." CR LF for `code`.
bool IsReportOf(const std::string& bytes, int code) {
  char start[32];
  std::snprintf(start, sizeof start, "Runtime error %03d at 0000:", code);
  return bytes.size() == 33 && bytes.compare(0, 26, start) == 0 &&
         bytes.compare(30, 3, ".\r\n") == 0;
}

}  // namespace

bool RefuseUnnamedFiles = false;

void StartCapture(const std::string& inside) {
  Capture = {};
  Inside = inside;
  LastStdoutWrite.clear();
  Capturing = true;
}

Captured StopCapture() {
  Capturing = false;
  return Capture;
}

int SysOpen(const char* path, int flags) {
  if (Refused(flags)) return -1;
  const int fd = KernelOpen(path, flags);
  LookWhereOpened(path, flags, fd);
  return fd;
}

int SysOpenAt(int folder, const char* name, int flags) {
  if (Refused(flags)) return -1;
  const int fd = KernelOpenAt(folder, name, flags);
  LookWhereOpened(name, flags, fd);
  return fd;
}

// A damaged archive may legitimately send gigabytes of zero bytes to standard output: they are
// counted, not kept.
ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  if (!Capturing || (fd != STDOUT_FILENO && fd != STDERR_FILENO)) {
    return KernelWrite(fd, buffer, count);
  }
  const char* bytes = static_cast<const char*>(buffer);
  if (fd == STDOUT_FILENO) {
    Capture.stdoutBytes += count;
    LastStdoutWrite.assign(bytes, count < 64 ? count : 64);
  } else if (Capture.stderrText.size() < 4096) {
    Capture.stderrText.append(bytes, count);
  }
  return static_cast<ssize_t>(count);
}

int SysSignalAction(int, const struct sigaction*, struct sigaction* previous) {
  if (previous != nullptr) *previous = {};
  return 0;
}

// A run that failed wrote its FailureReport last, with its code: that report is no output of
// the run's.
void SysExit(int code) {
  const bool failed = code != 0 && IsReportOf(LastStdoutWrite, code);
  if (failed) Capture.stdoutBytes -= LastStdoutWrite.size();
  throw RunEnded{code, failed};
}
