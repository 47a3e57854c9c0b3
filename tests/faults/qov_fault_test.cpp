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

}  // namespace
