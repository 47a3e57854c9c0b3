// QOV_ADD_SYNC through the seam of the host layer: this program's own SysSync, SysLinkAt and
// SysRenameAt replace the library's, note each call, and hand it to the kernel, so that the
// order of the syncs and the naming of a new archive is seen; a sync that fails, fails the add.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/kernel_calls.h"
#include "qov.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

std::vector<std::string> Calls;
int SyncError = 0;  // the errno every sync fails with; 0: none fails

}  // namespace

int SysSync(int fd) {
  struct stat info;
  Calls.push_back(KernelFstat(fd, &info) == 0 && S_ISDIR(info.st_mode) ? "sync folder"
                                                                       : "sync file");
  if (SyncError != 0) {
    errno = SyncError;
    return -1;
  }
  return KernelSync(fd);
}

int SysLinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  Calls.push_back("name");
  return KernelLinkAt(fromFolder, from, toFolder, to, flags);
}

int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  Calls.push_back("name");
  return KernelRenameAt(fromFolder, from, toFolder, to, flags);
}

namespace {

const std::string Old = Directory({Slot("OLD.TXT", "E4 0C 00 00", "03 00 00 00")}) + "old";

struct Outcome {
  int status;
  int error;
  std::vector<std::string> calls;
};

// Adds a.txt ("hi") as A.TXT to `archive` in `dir`, with `flags`, every sync failing with
// `syncError` when not 0.
Outcome Add(const ScratchDir& dir, const std::string& archive, unsigned flags, int syncError) {
  WriteFile(dir / "a.txt", "hi");
  qov_archive* handle = nullptr;
  EXPECT_EQ(qov_open(&handle, (dir / archive).c_str(), QOV_UPDATE | QOV_CREATE), QOV_OK);
  Calls.clear();
  SyncError = syncError;
  const int status = qov_add_path(handle, (dir / "a.txt").c_str(), "A.TXT", flags, nullptr);
  SyncError = 0;
  Outcome outcome{status, qov_errno(handle), Calls};
  qov_close(handle);
  return outcome;
}

TEST(AddSync, AnExistingArchiveIsSyncedBeforeTheAddSucceeds) {
  const std::string added = Directory({Slot("OLD.TXT", "E4 0C 00 00", "03 00 00 00"),
                                       Slot("A.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                            "oldhi";
  for (const unsigned flags : {0u, QOV_ADD_SYNC}) {
    SCOPED_TRACE(flags);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Old);
    const Outcome outcome = Add(dir, "ARC.QOV", flags, 0);
    EXPECT_EQ(outcome.status, QOV_OK);
    EXPECT_EQ(outcome.calls,
              flags != 0 ? std::vector<std::string>{"sync file"} : std::vector<std::string>{});
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(added));
  }
}

TEST(AddSync, ANewArchiveIsSyncedBeforeItIsNamedAndItsFolderAfter) {
  for (const unsigned flags : {0u, QOV_ADD_SYNC}) {
    SCOPED_TRACE(flags);
    ScratchDir dir;
    const Outcome outcome = Add(dir, "NEW.QOV", flags, 0);
    EXPECT_EQ(outcome.status, QOV_OK);
    EXPECT_EQ(outcome.calls, flags != 0
                                 ? (std::vector<std::string>{"sync file", "name", "sync folder"})
                                 : std::vector<std::string>{"name"});
    EXPECT_EQ(ToHex(ReadFile(dir / "NEW.QOV")),
              ToHex(Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi"));
  }
}

TEST(AddSync, ASyncThatFailsFailsTheAddAndUndoesIt) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Old);
  Outcome outcome = Add(dir, "ARC.QOV", QOV_ADD_SYNC, EIO);
  EXPECT_EQ(outcome.status, QOV_ESYS);
  EXPECT_EQ(outcome.error, EIO);
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(Old));

  outcome = Add(dir, "NEW.QOV", QOV_ADD_SYNC, EIO);
  EXPECT_EQ(outcome.status, QOV_ESYS);
  EXPECT_EQ(outcome.error, EIO);
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"sync file"});
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "a.txt"}));
}

}  // namespace
