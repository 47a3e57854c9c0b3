/*
 * Checks HasArchiveShape, which judges a file from its first 3300 bytes and its size, against a
 * table of files built in memory. Each row pairs a file with the verdict expected. The loop cuts
 * out the Directory, passes it with the whole file's size, and names the failing row through its
 * trace.
 */
#include "format/archive_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/archive_bytes.h"

namespace {

struct ShapeCase {
  const char* what;
  std::string file;
  bool archive;
};

// E4 0C 00 00 is little-endian 0x0CE4, 3300: the data starts right after the Directory's 150 slots
// of 22 bytes.
const std::string Member = Slot("A.TXT", "E4 0C 00 00", "01 00 00 00");

TEST(ArchiveShape, WhatNoWriterMakesIsNoArchive) {
  // One name with odd bytes is tolerated, two are not; free slots do not count. Names with inner
  // zero bytes need an explicit length, or the string would end at the first zero.
  const ShapeCase cases[] = {
      {"one member", Directory({Member}) + "a", true},
      {"an empty file", "", true},
      {"a Directory of zero bytes", Zeros(3300), true},
      {"zero bytes, shorter than a slot", Zeros(21), false},
      {"zero bytes, shorter than the Directory", Zeros(1000), false},
      {"zero bytes, the Directory and more", Zeros(3400), true},
      {"shorter than a slot", "A.TXT", false},
      {"slot 0 free, a member after it",
       Directory({Slot("", "E4 0C 00 00", "00 00 00 00"), Member}) + "a", false},
      {"DataOffset 3299", Directory({Slot("A.TXT", "E3 0C 00 00", "01 00 00 00")}) + "a", false},
      {"DataOffset past the end", Directory({Slot("A.TXT", "E6 0C 00 00", "00 00 00 00")}) + "a",
       false},
      {"DataOffset at the end", Directory({Slot("A.TXT", "E4 0C 00 00", "00 00 00 00")}), true},
      {"DataOffset beyond 3300", Directory({Slot("A.TXT", "E5 0C 00 00", "00 00 00 00")}) + "ab",
       true},
      {"the Directory cut short", Directory({Member}).substr(0, 200), false},
      {"one name with a control byte",
       Directory({Slot("A\nB", "E4 0C 00 00", "00 00 00 00"), Member}) + "a", true},
      {"two names with control bytes",
       Directory({Slot("A\nB", "E4 0C 00 00", "00 00 00 00"),
                  Slot("C\tD", "E4 0C 00 00", "00 00 00 00")}),
       false},
      {"two names with bytes after their padding",
       Directory(
           {Slot(std::string("AB\0C", 4), "E4 0C 00 00", "00 00 00 00"),
            Slot(std::string("D\0\0\0\0\0\0\0\0\0\0\0\0E", 14), "E4 0C 00 00", "00 00 00 00")}),
       false},
      {"13th and 14th bytes of a long name",
       Directory({Slot("ABCDEFGH.TXTXY", "E4 0C 00 00", "00 00 00 00"),
                  Slot("ABCDEFGH.TXTZ", "E4 0C 00 00", "00 00 00 00")}),
       true},
      {"control bytes in free slots only",
       Directory({Member, Slot(std::string("\0\0\n\n", 4), "01 02 03 04", "05 06 07 08"),
                  Slot(std::string("\0\0\t", 3), "00 00 00 00", "00 00 00 00")}) +
           "a",
       true},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string directory = c.file.substr(0, 3300);
    // A shorter file is padded with zeros, so the empty file and 21 zero bytes give equal buffers;
    // only the size tells them apart.
    directory.resize(3300, '\0');
    // DataOffset 3302 fails against size 3301, while 3300 passes at size 3300.
    EXPECT_EQ(HasArchiveShape(reinterpret_cast<const uint8_t*>(directory.data()),
                              static_cast<int64_t>(c.file.size())),
              c.archive);
  }
}

}  // namespace
