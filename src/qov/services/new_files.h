#pragma once
// Files created only beneath one folder, whatever is already in it. The folders of a path are
// resolved with openat2(2) and RESOLVE_BENEATH, so that a symbolic link may lead elsewhere
// inside the folder but never out of it; where the kernel has no openat2, each folder is opened
// with O_NOFOLLOW and a symbolic link is not followed at all. A file is made new, with O_EXCL,
// under a temporary name that is renamed over the final one (NewFile) or under the final name
// once what had it is unlinked (FileInPlace): whatever had the name before (a link, a FIFO, a
// file with other hard links) is replaced, never opened or followed.
// Failures give an error number, 0 is success.

#include <cstdint>
#include <string>
#include <vector>

// Opens the folder `path`, creating it and its missing parents first. The path is the user's
// own, so it is followed like any path they type.
int OpenRootFolder(const std::string& path, int& folder);

// Opens the folder `parts` (one name per part) beneath `root`, creating missing ones. EXDEV when
// a symbolic link on the way leads outside `root`; ELOOP, without openat2, when there is one.
int OpenOrMakeFolders(int root, const std::vector<std::string>& parts, int& folder);

// Whether something has `name` in `folder`, whatever it is; a link is not followed.
bool NameIsTaken(int folder, const std::string& name);

// Whether `name` in `folder` is the file (`dev`, `ino`); a link is not followed.
bool EntryIsFile(int folder, const std::string& name, uint64_t dev, uint64_t ino);

// An open folder, closed when it goes.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  int fd() const { return fd_; }
  // Takes `fd` over, closing the one held before.
  void Reset(int fd);

 private:
  int fd_ = -1;
};

// A new file on its way to `name` in `folder`, which must stay open as long as this does.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();  // an unfinished file is removed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // The file is made with `permissions` less the umask.
  int Begin(int folder, const std::string& name, unsigned permissions = 0666);
  int Write(const void* bytes, size_t count);
  // Puts the file in place under its name. With `keepOld`, EEXIST when the name is taken.
  int Commit(bool keepOld);

 private:
  void Abandon();

  int folder_ = -1, fd_ = -1;
  std::string name_, temporary_;
};

// A new file made under its own name in `folder` (which must stay open as long as this does),
// as tar makes one: with O_CREAT | O_EXCL, so that nothing that has the name (a link, a FIFO, a
// file with other hard links) is ever opened or followed. What has the name is unlinked only by
// Replace. An unfinished file is removed.
class FileInPlace {
 public:
  FileInPlace() = default;
  ~FileInPlace();
  FileInPlace(const FileInPlace&) = delete;
  FileInPlace& operator=(const FileInPlace&) = delete;

  // EEXIST when the name is taken.
  int Create(int folder, const std::string& name);
  // After Create gave EEXIST: unlinks what has the name and creates the file again.
  int Replace();
  int Write(const void* bytes, size_t count);
  // Closes the finished file.
  int Commit();

 private:
  void Abandon();

  int folder_ = -1, fd_ = -1;
  std::string name_;
  bool made_ = false;  // by this, and not yet finished
};

// Removes the file being written, if any; safe inside a signal handler.
void RemoveUnfinishedFile();
