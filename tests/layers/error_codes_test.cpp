/*
 * Checks how errno values become DOS error numbers, and which bytes console output puts on
 * standard error. The mapping tests call ErrorCodeOf directly with pairs of error and operation.
 * The console test swaps standard error for a file in the scratch folder, writes through it, and
 * puts the saved stream back before it looks at the file.
 */
#include "platform/error_codes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "in_scratch_folder.h"
#include "platform/console.h"

namespace {

TEST(ErrorCodeOf, MapsErrnoOntoDosNumbers) {
  // Three expected numbers per error, because the operation can matter: EIO gives 161 on a read,
  // 160 on a write and 162 on anything else in the list below.
  struct {
    int error;
    int read, write, other;
  } const cases[] = {
      {ENOTDIR, 3, 3, 3},      {ENAMETOOLONG, 3, 3, 3}, {ELOOP, 3, 3, 3},
      {EMFILE, 4, 4, 4},       {ENFILE, 4, 4, 4},       {EACCES, 5, 5, 5},
      {EPERM, 5, 5, 5},        {EISDIR, 5, 5, 5},       {EXDEV, 5, 5, 5},
      {ENOSPC, 101, 101, 101}, {EDQUOT, 101, 101, 101}, {EFBIG, 101, 101, 101},
      {EROFS, 150, 150, 150},  {ENXIO, 152, 152, 152},  {ENODEV, 152, 152, 152},
      {EIO, 161, 160, 162},    {EINVAL, 162, 162, 162}, {EBADF, 162, 162, 162},
      {ESPIPE, 162, 162, 162},
  };
  const Operation others[] = {Operation::Open, Operation::Reach,   Operation::Create,
                              Operation::Seek, Operation::Measure, Operation::Lock,
                              Operation::Close};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeOf(c.error, Operation::Read), c.read) << "errno " << c.error;
    EXPECT_EQ(ErrorCodeOf(c.error, Operation::Write), c.write) << "errno " << c.error;
    for (const Operation operation : others) {
      EXPECT_EQ(ErrorCodeOf(c.error, operation), c.other)
          << "errno " << c.error << ", operation " << static_cast<int>(operation);
    }
  }
}

// A missing entry is a missing file to an open, and a missing folder on the way to a name.
TEST(ErrorCodeOf, MissingEntryDependsOnTheOperation) {
  EXPECT_EQ(ErrorCodeOf(ENOENT, Operation::Open), 2);
  EXPECT_EQ(ErrorCodeOf(ENOENT, Operation::Reach), 3);
  EXPECT_EQ(ErrorCodeOf(ENOENT, Operation::Create), 3);
}

using ConsoleTest = InScratchFolder;

TEST_F(ConsoleTest, ShowsControlBytesAsTheyAreAndCp866AsUtf8OnStandardError) {
  const int sink = open(At("screen").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  const int saved = dup(STDERR_FILENO);
  dup2(sink, STDERR_FILENO);
  const uint8_t line[] = {0x07, 0x08, 0x0A, 0x0D, 'A', 0x80, 0xA0, 0xEF, 0xB0, 0xF0, 0xFF, 0x7F};
  ConsoleWriteLine(line, sizeof line);
  // An empty line still writes its line end, which is the second 0D 0A in the expected bytes.
  ConsoleWriteLine(line, 0);
  // Standard error is no terminal here: clearing the screen writes nothing.
  ClearScreen();
  // Standard error goes back before the check, so that later messages reach the real stream and
  // not the file under test.
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(sink);
  EXPECT_EQ(ToHex(ReadFile(At("screen"))),
            "07 08 0A 0D 41 D0 90 D0 B0 D1 8F E2 96 91 D0 81 C2 A0 7F 0D 0A 0D 0A");
}

}  // namespace
