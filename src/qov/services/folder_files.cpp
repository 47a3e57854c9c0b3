/*
 * Lists the regular files below a folder by recursion, reading each folder's names completely and
 * closing it before going into any subfolder, so that depth costs no open descriptors. Names are
 * sorted per folder, not as whole paths: a folder "a" holding "x" gives "a/x" before "a.txt",
 * though "." sorts before "/".
 */
#include "services/folder_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/files.h"

namespace {

// The names in `path`, but "." and "..". A record of getdents64: an 8-byte inode number, an
// 8-byte position, its own 2-byte length, a type byte, the NUL-terminated name.
int NamesIn(const std::string& path, std::vector<std::string>& names) {
  int folder = -1;
  if (const int error = host::OpenFolder(path.c_str(), folder)) return error;
  alignas(8) char records[8192];
  int error = 0;
  for (;;) {
    size_t got = 0;
    if ((error = host::ReadFolder(folder, records, sizeof records, got)) != 0 || got == 0) break;
    for (size_t at = 0; at < got;) {
      uint16_t length;
      // The length stands at byte 16, after the two 8-byte fields, and the name at 19, after the
      // type byte. It is the step to the next record.
      std::memcpy(&length, records + at + 16, sizeof length);
      const char* name = records + at + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
      at += length;
    }
  }
  host::Close(folder);
  std::sort(names.begin(), names.end());
  return error;
}

int CollectFiles(const std::string& root, const std::string& below, std::vector<std::string>& files,
                 std::string& failed) {
  const std::string path = below.empty() ? root : root + "/" + below;
  std::vector<std::string> names;
  if (const int error = NamesIn(path, names)) {
    failed = path;
    return error;
  }
  for (const std::string& name : names) {
    const std::string relative = below.empty() ? name : below + "/" + name;
    struct stat info;
    // An entry that cannot be measured, such as one removed since the names were read, is skipped
    // without an error.
    if (host::MeasureLink((root + "/" + relative).c_str(), info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (const int error = CollectFiles(root, relative, files, failed)) return error;
      continue;
    }
    // For a link `info` now describes its target, so a link to a folder fails the S_ISREG test
    // below, and a dangling one is skipped.
    if (S_ISLNK(info.st_mode) && host::MeasurePath((root + "/" + relative).c_str(), info) != 0) {
      continue;
    }
    if (S_ISREG(info.st_mode)) files.push_back(relative);
  }
  return 0;
}

}  // namespace

int FilesBelow(const std::string& folder, std::vector<std::string>& files, std::string& failed) {
  return CollectFiles(folder, {}, files, failed);
}
