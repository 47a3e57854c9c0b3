// qov over the faulty seam, with chosen calls failing.

#include <gtest/gtest.h>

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

}  // namespace
