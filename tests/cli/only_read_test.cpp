// Files that the program only reads are opened for reading only, outputs for writing only: an
// archive the user may read but not write is listed and extracted, a FIFO given as the archive
// and a listing whose reader is gone end with a report instead of waiting for ever.

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

using Names = std::vector<std::string>;

// "A.TXT" holding "alpha" and "B.TXT" holding "be".
const std::string Archive = Directory({Slot("A.TXT", "E4 0C 00 00", "05 00 00 00"),
                                       Slot("B.TXT", "E9 0C 00 00", "02 00 00 00")}) +
                            "alphabe";
const std::string Listing =
    Hex("41 2E 54 58 54 00 00 00 00 00 00 00 0D 0A 42 2E 54 58 54 00 00 00 00 00 00 00 0D 0A");

// Lists into LIST.TXT and extracts everything in `work`, reading the archive `archive`.
void ExpectListedAndExtracted(const std::string& work, const std::string& archive,
                              const RunOptions& options = {}) {
  ExpectSilentSuccess(RunDeqov({"-l", archive, "LIST.TXT"}, work, options));
  EXPECT_EQ(ToHex(ReadFile(work + "/LIST.TXT")), ToHex(Listing));
  ExpectSilentSuccess(RunDeqov({"-e", archive, "*.*"}, work, options));
  EXPECT_EQ(ReadFile(work + "/A.TXT"), "alpha");
  EXPECT_EQ(ReadFile(work + "/B.TXT"), "be");
  ExpectSilentSuccess(RunDeqov({"-e", archive, "B"}, work, options));
}

// nobody's user id, when this test runs as root and the machine knows that user.
int Nobody() {
  if (geteuid() != 0) return -1;
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr && entry->pw_uid != 0 ? static_cast<int>(entry->pw_uid) : -1;
}

TEST(OnlyRead, AnotherUsersReadableArchiveIsListedAndExtractedButNotAddedTo) {
  const int nobody = Nobody();
  if (nobody < 0) GTEST_SKIP() << "needs root and a user nobody to run the program as";
  ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  // nobody's folder, holding root's archive and root's file, both mode 0644.
  const std::string work = scratch / "work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(chown(work.c_str(), static_cast<uid_t>(nobody), static_cast<gid_t>(nobody)), 0);
  WriteFile(work + "/ARC.QOV", Archive);
  WriteFile(work + "/ROOTS.TXT", "root's");
  RunOptions asNobody;
  asNobody.userId = nobody;

  ExpectListedAndExtracted(work, "ARC.QOV", asNobody);
  // Another user's file is added to an archive of one's own.
  ExpectSilentSuccess(RunDeqov({"-a", "MINE.QOV", "ROOTS.TXT"}, work, asNobody));
  EXPECT_TRUE(ReadFile(work + "/MINE.QOV") ==
              Directory({Slot("ROOTS.TXT", "E4 0C 00 00", "06 00 00 00")}) + "root's");
  // Adding needs write access to the archive.
  ExpectFailure(RunDeqov({"-a", "ARC.QOV", "A.TXT"}, work, asNobody), "005");
  EXPECT_TRUE(ReadFile(work + "/ARC.QOV") == Archive);
}

TEST(OnlyRead, AnArchiveOnAReadOnlyMountIsListedAndExtracted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  // The mount lives in a namespace of this test process alone and goes with it.
  if (unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "no mount namespace can be made: " << std::strerror(errno);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
  }
  ScratchDir scratch;
  const std::string media = scratch / "media";
  ASSERT_EQ(mkdir(media.c_str(), 0755), 0);
  WriteFile(media + "/ARC.QOV", Archive);
  if (mount(media.c_str(), media.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, media.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "no read-only bind mount can be made: " << std::strerror(errno);
  }
  const int probe = open((media + "/ARC.QOV").c_str(), O_RDWR);
  EXPECT_EQ(probe, -1);
  EXPECT_EQ(errno, EROFS);
  if (probe >= 0) close(probe);

  ExpectListedAndExtracted(scratch.path(), "MEDIA\\ARC.QOV");
  WriteFile(scratch / "X.TXT", "x");
  ExpectFailure(RunDeqov({"-a", "MEDIA\\ARC.QOV", "X.TXT"}, scratch.path()), "150");
  EXPECT_TRUE(ReadFile(media + "/ARC.QOV") == Archive);
  EXPECT_EQ(umount2(media.c_str(), MNT_DETACH), 0);
}

// Nobody writes into the FIFO: reading it ends at once, and the seek that follows fails.
TEST(OnlyRead, AFifoAsTheArchiveEndsWithAReport) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    bool report;
  };
  const Case cases[] = {
      {{"-l", "ARC.QOV", "LIST.TXT"}, 162, true},
      {{"-e", "ARC.QOV", "*.*"}, 162, true},
      {{"-e", "ARC.QOV", "A"}, 2, false},  // the member is not found
      {{"-a", "ARC.QOV", "X.TXT"}, 162, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2]);
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "ARC.QOV").c_str(), 0644), 0);
    WriteFile(dir / "X.TXT", "x");
    RunOptions options;
    options.alarmSeconds = 20;
    const RunResult run = RunDeqov(c.arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.report) {
      EXPECT_TRUE(IsFailureReport(run.out, std::to_string(c.exitCode))) << ToHex(run.out);
    }
    struct stat info;
    ASSERT_EQ(lstat((dir / "ARC.QOV").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

// A file that is not an archive, read as 9090 slots: far more lines than a pipe holds.
TEST(OnlyRead, AListingToAPipeWhoseReaderIsGoneEndsWithAReport) {
  ScratchDir dir;
  std::string notAnArchive = Pattern(200000, 1);
  notAnArchive[17] = '\x7F';  // DirectoryEnd near 2^31: every group is read
  WriteFile(dir / "BIG.QOV", notAnArchive);
  WriteFile(dir / "ARC.QOV", Archive);
  for (const char* archive : {"BIG.QOV", "ARC.QOV"}) {
    SCOPED_TRACE(archive);
    RunOptions options;
    options.stdoutReaderGone = true;
    options.alarmSeconds = 20;
    const RunResult run = RunDeqov({"-l", archive, "/dev/stdout"}, dir.path(), options);
    EXPECT_EQ(run.exitCode, 162);  // EPIPE
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
