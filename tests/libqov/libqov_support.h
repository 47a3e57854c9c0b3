#pragma once
// A handle that closes itself, and the library's answers gathered for comparison.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qov.h"

class Handle {
 public:
  Handle() = default;
  Handle(const std::string& path, unsigned flags) {
    status = qov_open(&archive, path.c_str(), flags);
  }
  ~Handle() { qov_close(archive); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  qov_archive* get() const { return archive; }
  qov_archive* archive = nullptr;
  int status = QOV_OK;
};

// Every entry of the walk; the test fails when the walk does.
inline std::vector<qov_entry> EntriesOf(qov_archive* archive) {
  std::vector<qov_entry> entries;
  unsigned count = 0;
  EXPECT_EQ(qov_entry_count(archive, &count), QOV_OK);
  for (unsigned i = 0; i < count; ++i) {
    qov_entry entry;
    EXPECT_EQ(qov_get_entry(archive, i, &entry), QOV_OK);
    entries.push_back(entry);
  }
  return entries;
}

// A whole member through qov_read, in pieces of `piece` bytes.
inline std::string MemberBytes(qov_archive* archive, unsigned slot, size_t piece = 65536) {
  std::string bytes;
  std::vector<char> buffer(piece);
  for (;;) {
    size_t got = 0;
    const int status = qov_read(archive, slot, bytes.size(), buffer.data(), piece, &got);
    EXPECT_EQ(status, QOV_OK);
    if (status != QOV_OK || got == 0) return bytes;
    bytes.append(buffer.data(), got);
  }
}

inline std::string StoredName(const qov_entry& entry) {
  return std::string(reinterpret_cast<const char*>(entry.stored_name), QOV_NAME_SIZE);
}
