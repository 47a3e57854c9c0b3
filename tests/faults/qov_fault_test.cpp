// qov over the faulty seam, with chosen calls failing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "every_call.h"
#include "fault_run.h"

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

}  // namespace
