/*
 * Gives tests a temporary folder of their own and helpers that make, read and compare files in it.
 * ScratchDir creates the folder and its destructor walks it to remove what the test left. The
 * helpers take plain paths and keep no state, and FolderTree turns a whole folder into a map that
 * can be compared before and after a run. Some failures throw, while others come back as false, -1
 * or an empty result, as each function shows.
 */
#include "support/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // chmod follows a link: the mode of whatever it points at, outside too, must stay.
  if (type != FTW_SL && type != FTW_SLN) chmod(path, 0700);
  // A failed remove returns nonzero, which makes nftw stop the walk.
  return remove(path);
}

}  // namespace

ScratchDir::ScratchDir() {
  char name[] = "/tmp/deqov-test-XXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // FTW_DEPTH visits a folder after its contents, since remove takes only empty folders. FTW_PHYS
  // reports links without following them, so their targets stay.
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

long FileSize(const std::string& path) {
  struct stat info;
  // stat follows links: this is the target's size, and -1 for a dangling link.
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

std::string Hex(const std::string& pairs) {
  std::string bytes;
  // The first digit of a pair waits here, -1 when none does. For "E4", high becomes 14, then 14 *
  // 16 + 4 = 228 is stored.
  int high = -1;
  for (char c : pairs) {
    if (c == ' ' || c == '\n') continue;
    const int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
    if (digit < 0) throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since a byte from 0x80 up could otherwise be negative and index outside Digits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(Digits[c >> 4]);
    out.push_back(Digits[c & 15]);
  }
  return out;
}

void MakeReadOnly(const std::string& path) {
  chmod(path.c_str(), 0444);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting lets tests compare with a fixed list. A folder that cannot
  // be opened gives an empty one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadRange(const std::string& path, int64_t offset, size_t count) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::string bytes(count, '\0');
  const ssize_t got = pread(fd, bytes.data(), count, offset);
  close(fd);
  // Cut to what was read: 4 bytes asked at offset 8 of a 10-byte file give 2, and a failed read
  // gives none.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

void SetLength(const std::string& path, int64_t length) {
  // There is no O_TRUNC, so an existing file keeps its bytes up to the new length.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, length) != 0) throw std::runtime_error("cannot size " + path);
  close(fd);
}

namespace {

// `relative` is empty for the root and otherwise starts with a slash, so root + relative is a path
// to open and `relative` alone begins the keys.
void CollectTree(const std::string& root, const std::string& relative, bool linkCounts,
                 std::map<std::string, std::string>& tree) {
  DIR* dir = opendir((root + relative).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative + "/" + name;
    struct stat info;
    // lstat keeps a link to a folder from being entered, so links cannot lead the recursion
    // outside or in circles.
    if (lstat((root + path).c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      // An unreadable file makes ReadFile throw, which ends the whole walk.
      tree[path] =
          "file " + (linkCounts ? std::to_string(info.st_nlink) + " " : "") + ReadFile(root + path);
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      // readlink adds no terminating zero, so the string is built from the returned length.
      const ssize_t length = readlink((root + path).c_str(), target, sizeof target);
      tree[path] = "link " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
    } else if (S_ISDIR(info.st_mode)) {
      tree[path] = "dir";
      CollectTree(root, path, linkCounts, tree);
    } else {
      tree[path] = S_ISFIFO(info.st_mode) ? "fifo" : "other";
    }
  }
  closedir(dir);
}

}  // namespace

std::map<std::string, std::string> FolderTree(const std::string& root, bool linkCounts) {
  std::map<std::string, std::string> tree;
  CollectTree(root, "", linkCounts, tree);
  return tree;
}
