#pragma once
// A fresh temporary folder per test, removed afterwards, and small file helpers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` relative to the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
long FileSize(const std::string& path);  // -1 when absent
// Bytes from hex pairs, spaces ignored: Hex("E4 0C 00 00").
std::string Hex(const std::string& pairs);
// Bytes as hex pairs with spaces, for readable failure messages.
std::string ToHex(const std::string& bytes);
// Makes a file read-only the DOS way: no write permission bit at all.
void MakeReadOnly(const std::string& path);
// The names in `folder`, sorted.
std::vector<std::string> Entries(const std::string& folder);
// Up to `count` bytes of the file at `offset`, for files too big to read whole.
std::string ReadRange(const std::string& path, int64_t offset, size_t count);
// Every entry below `root` by its path from there ("/SUB/A.TXT"), links not followed: a file as
// "file " and its bytes (with its link count before them when `linkCounts`), a link as "link "
// and its target, a folder as "dir", a FIFO as "fifo", anything else as "other". Two of them
// show what a run changed.
std::map<std::string, std::string> FolderTree(const std::string& root, bool linkCounts = true);
// Sets the file's length, making it sparse where it grows; the file is created when absent.
void SetLength(const std::string& path, int64_t length);
