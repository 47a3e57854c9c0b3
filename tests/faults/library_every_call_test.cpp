// libqov's adds and extractions with the 1st, 2nd, 3rd ... call of the library failing, until a
// call meets no failure. Whichever call fails, the status says so, and the files are what a user
// may rely on: the archive is unchanged or the add complete (a failed add is undone), a new
// archive is there whole or not at all, no temporary file stays, and an extraction writes only
// the member's own bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "every_call.h"

namespace {

// The driver prints a line for each call that failed: none when it succeeded.
void ExpectStatusSaid(const RunResult& run) {
  EXPECT_LE(run.exitCode, 1) << "not the driver's own end";
  EXPECT_EQ(run.exitCode == 0, run.out.empty()) << run.out;
}

void PutArchiveAndMember(const ScratchDir& dir) {
  WriteFile(dir / "A.QOV", Fixture);
  WriteFile(dir / "L.BIN", LargeMember);
}

// The adds run also with QOV_ADD_SYNC, whose fsync calls may fail too.
const std::vector<std::vector<std::string>> SyncOrNot = {{}, {"sync"}};

std::vector<std::string> AddArguments(const char* archive, const std::vector<std::string>& sync) {
  std::vector<std::string> arguments = {"add", archive, "L.BIN", "L.BIN"};
  arguments.insert(arguments.end(), sync.begin(), sync.end());
  return arguments;
}

TEST(LibraryEveryCallFails, AddToAnArchive) {
  for (const std::vector<std::string>& sync : SyncOrNot) {
    SCOPED_TRACE(sync.empty() ? "" : "synced");
    EveryCallFails(
        LIBQOV_FAULTY, AddArguments("A.QOV", sync), PutArchiveAndMember,
        [](const ScratchDir& dir, const RunResult& run) {
          ExpectStatusSaid(run);
          const std::string archive = ReadFile(dir / "A.QOV");
          EXPECT_TRUE(archive == LargeAppended || (run.exitCode != 0 && archive == Fixture))
              << archive.size() << " bytes, neither the old archive nor the new";
          // An add that is complete is reported so, whatever fails after it.
          if (archive == LargeAppended) {
            EXPECT_EQ(run.out.find("qov_add_fd"), std::string::npos) << run.out;
          }
          EXPECT_TRUE(ReadFile(dir / "L.BIN") == LargeMember);
          ExpectEntriesAmong(dir.path(), {"A.QOV", "L.BIN"});
        });
  }
}

TEST(LibraryEveryCallFails, AddMakingTheArchive) {
  for (const std::vector<std::string>& sync : SyncOrNot) {
    // Unnamed files, and hidden names where the file system has none.
    for (const char* unnamed : {"DEQOV_FAULT_NO_TMPFILE=0", "DEQOV_FAULT_NO_TMPFILE=1"}) {
      SCOPED_TRACE(std::string(unnamed) + (sync.empty() ? "" : ", synced"));
      EveryCallFails(
          LIBQOV_FAULTY, AddArguments("N.QOV", sync),
          [](const ScratchDir& dir) { WriteFile(dir / "L.BIN", LargeMember); },
          [synced = !sync.empty()](const ScratchDir& dir, const RunResult& run) {
            ExpectStatusSaid(run);
            // Once it has its name the archive is whole, even when a later call fails.
            ExpectNoneOrWhole(dir / "N.QOV", LargeNewArchive, run.exitCode == 0);
            // And the add is complete: only a folder that fails to sync then fails it.
            if (!synced && FileExists(dir / "N.QOV")) {
              EXPECT_EQ(run.out.find("qov_add_fd"), std::string::npos) << run.out;
            }
            ExpectEntriesAmong(dir.path(), {"N.QOV", "L.BIN"});
          },
          {unnamed});
    }
  }
}

TEST(LibraryEveryCallFails, ExtractAMember) {
  EveryCallFails(
      LIBQOV_FAULTY, {"extract", "A.QOV", "L.BIN", "OUT"},
      [](const ScratchDir& dir) { WriteFile(dir / "A.QOV", LargeNewArchive); },
      [](const ScratchDir& dir, const RunResult& run) {
        ExpectStatusSaid(run);
        EXPECT_TRUE(ReadFile(dir / "A.QOV") == LargeNewArchive) << "the archive changed";
        ExpectNoneOrPrefix(dir / "OUT", LargeMember, run.exitCode == 0);
        ExpectEntriesAmong(dir.path(), {"A.QOV", "OUT"});
      });
}

}  // namespace
