// Reads at every boundary of a member that the archive holds only in part, and whole copies to
// a file and a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Slot 0: 5000 bytes at 3300, of which the archive holds 3000; slot 1: 10 bytes past the end.
const std::string Held = Pattern(3000, 1);
// The data starts right behind the 3300-byte Directory, so the file ends at 6300. Slot 0 claims
// 0x1388 = 5000 bytes, 2000 more than are there; slot 1 starts at 65536, far beyond the end.
const std::string Archive = Directory({Slot("A.BIN", "E4 0C 00 00", "88 13 00 00"),
                                       Slot("B.BIN", "00 00 01 00", "0A 00 00 00")}) +
                            Held;

// The model the reads are checked against: the missing 2000 bytes count as zeros, and a read is
// cut at the member's end. Expected(2999, 2) is the last held byte and one zero; Expected(4999, 2)
// is a single zero. The offset is tested first because substr throws when it lies beyond the size.
std::string Expected(uint64_t offset, size_t length) {
  std::string member = Held + std::string(2000, '\0');
  if (offset >= member.size()) return "";
  return member.substr(offset, length);
}

TEST(Read, EveryOffsetAndLengthBoundary) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  Handle handle(dir / "A.QOV", QOV_READ);
  ASSERT_EQ(handle.status, QOV_OK);
  qov_entry entry;
  ASSERT_EQ(qov_get_entry(handle.get(), 0, &entry), QOV_OK);
  EXPECT_EQ(entry.data_size, 5000u);
  EXPECT_EQ(entry.held, 3000u);
  // Both sides of the last held byte and of the member's end, then offsets far outside; UINT64_MAX
  // plus a length wraps round to a small number, so a bound computed by such a sum would let it
  // through.
  const uint64_t offsets[] = {0,    1,    2047, 2048, 2999,     3000,
                              3001, 4999, 5000, 5001, 1u << 31, UINT64_MAX};
  const size_t lengths[] = {0, 1, 2, 999, 1000, 1001, 2048, 4999, 5000, 5001, 100000};
  // One byte longer than the largest length, so there is always a byte behind the requested range
  // to look at.
  std::vector<char> buffer(100001, '\x55');
  for (uint64_t offset : offsets) {
    for (size_t length : lengths) {
      std::fill(buffer.begin(), buffer.end(), '\x55');
      // A count that no case expects, so a read that succeeds without setting it fails the
      // comparison.
      size_t got = 12345;
      // Starting at or past the member's end is no error: the read succeeds with a count of 0,
      // which is also what ends the loop in MemberBytes.
      ASSERT_EQ(qov_read(handle.get(), 0, offset, buffer.data(), length, &got), QOV_OK);
      const std::string expected = Expected(offset, length);
      ASSERT_EQ(got, expected.size()) << offset << " " << length;
      EXPECT_EQ(std::string(buffer.data(), got), expected) << offset << " " << length;
      EXPECT_EQ(buffer[got], '\x55') << "written past the count at " << offset << " " << length;
    }
  }
}

TEST(Read, AMemberWhollyPastTheEndReadsAsZeros) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_entry entry;
  ASSERT_EQ(qov_get_entry(handle.get(), 1, &entry), QOV_OK);
  EXPECT_EQ(entry.held, 0u);
  // Pieces of 3 give reads of 3, 3, 3 and 1 bytes, then an empty one that ends the loop.
  EXPECT_EQ(MemberBytes(handle.get(), 1, 3), std::string(10, '\0'));
}

// The file cut to 4300 bytes under an open handle: slot 0 keeps 1000 of the 3000 bytes held
// when the Directory was read. Bytes lost since are an error, never zeros; the 2000 the archive
// never held still read as zeros.
TEST(Read, AFileCutShortUnderTheHandleFailsWhereBytesWereLost) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  Handle handle(dir / "A.QOV", QOV_READ);
  ASSERT_EQ(handle.status, QOV_OK);
  ASSERT_EQ(truncate((dir / "A.QOV").c_str(), 4300), 0);
  struct Case {
    uint64_t offset;
    size_t length;
    int status;
    std::string bytes;
  };
  const Case cases[] = {
      {0, 1000, QOV_OK, Held.substr(0, 1000)},
      {999, 1, QOV_OK, Held.substr(999, 1)},
      {999, 2, QOV_ETRUNCATED, ""},
      {1000, 1, QOV_ETRUNCATED, ""},
      {2999, 1, QOV_ETRUNCATED, ""},
      {2990, 20, QOV_ETRUNCATED, ""},
      {3000, 5, QOV_OK, std::string(5, '\0')},
      {4999, 10, QOV_OK, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.length));
    std::string buffer(c.length, '\x55');
    size_t got = 12345;
    EXPECT_EQ(qov_read(handle.get(), 0, c.offset, buffer.data(), c.length, &got), c.status);
    EXPECT_EQ(got, c.bytes.size());
    EXPECT_EQ(buffer.substr(0, got), c.bytes);
  }
  const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qov_extract_fd(handle.get(), 0, fd), QOV_ETRUNCATED);
  close(fd);
  EXPECT_STREQ(qov_strerror(QOV_ETRUNCATED),
               "the archive was cut short since its Directory was read");

  // Read again, the Directory knows the archive's new length: what it lacks reads as zeros.
  ASSERT_EQ(qov_reload(handle.get()), QOV_OK);
  qov_entry entry;
  ASSERT_EQ(qov_get_entry(handle.get(), 0, &entry), QOV_OK);
  EXPECT_EQ(entry.held, 1000u);
  EXPECT_EQ(MemberBytes(handle.get(), 0), Held.substr(0, 1000) + std::string(4000, '\0'));
}

