// The host layer in process, over a seam of this program's own: every call goes to the kernel
// unless a test plans it to fail in a way the kernel seldom does on demand (no openat2, no
// RENAME_NOREPLACE, a write that takes nothing, a signal in the middle of a read).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/beneath.h"
#include "host/files.h"
#include "host/kernel_calls.h"
#include "host/publish.h"
#include "support/scratch.h"

namespace {

bool NoOpenat2 = false;       // openat2 fails with ENOSYS, as on an old kernel
bool NoRenameFlags = false;   // renameat2 with flags fails with EINVAL
int WritesTakingNothing = 0;  // so many writes take no bytes
int ReadsInterrupted = 0;     // so many reads fail with EINTR

}  // namespace

int SysOpenAt2(int folder, const char* path, uint64_t flags, uint64_t resolve) {
  if (NoOpenat2) {
    errno = ENOSYS;
    return -1;
  }
  return KernelOpenAt2(folder, path, flags, resolve);
}

int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (NoRenameFlags && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return KernelRenameAt(fromFolder, from, toFolder, to, flags);
}

ssize_t SysWrite(int fd, const void* buffer, size_t count) {
  if (WritesTakingNothing > 0) {
    --WritesTakingNothing;
    return 0;
  }
  return KernelWrite(fd, buffer, count);
}

ssize_t SysRead(int fd, void* buffer, size_t count) {
  if (ReadsInterrupted > 0) {
    --ReadsInterrupted;
    errno = EINTR;
    return -1;
  }
  return KernelRead(fd, buffer, count);
}

namespace {

// A root folder holding IN/ with a file F, the links INLINK -> IN, UP -> .., ABS -> the absolute
// path of IN, and the file FILE.
class Beneath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((scratch_ / "ROOT").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch_ / "ROOT/IN").c_str(), 0755), 0);
    WriteFile(scratch_ / "ROOT/IN/F", "f");
    WriteFile(scratch_ / "ROOT/FILE", "x");
    ASSERT_EQ(symlink("IN", (scratch_ / "ROOT/INLINK").c_str()), 0);
    ASSERT_EQ(symlink("..", (scratch_ / "ROOT/UP").c_str()), 0);
    ASSERT_EQ(symlink((scratch_ / "ROOT/IN").c_str(), (scratch_ / "ROOT/ABS").c_str()), 0);
    root_ = open((scratch_ / "ROOT").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }
  void TearDown() override { close(root_); }

  // Opens `path` beneath the root; gives the errno, and when a folder opened, checks that it is
  // `target` of the root.
  int Open(const char* path, host::Beneath how, const char* target = nullptr) {
    int folder = -1;
    const int error = host::OpenFolderBeneath(root_, path, how, folder);
    if (error != 0) return error;
    struct stat opened, expected;
    EXPECT_EQ(fstat(folder, &opened), 0);
    if (target != nullptr) {
      EXPECT_EQ(stat((scratch_ / "ROOT/" + target).c_str(), &expected), 0);
      EXPECT_TRUE(opened.st_ino == expected.st_ino) << path << " opened another folder";
    }
    if (folder != root_) close(folder);
    return error;
  }

  ScratchDir scratch_;
  int root_ = -1;
};

struct BeneathCase {
  const char* path;
  int withOpenat2;     // the errno, 0 for the folder
  int withoutIt;       // the same where the kernel has no openat2
  const char* target;  // the folder opened, from the root
};

// A link that stays inside is followed by openat2 and by nothing else; one that leads out, and
// "..", never are.
const BeneathCase Cases[] = {
    {"IN", 0, 0, "IN"},
    {"IN/./", 0, 0, "IN"},
    {"INLINK", 0, ELOOP, "IN"},
    {"UP/ROOT", EXDEV, ELOOP, nullptr},
    {"ABS", EXDEV, ELOOP, nullptr},
    {"IN/..", 0, EXDEV, "."},
    {"..", EXDEV, EXDEV, nullptr},
    {"MISSING", ENOENT, ENOENT, nullptr},
    {"FILE", ENOTDIR, ENOTDIR, nullptr},
};

