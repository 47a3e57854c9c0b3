/*
 * Reads a file's times and ownership, switches the calling thread's character set, resolves paths,
 * and finds and tunes a mounted device through /proc and /sys. MountedDevice compares text with
 * the kernel's mount table, so it needs the absolute form that AbsolutePath returns. Its result is
 * what SetReadAhead takes, and an empty one makes that call do nothing.
 */
#include "module/module_host_services.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "module/program_services.h"

int AttributesOf(const std::string& path, FileAttributes& attributes) {
  struct stat info;
  if (const int error = host::MeasurePath(path.c_str(), info)) return error;
  attributes.accessed = info.st_atim.tv_sec;
  attributes.modified = info.st_mtim.tv_sec;
  attributes.changed = info.st_ctim.tv_sec;
  attributes.owner = info.st_uid;
  attributes.group = info.st_gid;
  return 0;
}

Utf8Characters::Utf8Characters() {
  const locale_t base = duplocale(LC_GLOBAL_LOCALE);
  if (base == nullptr) return;
  // On success newlocale takes over `base`, so only the failure path frees it; locale_ then stays
  // null and the destructor changes nothing.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
  if (utf8 == nullptr) {
    freelocale(base);
    return;
  }
  locale_ = utf8;
  previous_ = uselocale(utf8);
}

Utf8Characters::~Utf8Characters() {
  if (locale_ == nullptr) return;
  // Restored before the free, since a locale in use must not be freed; this has to run on the
  // thread that ran the constructor.
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(locale_));
}

std::string AbsolutePath(const std::string& path, int& error) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    error = TakeErrno();
    return {};
  }
  std::string absolute = resolved;
  std::free(resolved);
  error = 0;
  return absolute;
}

namespace {

// A path as /proc/self/mountinfo writes it: space, tab, newline and backslash in octal.
std::string MountinfoEscaped(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char octal[8];
      // A space (octal 40) becomes \040, so "/mnt/my disk" is sought as "/mnt/my\040disk".
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
      escaped += octal;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string MountedDevice(const std::string& mountpoint, const std::string& type) {
  // Fields: id, parent, MAJOR:MINOR, root, mount point, ..., "-", type, source, options. The
  // last line for the mount point is the mount just made.
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = MountinfoEscaped(mountpoint);
  std::string line, device;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point, field;
    if (!(fields >> id >> parent >> numbers >> root >> point) || point != wanted) continue;
    // The number of optional fields before "-" varies, so they are skipped by the marker and not
    // by position.
    while (fields >> field && field != "-") {
    }
    if (fields >> field && field == type) device = numbers;
  }
  return device;
}

bool MayAllowOthers() {
  if (geteuid() == 0) return true;
  std::ifstream configuration("/etc/fuse.conf");
  std::string line;
  while (std::getline(configuration, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t end = line.find_last_not_of(" \t");
    // The whole trimmed line must match: text after the option on its line makes it not count.
    if (line.compare(start, end - start + 1, "user_allow_other") == 0) return true;
  }
  return false;
}

void SetReadAhead(const std::string& device, unsigned kib) {
  if (device.empty()) return;
  std::ofstream setting("/sys/class/bdi/" + device + "/read_ahead_kb");
  setting << kib << '\n';
}