TEST(Extract, ToAFileWithTheMissingBytesAsAHole) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  // A big member of which the archive holds nothing: 1 GiB of hole costs no blocks.
  std::string huge = Archive;
  // Slot 1 starts at byte 22 and its size field lies 18 bytes into it. The little-endian value is
  // 0x40000000, 1 GiB; its offset of 65536 is untouched, so none of it is held.
  huge.replace(22 + 18, 4, Hex("00 00 00 40"));
  WriteFile(dir / "B.QOV", huge);
  Handle handle(dir / "A.QOV", QOV_READ);
  Handle big(dir / "B.QOV", QOV_READ);
  const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Puts the descriptor at 4, so the extraction has to write from the current position and not
  // from the start of the file.
  ASSERT_EQ(write(fd, "head", 4), 4);
  ASSERT_EQ(qov_extract_fd(handle.get(), 0, fd), QOV_OK);
  ASSERT_EQ(qov_extract_fd(big.get(), 1, fd), QOV_OK);
  // Lands behind the gigabyte only if the extraction left the position past its hole.
  ASSERT_EQ(write(fd, "tail", 4), 4);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  close(fd);
  EXPECT_EQ(info.st_size, 4 + 5000 + (INT64_C(1) << 30) + 4);
  // st_blocks counts units of 512 bytes. Less than 1 MiB in use shows that the gigabyte was
  // skipped and not written as zeros; this needs a file system that supports holes.
  EXPECT_LT(info.st_blocks * 512, 1 << 20);
  EXPECT_EQ(ReadRange(dir / "OUT", 0, 5004), "head" + Held + std::string(2000, '\0'));
  // Asks for 10 bytes and gets 4, so nothing follows the tail.
  EXPECT_EQ(ReadRange(dir / "OUT", 5004 + (INT64_C(1) << 30), 10), "tail");
}

TEST(Extract, ToAPipeWithTheMissingBytesWritten) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  Handle handle(dir / "A.QOV", QOV_READ);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, got);
  });
  EXPECT_EQ(qov_extract_fd(handle.get(), 0, ends[1]), QOV_OK);
  // The reader's loop ends when read returns 0, which needs the writing end closed; joining first
  // would hang.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  // A pipe cannot be seeked, so the 2000 missing bytes must arrive as real zeros.
  EXPECT_EQ(received, Held + std::string(2000, '\0'));
}

// 600000 bytes at 3300, the archive holding all but the last 1000: several of the large pieces
// and a short one, then the rest as a hole in a file and as zero bytes in a pipe.
TEST(Extract, AMemberOfManyPiecesToAFileAndToAPipe) {
  ScratchDir dir;
  const std::string held = Pattern(599000, 7);
  // C0 27 09 00 is 0x0927C0 = 600000, of which 599000 bytes follow the Directory.
  WriteFile(dir / "A.QOV", Directory({Slot("BIG.BIN", "E4 0C 00 00", "C0 27 09 00")}) + held);
  Handle handle(dir / "A.QOV", QOV_READ);
  const std::string expected = held + std::string(1000, '\0');
  const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Nothing is written after this member, so the extraction itself must bring the file to 600000
  // bytes although it ends in a hole.
  ASSERT_EQ(qov_extract_fd(handle.get(), 0, fd), QOV_OK);
  close(fd);
  EXPECT_EQ(ReadFile(dir / "OUT"), expected);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string received;
  // Must run during the extraction: 600000 bytes are more than a pipe buffers by default, and
  // without a reader the writer would block for good.
  std::thread reader([&] {
    char buffer[65536];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, got);
  });
  EXPECT_EQ(qov_extract_fd(handle.get(), 0, ends[1]), QOV_OK);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received, expected);
}

TEST(Extract, FailsOnAClosedDescriptorWithItsErrno) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Archive);
  Handle handle(dir / "A.QOV", QOV_READ);
  // Open, but for reading only, so writing to it fails with EBADF; qov_errno then gives that cause
  // behind the general QOV_ESYS.
  const int fd = open((dir / "OUT").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qov_extract_fd(handle.get(), 0, fd), QOV_ESYS);
  EXPECT_EQ(qov_errno(handle.get()), EBADF);
  close(fd);
}

}  // namespace