TEST_F(Beneath, WithOpenat2) {
  for (const BeneathCase& c : Cases) {
    EXPECT_EQ(Open(c.path, {false, ELOOP}, c.target), c.withOpenat2) << c.path;
  }
}

TEST_F(Beneath, MakesMissingFoldersOnlyInside) {
  for (bool openat2 : {true, false}) {
    NoOpenat2 = !openat2;
    const std::string made = openat2 ? "NEW/DEEP" : "OLD/DEEP";
    EXPECT_EQ(Open(made.c_str(), {true, ELOOP}, made.c_str()), 0);
    struct stat info;
    EXPECT_EQ(stat((scratch_ / "ROOT/" + made).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(Open("UP/ESCAPED", {true, ELOOP}), openat2 ? EXDEV : ELOOP);
    EXPECT_NE(stat((scratch_ / "ESCAPED").c_str(), &info), 0) << "a folder made outside";
  }
  NoOpenat2 = false;
}

// The layer remembers that the kernel lacks openat2; the test without it comes last.
TEST_F(Beneath, WithoutOpenat2) {
  NoOpenat2 = true;
  for (const BeneathCase& c : Cases) {
    EXPECT_EQ(Open(c.path, {false, ELOOP}, c.target), c.withoutIt) << c.path;
  }
  // deqov's choice for a link on the way.
  EXPECT_EQ(Open("INLINK", {false, EXDEV}), EXDEV);
  NoOpenat2 = false;
}

TEST(Publish, RenamesWithoutReplacingWithAndWithoutRenameFlags) {
  for (bool flags : {true, false}) {
    NoRenameFlags = !flags;
    ScratchDir dir;
    WriteFile(dir / "NEW", "new");
    WriteFile(dir / "TAKEN", "old");
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(host::RenameNoReplace(folder, "NEW", "TAKEN"), EEXIST);
    EXPECT_EQ(ReadFile(dir / "TAKEN"), "old");
    EXPECT_EQ(host::RenameNoReplace(folder, "NEW", "FREE"), 0);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"FREE", "TAKEN"}));
    EXPECT_EQ(ReadFile(dir / "FREE"), "new");
    close(folder);
  }
  NoRenameFlags = false;
}

TEST(Writes, AWriteThatTakesNothingIsAFullMediumOrTheEndOfWhatADeviceTakes) {
  ScratchDir dir;
  const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  WritesTakingNothing = 1;
  EXPECT_EQ(host::WriteFull(fd, "abc", 3), ENOSPC);
  WritesTakingNothing = 1;
  EXPECT_EQ(host::WriteWhileTaken(fd, "abc", 3), 0);
  EXPECT_EQ(host::WriteFull(fd, "abc", 3), 0);
  close(fd);
  EXPECT_EQ(ReadFile(dir / "OUT"), "abc");
}

TEST(Reads, AnInterruptedReadIsMadeAgainUnlessTheWaitIsGivenUp) {
  ScratchDir dir;
  WriteFile(dir / "IN", "abcdef");
  const int fd = open((dir / "IN").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char buffer[8] = {};
  size_t got = 0;
  ReadsInterrupted = 2;
  EXPECT_EQ(host::ReadFull(fd, buffer, 4, got), 0);
  EXPECT_EQ(std::string(buffer, got), "abcd");
  ReadsInterrupted = 1;
  const host::WaitCheck giveUp = {[](void*) { return false; }, nullptr};
  EXPECT_EQ(host::ReadSome(fd, buffer, sizeof buffer, got, giveUp), ECANCELED);
  EXPECT_EQ(host::ReadSome(fd, buffer, sizeof buffer, got, giveUp), 0);
  EXPECT_EQ(std::string(buffer, got), "ef");
  close(fd);
}

}  // namespace
