// The hidden-name way of making a new archive, for file systems that refuse O_TMPFILE; the copy
// inside the kernel and where it gives way to the caller's own.
#include "libqov/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qov.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

TEST(HiddenTemp, InvisibleUnderItsNameUntilPublishedThenRenamed) {
  ScratchDir dir;
  const std::string path = dir / "NEW.QOV";
  qov_system::TempFile temp;
  int error = 0;
  // The last argument, false, asks for the hidden name even where the file system could make an
  // unnamed file.
  ASSERT_EQ(qov_system::MakeTemp(path.c_str(), temp, error, false), QOV_OK);
  EXPECT_TRUE(temp.named);
  const std::vector<std::string> during = Entries(dir.path());
  ASSERT_EQ(during.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix: a dot, the
  // archive's name and another dot.
  EXPECT_EQ(during[0].rfind(".NEW.QOV.", 0), 0u) << during[0];
  ASSERT_EQ(write(temp.fd, "abc", 3), 3);
  ASSERT_EQ(qov_system::Publish(temp, path.c_str(), error), QOV_OK);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"NEW.QOV"});
  EXPECT_EQ(ReadFile(path), "abc");
  qov_system::Discard(temp);  // closes only: the published file stays
  EXPECT_EQ(ReadFile(path), "abc");
}

TEST(HiddenTemp, NeverReplacesAnExistingArchiveAndLeavesNothingWhenDiscarded) {
  ScratchDir dir;
  const std::string path = dir / "OLD.QOV";
  WriteFile(path, "old");
  // First the file with a hidden name, then the unnamed one, which needs a file system that
  // supports O_TMPFILE. Both must meet the existing archive with the same refusal.
  for (bool unnamed : {false, true}) {
    qov_system::TempFile temp;
    int error = 0;
    ASSERT_EQ(qov_system::MakeTemp(path.c_str(), temp, error, unnamed), QOV_OK);
    EXPECT_EQ(temp.named, !unnamed);
    EXPECT_EQ(qov_system::Publish(temp, path.c_str(), error), QOV_EEXIST);
    EXPECT_EQ(error, EEXIST);
    // A refused Publish leaves the temporary file to the caller; this must close it and, in the
    // named case, also remove its hidden name, as the directory listing below checks.
    qov_system::Discard(temp);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OLD.QOV"});
    EXPECT_EQ(ReadFile(path), "old");
  }
}

// A range lands at the descriptor's position, which moves past it; the end of the source stops
// the copy early; a pipe, which the kernel does not copy into, gets nothing and no error.
TEST(CopyInKernel, FromAnOffsetToThePositionAndNothingIntoAPipe) {
  ScratchDir dir;
  WriteFile(dir / "FROM", "0123456789");
  const int from = open((dir / "FROM").c_str(), O_RDONLY);
  const int to = open((dir / "TO").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  ASSERT_EQ(write(to, "ab", 2), 2);
  uint64_t copied = 99;
  int error = 0;
  ASSERT_EQ(qov_system::CopyInKernel(from, 3, to, 4, copied, error), QOV_OK);
  EXPECT_EQ(copied, 4u);
  ASSERT_EQ(qov_system::CopyInKernel(from, 8, to, 5, copied, error), QOV_OK);
  EXPECT_EQ(copied, 2u);
  ASSERT_EQ(write(to, "z", 1), 1);
  close(to);
  EXPECT_EQ(ReadFile(dir / "TO"), "ab345689z");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(qov_system::CopyInKernel(from, 0, ends[1], 10, copied, error), QOV_OK);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(error, 0);
  close(ends[0]);
  close(ends[1]);
  close(from);
}

}  // namespace
