#pragma once
// What export and mount need of the host layer beyond services/host_services.h. Failures give
// an error number, 0 is success.

#include <cstdint>
#include <string>

// What an archive's members inherit from the archive's own file.
struct FileAttributes {
  int64_t accessed = 0, modified = 0, changed = 0;  // seconds since the epoch
  uint32_t owner = 0, group = 0;
};

int AttributesOf(const std::string& path, FileAttributes& attributes);

// LC_CTYPE as UTF-8 for the calling thread while it lives, whatever the environment says:
// libarchive converts names from the locale's character set, and the names are UTF-8.
class Utf8Characters {
 public:
  Utf8Characters();
  ~Utf8Characters();
  Utf8Characters(const Utf8Characters&) = delete;
  Utf8Characters& operator=(const Utf8Characters&) = delete;

 private:
  void* locale_ = nullptr;
  void* previous_ = nullptr;
};

// The absolute form of an existing path, or "" with `error` set.
std::string AbsolutePath(const std::string& path, int& error);

// "MAJOR:MINOR" of the file system of type `type` mounted last at the absolute path
// `mountpoint`, or "" when there is none.
std::string MountedDevice(const std::string& mountpoint, const std::string& type);

// Whether this process may mount with allow_other: root may, another user only where
// /etc/fuse.conf has the line user_allow_other, as fusermount3 requires.
bool MayAllowOthers();

// Asks the kernel to read ahead `kib` KiB at a time on the device `device` ("MAJOR:MINOR").
// Best effort: only root may, and nothing is said when it cannot be done.
void SetReadAhead(const std::string& device, unsigned kib);
