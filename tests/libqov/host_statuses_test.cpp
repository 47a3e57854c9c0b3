// The hidden-name way of making a new archive, for file systems that refuse O_TMPFILE.
#include "libqov/host_statuses.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/kernel_calls.h"
#include "qov.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// While set, the file system has no unnamed files.
bool NoUnnamedFiles = false;

}  // namespace

// The seam's open, as the library makes it in this program (the others stay the kernel's).
int SysOpen(const char* path, int flags) {
  if (NoUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return KernelOpen(path, flags);
}

namespace {

TEST(HiddenTemp, InvisibleUnderItsNameUntilPublishedThenRenamed) {
  ScratchDir dir;
  const std::string path = dir / "NEW.QOV";
  qov_system::TempFile temp;
  int error = 0;
  NoUnnamedFiles = true;
  ASSERT_EQ(qov_system::MakeTemp(path.c_str(), temp, error), QOV_OK);
  NoUnnamedFiles = false;
  EXPECT_TRUE(temp.named);
  const std::vector<std::string> during = Entries(dir.path());
  ASSERT_EQ(during.size(), 1u);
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
  for (bool unnamed : {false, true}) {
    qov_system::TempFile temp;
    int error = 0;
    NoUnnamedFiles = !unnamed;
    ASSERT_EQ(qov_system::MakeTemp(path.c_str(), temp, error), QOV_OK);
    NoUnnamedFiles = false;
    EXPECT_EQ(temp.named, !unnamed);
    EXPECT_EQ(qov_system::Publish(temp, path.c_str(), error), QOV_EEXIST);
    EXPECT_EQ(error, EEXIST);
    qov_system::Discard(temp);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"OLD.QOV"});
    EXPECT_EQ(ReadFile(path), "old");
  }
}

}  // namespace
