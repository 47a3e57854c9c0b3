#include "services/archive_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/process.h"
#include "host/publish.h"

namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// A new file nobody else can open: unnamed, or where the file system has no unnamed files,
// removed as soon as it is made.
int OpenScratch(int& fd) {
  const std::string folder = TemporaryFolder();
  int error = host::OpenUnnamed(folder.c_str(), fd);
  if (error != EOPNOTSUPP) return error;
  int opened = -1;
  if ((error = host::OpenFolder(folder.c_str(), opened)) != 0) return error;
  char name[64];
  error = host::CreateFresh(
      opened, O_RDWR,
      [&name](unsigned attempt) {
        std::snprintf(name, sizeof name, ".qov-stream-%d-%u", host::ProcessId(), attempt);
        return name;
      },
      fd, 0600);
  if (error == 0) host::UnlinkAt(opened, name);
  host::Close(opened);
  return error;
}

int ClearNonBlocking(int fd) {
  int flags = 0, ignored = 0;
  if (const int error = host::Control(fd, F_GETFL, 0, flags)) return error;
  return host::Control(fd, F_SETFL, flags & ~O_NONBLOCK, ignored);
}

}  // namespace

int MakeArchiveReadable(int& fd, bool waitForWriter, int64_t limit, bool& copied) {
  copied = false;
  struct stat info;
  if (const int error = host::Measure(fd, info)) return error;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) || S_ISDIR(info.st_mode)) return 0;

  std::vector<char> block(1 << 16);
  size_t got = 0;
  if (!waitForWriter) {
    // Opened without waiting: bytes, or EAGAIN while a writer is there and has not written yet;
    // the end at once means that no one writes to a FIFO, and that a device has nothing.
    const int error = host::ReadSome(fd, block.data(), block.size(), got);
    if (error != 0 && error != EAGAIN) return error;
    if (error == 0 && got == 0) return S_ISFIFO(info.st_mode) ? StreamWithoutWriter : EmptyDevice;
  }
  if (const int error = ClearNonBlocking(fd)) return error;
  int scratch = -1;
  if (const int error = OpenScratch(scratch)) return error;
  int64_t copiedBytes = 0;
  for (;;) {
    copiedBytes += static_cast<int64_t>(got);
    if (copiedBytes > limit) {
      host::Close(scratch);
      return StreamPastLimit;
    }
    if (got > 0) {
      if (const int error = host::WriteFull(scratch, block.data(), got)) {
        host::Close(scratch);
        return error;
      }
    }
    // One byte past the limit is asked for, which tells whether the stream holds more.
    const int64_t wanted =
        std::min<int64_t>(static_cast<int64_t>(block.size()), limit - copiedBytes + 1);
    if (const int error = host::ReadSome(fd, block.data(), static_cast<size_t>(wanted), got)) {
      host::Close(scratch);
      return error;
    }
    if (got == 0) break;
  }
  host::Close(fd);
  fd = scratch;
  copied = true;
  return 0;
}
