#pragma once
// The library's contact with the operating system: the calls of the host layer (src/host) that
// it makes, as statuses. Each call gives 0 or a negative QOV_E... status; a failed system call
// also leaves its errno in `error`.

#include <cstddef>
#include <cstdint>

namespace qov_system {

// An archive is opened without waiting, so that a FIFO given as one fails instead of hanging;
// a file to add, whose reader may well wait for a writer, with.
enum class Access { Read, ReadArchive, UpdateArchive };

struct FileFacts {
  int64_t length = 0;
  bool regular = false;
  bool directory = false;
  uint64_t device = 0;  // with `inode`, which file it is
  uint64_t inode = 0;
};

// Asked when a signal interrupts a wait, for a lock or for bytes from a pipe: true to wait on,
// false to give the wait up with QOV_ECANCELED. Without a function, the wait goes on.
struct WaitCheck {
  bool (*goOn)(void* context) = nullptr;
  void* context = nullptr;
};

// What a failed call was doing, where an errno means something of its own there.
enum class Call { File, CodePage };

// The one place where an errno becomes a status.
int StatusOf(int error, Call call = Call::File);
// Whether `status` is one that StatusOf gives for a failed call.
bool FromFailedCall(int status);

// The folder that `path` would be made in exists.
int CheckFolderOf(const char* path, int& error);
int OpenFile(const char* path, Access access, int& fd, int& error);
int Duplicate(int fd, int& copy, int& error);
int Close(int fd, int& error);
int Facts(int fd, FileFacts& facts, int& error);
// Whether `fd` was opened for writing, and whether its writes all go to the end (O_APPEND).
int WriteModeOf(int fd, bool& writable, bool& appends, int& error);

// Reads `count` bytes at `offset`, fewer only at the end of the file: `got` tells.
int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t& got, int& error);
// Writes all `count` bytes at `offset`.
int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, int& error);
// Reads at the descriptor's position what one read gives; 0 at its end.
int ReadSome(int fd, void* buffer, size_t count, size_t& got, int& error,
             const WaitCheck& check = {});
// Writes all `count` bytes at the descriptor's position.
int WriteAll(int fd, const void* buffer, size_t count, int& error);
int Truncate(int fd, int64_t length, int& error);
// fsync(2): what was written to `fd` is on the device when it returns.
int Sync(int fd, int& error);
// The same for the folder that `path` is named in, so that the name itself lasts.
int SyncFolderOf(const char* path, int& error);
int PositionOf(int fd, int64_t& position, int& error);
int SeekTo(int fd, int64_t position, int& error);

// flock(2), waiting. Where the file system has no locks, the caller goes on without one.
int Lock(int fd, bool exclusive, int& error, const WaitCheck& check = {});
void Unlock(int fd);

// A file being made in the folder of `path`, invisible until Publish: unnamed where the file
// system allows it, else under a hidden name beside `path`.
struct TempFile {
  int fd = -1;
  bool named = false;
  char name[4096] = {};
};

int MakeTemp(const char* path, TempFile& temp, int& error);
// Gives the file the name `path`, which must not exist: QOV_EEXIST when it does. On success
// temp.fd stays open on the published file.
int Publish(TempFile& temp, const char* path, int& error);
// Closes and removes a file that was not published.
void Discard(TempFile& temp);

}  // namespace qov_system
