// qov over the faulty seam, with chosen calls failing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "every_call.h"
#include "fault_run.h"
#include "support/archive_bytes.h"

namespace {

// A write that takes no bytes, again and again, is a full medium: the extraction fails with
// ENOSPC and leaves no file, instead of writing nothing for ever.
TEST(QovFaults, AWriteThatTakesNothingEndsTheExtraction) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Fixture);
  RunOptions options = FaultOptions(ShortWrite(nullptr, -1, "zero", 0));
  options.program = QOV_FAULTY;
  options.alarmSeconds = 20;
  const RunResult run = RunDeqov({"extract", "A.QOV", "B.TXT"}, dir.path(), options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("B.TXT"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"A.QOV"});
}

// The error of a folder that cannot be looked at is the one the system gave.
TEST(QovFaults, AnArchiveWhoseFolderCannotBeLookedAtSaysWhy) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
  WriteFile(dir / "M.BIN", Member);
  RunOptions options = FaultOptions(On("stat", "SUB", EIO));
  options.program = QOV_FAULTY;
  const RunResult run = RunDeqov({"add", "SUB/N.QOV", "M.BIN"}, dir.path(), options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qov: SUB/N.QOV: cannot open: Input/output error\n");
  EXPECT_EQ(Entries(dir / "SUB"), std::vector<std::string>{});
}

// The add is complete once the member is in: a failure to read the archive back after it is no
// failure of the add. qov reads back only the archive that its first add made with --sync (a run
// without it names its new archive at its end, and reads nothing back): the adds of its run read
// no Directory, and the library alone reads one back after an add to an archive.
TEST(QovFaults, AnAddStandsWhenTheArchiveCannotBeReadBack) {
  struct Case {
    const char* program;
    const char* archive;
    const std::string* before;  // nullptr: no archive yet
    int read;                   // the read of the archive's byte 0 that fails
    const std::string* after;
    std::vector<std::string> arguments;
    const char* out;  // with -v, qov names the entry that the library gave of the member
  };
  const std::vector<Case> cases = {
      {QOV_FAULTY,
       "N.QOV",
       nullptr,
       1,
       &NewArchive,
       {"add", "-v", "--sync", "N.QOV", "M.BIN"},
       "M.BIN\n"},
      {LIBQOV_FAULTY, "A.QOV", &Fixture, 3, &Appended, {"add", "A.QOV", "M.BIN", "M.BIN"}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ScratchDir dir;
    if (c.before != nullptr) WriteFile(dir / c.archive, *c.before);
    WriteFile(dir / "M.BIN", Member);
    Fault readBack = Covering("read", c.archive, 0, EIO);
    readBack.at = c.read;
    RunOptions options = FaultOptions(readBack);
    options.program = c.program;
    options.environment.push_back("DEQOV_FAULT_HIT=" + (dir / "HIT"));
    const RunResult run = RunDeqov(c.arguments, dir.path(), options);
    EXPECT_EQ(ReadFile(dir / "HIT").empty(), false) << "the read back was not made";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(ReadFile(dir / c.archive) == *c.after);
  }
}

// A signal in the middle of the copy of a regular file cancels the add, which is undone, and qov
// ends as the signal would have ended it: the copy stalls in its second block of 256 KiB until
// the signal has come.
TEST(QovFaults, ASignalDuringTheCopyOfAFileUndoesTheAdd) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1";
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an archive" : "no archive yet");
    ScratchDir dir;
    ScratchDir markers;
    if (existing) WriteFile(dir / "ARC.QOV", archive);
    WriteFile(dir / "BIG.DAT", Pattern(600000, 5));
    RunOptions options = FaultOptions(Covering("read", "BIG.DAT", 262144, 0));
    options.program = QOV_FAULTY;
    options.environment.push_back("DEQOV_FAULT_STALL=" + markers / "stalled");
    options.environment.push_back("DEQOV_FAULT_RESUME=" + markers / "go");
    Spawned child = Spawn({"add", "ARC.QOV", "BIG.DAT"}, dir.path(), options);
    const bool stalled = AwaitFile(markers / "stalled");
    kill(child.pid, SIGTERM);
    WriteFile(markers / "go", "");
    const RunResult run = Finish(child);
    ASSERT_TRUE(stalled) << "the copy never reached its second block";
    EXPECT_EQ(run.exitCode, 128 + SIGTERM);
    EXPECT_EQ(run.err, "");
    if (existing) {
      EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive) << "the archive changed";
    }
    const std::vector<std::string> left = existing ? std::vector<std::string>{"ARC.QOV", "BIG.DAT"}
                                                   : std::vector<std::string>{"BIG.DAT"};
    EXPECT_EQ(Entries(dir.path()), left);
  }
}

}  // namespace
