#pragma once
// Small builders for archives written out by hand in the extraction tests, and checks of what a
// run left behind.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch.h"

// One 22-byte slot: `name` padded with zero bytes to 14, then DataOffset and DataSize as the
// little-endian hex bytes written out by the caller ("E4 0C 00 00").
inline std::string Slot(const std::string& name, const std::string& dataOffset,
                        const std::string& dataSize) {
  std::string slot = name;
  slot.resize(14, '\0');
  slot += Hex(dataOffset) + Hex(dataSize);
  if (slot.size() != 22) throw std::invalid_argument("a slot is 22 bytes");
  return slot;
}

// A Directory of 3300 bytes: `slots` first, zero bytes after them.
inline std::string Directory(const std::vector<std::string>& slots) {
  std::string directory;
  for (const std::string& slot : slots) directory += slot;
  directory.resize(3300, '\0');
  return directory;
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

// BEL "Hет такого файла!" as UTF-8 on the console, then CR LF.
inline const std::string NotFoundOnConsole =
    Hex("07 48 D0 B5 D1 82 20 D1 82 D0 B0 D0 BA D0 BE D0 B3 D0 BE 20 D1 84 D0 B0 D0 B9 D0 BB D0 B0 "
        "21 0D 0A");

// True when `out` is exactly the 33-byte FailureReport for `code` (three digits).
inline bool IsFailureReport(const std::string& out, const std::string& code) {
  static const std::regex Location("[0-9A-F]{4}:[0-9A-F]{4}");
  return out.size() == 33 && out.compare(0, 14, "Runtime error ") == 0 &&
         out.compare(14, 3, code) == 0 && out.compare(17, 4, " at ") == 0 &&
         std::regex_match(out.substr(21, 9), Location) && out.compare(30, 3, ".\r\n") == 0;
}
