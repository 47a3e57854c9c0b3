#pragma once
// The few system services qov needs beyond the library, over the host layer (src/host). A
// failure gives an error number (errno's value, taken in one place), 0 is success.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int StandardInput = 0;
inline constexpr int StandardOutput = 1;
inline constexpr int StandardError = 2;

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1 and 2 for
// writing), so that no file the run opens gets one of them and has messages written into it.
// Ends the run with 2 when /dev/null cannot be opened.
void EnsureStandardStreams();
// Whether standard output was one of them.
bool StandardOutputWasClosed();

// The errno of the call that just failed.
int TakeErrno();
// The system's text for an error number, in the locale's language.
const char* ErrorText(int error);

// The absolute path of the running program, or "" when /proc does not tell it.
std::string ProgramPath();
bool IsFolder(const std::string& path);

// Loads the shared object at `path`, every symbol of it bound at once, and gives the address of
// its symbol `name`; nullptr, with the loader's text in `failure`, when either cannot be had.
// The object stays loaded.
void* LoadedSymbol(const std::string& path, const char* name, std::string& failure);

// Opens an existing file for reading, its descriptor in `fd`. A FIFO waits for a writer.
int OpenToRead(const std::string& path, int& fd);
// The same without waiting, for an archive: a FIFO opens at once, and then fails to be read.
int OpenArchiveToRead(const std::string& path, int& fd);
// The size of an open regular file; EISDIR for a folder, EINVAL for anything else that is not a
// regular file.
int RegularFileSize(int fd, int64_t& size);
// Closes `fd`; a negative one is no descriptor, and left alone.
void CloseIfOpen(int fd);
// A new descriptor of what `fd` has open, closed on exec, in `copy`; gives 0 or the error.
int DuplicateDescriptor(int fd, int& copy);

// Opens an existing file for writing, following links, and truncates it where it is a regular
// file; its descriptor in `fd`. A FIFO waits for a reader.
int OpenToWrite(const std::string& path, int& fd);

// What stands at a path; Stream is a FIFO, a device or a socket.
enum class PathKind { Missing, Regular, Folder, Link, Stream };
// With `follow`, a final symbolic link is followed (a dangling one is Missing). `dev`, `ino` and
// `mode` (its permission bits) are those of what was found.
int KindOfPath(const std::string& path, bool follow, PathKind& kind, uint64_t& dev, uint64_t& ino,
               unsigned& mode);
// What a file is, measured: its kind, its device and inode, a regular file's size, its owner
// and its permission bits.
struct FileFacts {
  PathKind kind = PathKind::Missing;
  uint64_t dev = 0, ino = 0;
  int64_t size = 0;
  uint32_t owner = 0;
  unsigned mode = 0;
};
// Of the file that `path` leads to, following links; or of the open file `fd`.
int FactsOfPath(const std::string& path, FileFacts& facts);
int FactsOfFile(int fd, FileFacts& facts);
// Whether the run's user may read the file at `path` (root may read any), of which `facts` were
// measured.
bool MayRead(const std::string& path, const FileFacts& facts);

// The target of the symbolic link `path`.
int LinkTarget(const std::string& path, std::string& target);
// Whether the run's user may write the file at `path` (root may write any).
bool MayWrite(const std::string& path);

// The device and inode of an open file, or of the file at `path` (following links); false when
// they cannot be had.
bool FileIdentity(int fd, uint64_t& dev, uint64_t& ino);
bool PathIdentity(const std::string& path, uint64_t& dev, uint64_t& ino);
