#pragma once
// Small builders for QOV archives written out by hand, and checks of what a run of the program
// left behind.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch.h"

// One 22-byte slot: `name` padded with zero bytes to 14, then DataOffset and DataSize as the
// little-endian hex bytes written out by the caller ("E4 0C 00 00").
inline std::string Slot(const std::string& name, const std::string& dataOffset,
                        const std::string& dataSize) {
  if (name.size() > 14) throw std::invalid_argument("a SlotName holds 14 bytes");
  std::string slot = name;
  slot.resize(14, '\0');
  slot += Hex(dataOffset) + Hex(dataSize);
  if (slot.size() != 22) throw std::invalid_argument("a slot is 22 bytes");
  return slot;
}

inline std::string Zeros(size_t count) {
  return std::string(count, '\0');
}

// A Directory of 3300 bytes: `slots` first, zero bytes after them.
inline std::string Directory(const std::vector<std::string>& slots) {
  std::string directory;
  for (const std::string& slot : slots) directory += slot;
  if (directory.size() > 3300) throw std::invalid_argument("a Directory is 3300 bytes");
  directory.resize(3300, '\0');
  return directory;
}

// `count` bytes that differ from block to block and from `seed` to seed, none of them zero, so
// that a misplaced, repeated or zero-filled block shows.
inline std::string Pattern(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>(1 + (i * 7 + i / 251 + seed * 31) % 255);
  }
  return bytes;
}

// The names in `folder`, sorted.
inline std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True when `out` is exactly the 33-byte FailureReport for `code` (three digits).
inline bool IsFailureReport(const std::string& out, const std::string& code) {
  static const std::regex Report("Runtime error [0-9]{3} at 0000:[0-9A-F]{4}\\.\r\n");
  return out.size() == 33 && std::regex_match(out, Report) && out.compare(14, 3, code) == 0;
}

// The "0000:XXXX" of a FailureReport.
inline std::string ReportLocation(const std::string& out) {
  return out.size() == 33 ? out.substr(21, 9) : std::string();
}

// BEL "В архиве слишком много файлов! Hет места!" as UTF-8 on the console, then CR LF.
inline const std::string ArchiveFullOnConsole =
    Hex("07 D0 92 20 D0 B0 D1 80 D1 85 D0 B8 D0 B2 D0 B5 20 D1 81 D0 BB D0 B8 D1 88 D0 BA D0 BE "
        "D0 BC 20 D0 BC D0 BD D0 BE D0 B3 D0 BE 20 D1 84 D0 B0 D0 B9 D0 BB D0 BE D0 B2 21 20 48 "
        "D0 B5 D1 82 20 D0 BC D0 B5 D1 81 D1 82 D0 B0 21 0D 0A");

// Up to `count` bytes of the file at `offset`, for files too big to read whole.
inline std::string ReadRange(const std::string& path, int64_t offset, size_t count) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::string bytes(count, '\0');
  const ssize_t got = pread(fd, bytes.data(), count, offset);
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Sets the file's length, making it sparse where it grows; the file is created when absent.
inline void SetLength(const std::string& path, int64_t length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0 || ftruncate(fd, length) != 0) throw std::runtime_error("cannot size " + path);
  close(fd);
}
