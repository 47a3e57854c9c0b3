// Where the kernel has no openat2(2) (or a system-call filter refuses it), the folders of an
// output name are walked one part after the other, and no symbolic link is followed at all.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/scratch.h"

namespace {

struct Case {
  const char* member;
  int exitCode;
  const char* restoredAt;  // below work, for exit code 0
};

TEST(FolderWalk, WithoutOpenat2NoLinkIsFollowed) {
  const Case cases[] = {
      {"SUB\\X.TXT", 0, "sub/X.TXT"},
      {".\\SUB\\.\\X.T", 0, "sub/X.T"},
      {"SUB\\DEEP\\X.T", 0, "sub/deep/X.T"},
      {"INSIDE\\X.TXT", 5, nullptr},  // a link that stays inside
      {"OUTSIDE\\X.T", 5, nullptr},   // a link that leads out
      {"SUB\\OUT\\X.T", 5, nullptr},  // a link deeper down
      {"NODIR\\X.TXT", 3, nullptr},
      {"FILE\\X.TXT", 3, nullptr},
  };
  for (const int error : {ENOSYS, EPERM}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.member) + (error == ENOSYS ? ", ENOSYS" : ", EPERM"));
      ScratchDir scratch;
      const std::string work = scratch / "work";
      ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
      ASSERT_EQ(mkdir((scratch / "outside").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((work + "/sub").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((work + "/sub/deep").c_str(), 0755), 0);
      ASSERT_EQ(symlink("sub", (work + "/inside").c_str()), 0);
      ASSERT_EQ(symlink("../outside", (work + "/outside").c_str()), 0);
      ASSERT_EQ(symlink("../../outside", (work + "/sub/out").c_str()), 0);
      WriteFile(work + "/file", "plain");
      WriteFile(work + "/ARC.QOV",
                Directory({Slot(c.member, "E4 0C 00 00", "03 00 00 00")}) + "new");

      const RunResult run = RunWithFaults({"-e", "ARC.QOV", "*.*"}, work,
                                          {"openat2", nullptr, -1, 1, 0, error, nullptr});

      EXPECT_EQ(run.exitCode, c.exitCode);
      EXPECT_EQ(Entries(scratch / "outside"), std::vector<std::string>{});
      if (c.restoredAt == nullptr) {
        EXPECT_TRUE(IsFailureReport(run.out, "00" + std::to_string(c.exitCode))) << run.out;
        EXPECT_EQ(Entries(work + "/sub"), (std::vector<std::string>{"deep", "out"}));
        EXPECT_EQ(Entries(work + "/sub/deep"), std::vector<std::string>{});
      } else {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFile(work + "/" + c.restoredAt), "new");
      }
    }
  }
}

}  // namespace
