// qov's extract, add and export with the 1st, 2nd, 3rd ... call of the program and of the library
// it links failing, until a run meets no failure. Whichever call fails, a failed run says why and
// ends with a nonzero status, and leaves only what a user may rely on: the archive unchanged or
// the add complete, every output absent or complete, no temporary file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "every_call.h"

namespace {

// A run that fails says why, and ends with a status of its own, never by a signal.
void ExpectFailureSaid(const RunResult& run) {
  EXPECT_LE(run.exitCode, 2) << run.err;
  if (run.exitCode != 0) {
    EXPECT_NE(run.err, "") << "exit code " << run.exitCode;
  }
}

// Runs tar, the reader of the export, in `folder`.
RunResult Tar(const std::vector<std::string>& arguments, const std::string& folder) {
  RunOptions options;
  options.program = "/usr/bin/tar";
  return RunDeqov(arguments, folder, options);
}

void PutFixture(const ScratchDir& dir) {
  WriteFile(dir / "A.QOV", Fixture);
}

TEST(QovEveryCallFails, Extract) {
  EveryCallFails(QOV_FAULTY, {"extract", "A.QOV"}, PutFixture,
                 [](const ScratchDir& dir, const RunResult& run) {
                   ExpectFailureSaid(run);
                   EXPECT_TRUE(ReadFile(dir / "A.QOV") == Fixture) << "the archive changed";
                   const bool succeeded = run.exitCode == 0;
                   ExpectNoneOrWhole(dir / "A.TXT", "abc", succeeded);
                   ExpectNoneOrWhole(dir / "B.TXT", MemberB, succeeded);
                   ExpectNoneOrWhole(dir / "C.TXT", "", succeeded);
                   ExpectEntriesAmong(dir.path(), {"A.QOV", "A.TXT", "B.TXT", "C.TXT"});
                 });
}

// The adds run plain and with --sync, whose fsync calls may fail too.
const std::vector<std::vector<std::string>> AddsToRun = {{"add", "A.QOV", "L.BIN"},
                                                         {"add", "--sync", "A.QOV", "L.BIN"}};

TEST(QovEveryCallFails, AddToAnArchive) {
  for (const std::vector<std::string>& arguments : AddsToRun) {
    SCOPED_TRACE(arguments[1]);
    EveryCallFails(
        QOV_FAULTY, arguments,
        [](const ScratchDir& dir) {
          PutFixture(dir);
          WriteFile(dir / "L.BIN", LargeMember);
        },
        [](const ScratchDir& dir, const RunResult& run) {
          ExpectFailureSaid(run);
          const std::string archive = ReadFile(dir / "A.QOV");
          EXPECT_TRUE(archive == LargeAppended || (run.exitCode != 0 && archive == Fixture))
              << archive.size() << " bytes, neither the old archive nor the new";
          // An add that is complete is reported so, whatever fails after it.
          if (archive == LargeAppended) {
            EXPECT_EQ(run.err.find("not added"), std::string::npos) << run.err;
          }
          ExpectEntriesAmong(dir.path(), {"A.QOV", "L.BIN"});
        });
  }
}

TEST(QovEveryCallFails, AddMakingTheArchive) {
  for (std::vector<std::string> arguments : AddsToRun) {
    SCOPED_TRACE(arguments[1]);
    arguments[arguments.size() - 2] = "N.QOV";
    EveryCallFails(
        QOV_FAULTY, arguments, [](const ScratchDir& dir) { WriteFile(dir / "L.BIN", LargeMember); },
        [synced = arguments[1] == "--sync"](const ScratchDir& dir, const RunResult& run) {
          ExpectFailureSaid(run);
          ExpectNoneOrWhole(dir / "N.QOV", LargeNewArchive, run.exitCode == 0);
          // Only a folder that fails to sync fails an add whose archive has its name.
          if (!synced && FileExists(dir / "N.QOV")) {
            EXPECT_EQ(run.err.find("not added"), std::string::npos) << run.err;
          }
          ExpectEntriesAmong(dir.path(), {"N.QOV", "L.BIN"});
        });
  }
}

TEST(QovEveryCallFails, Export) {
  EveryCallFails(
      QOV_FAULTY, {"export", "--format", "ustar", "-o", "OUT.TAR", "A.QOV"}, PutFixture,
      [](const ScratchDir& dir, const RunResult& run) {
        ExpectFailureSaid(run);
        EXPECT_TRUE(ReadFile(dir / "A.QOV") == Fixture) << "the archive changed";
        ExpectEntriesAmong(dir.path(), {"A.QOV", "OUT.TAR"});
        if (!FileExists(dir / "OUT.TAR")) {
          EXPECT_NE(run.exitCode, 0) << "OUT.TAR is missing";
          return;
        }
        // Whatever is there is the whole export, as tar reads it.
        const RunResult listing = Tar({"-tf", "OUT.TAR"}, dir.path());
        EXPECT_EQ(listing.exitCode, 0) << listing.err;
        EXPECT_EQ(listing.out, "A.TXT\nB.TXT\nC.TXT\n");
        for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"A.TXT", "abc"},
                                          {"B.TXT", MemberB},
                                          {"C.TXT", ""}}) {
          const RunResult member = Tar({"-xOf", "OUT.TAR", name}, dir.path());
          EXPECT_TRUE(member.exitCode == 0 && member.out == bytes) << name;
        }
      });
}

}  // namespace
