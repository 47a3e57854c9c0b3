// SIGINT in the middle of a long copy into an existing file: the run ends at once with 255 and
// no FailureReport. An append is undone first, the archive left as it was; an extraction keeps
// the blocks written before it. (A new archive is never left behind: new_archive_test.cpp.)

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

struct InterruptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string archive;  // BIG.QOV before the run
  bool memberPresent;   // BIG.DAT is in the folder
  Fault stalledRead;    // the read that is in progress when SIGINT comes
  const char* output;   // the file being written
  std::string expected;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

// Slot 0 for BIG.DAT: DataOffset 3300, DataSize 65536.
const std::string BigSlot =
    Hex("42 49 47 2E 44 41 54 00 00 00 00 00 00 00 E4 0C 00 00 00 00 01 00");
// 64 KiB: 32 full blocks.
const std::string Big = Pattern(65536, 7);
const std::string BigArchive = BigSlot + std::string(3278, '\0') + Big;
// One member, A.TXT ("abc"); then BIG.DAT added behind it in slot 1 (DataOffset 3303).
const std::string SmallArchive =
    Hex("41 2E 54 58 54 00 00 00 00 00 00 00 00 00 E4 0C 00 00 03 00 00 00") +
    std::string(3278, '\0') + "abc";
const std::string SmallArchiveWithBig =
    Hex("41 2E 54 58 54 00 00 00 00 00 00 00 00 00 E4 0C 00 00 03 00 00 00") +
    Hex("42 49 47 2E 44 41 54 00 00 00 00 00 00 00 E7 0C 00 00 00 00 01 00") +
    std::string(3256, '\0') + "abc";

class InterruptTest : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptTest, EndsWith255AndNoReport) {
  const InterruptCase& c = GetParam();
  ScratchDir dir;
  ScratchDir markers;
  if (!c.archive.empty()) WriteFile(dir / "BIG.QOV", c.archive);
  if (c.memberPresent) WriteFile(dir / "BIG.DAT", Big);
  const std::string marker = markers / "stalled";
  RunOptions options = FaultOptions(c.stalledRead);
  options.environment.push_back("DEQOV_FAULT_STALL=" + marker);

  Spawned child = Spawn(c.arguments, dir.path(), options);
  const bool stalled = AwaitFile(marker);
  kill(child.pid, SIGINT);
  const RunResult run = Finish(child);
  ASSERT_TRUE(stalled) << "the copy never reached the planned read";

  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(FileSize(dir / c.output), static_cast<long>(c.expected.size()));
  EXPECT_TRUE(ReadFile(dir / c.output) == c.expected);
}

// Each run stalls in the read of the fifth block of BIG.DAT, four blocks being written.
INSTANTIATE_TEST_SUITE_P(
    Interrupt, InterruptTest,
    testing::Values(InterruptCase{"Add",
                                  {"-a", "big.qov", "big.dat"},
                                  SmallArchive,
                                  true,
                                  Covering("read", "BIG.DAT", 4 * 2048, 0),
                                  "BIG.QOV",
                                  SmallArchive},
                    InterruptCase{"Extract",
                                  {"-e", "big.qov", "*.*"},
                                  BigArchive,
                                  false,
                                  Covering("read", "BIG.QOV", 3300 + 4 * 2048, 0),
                                  "BIG.DAT",
                                  Big.substr(0, 4 * 2048)}),
    [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

// As under nohup or in the background job of a script: a run started with SIGINT ignored keeps
// it ignored and completes.
TEST(Interrupt, IgnoredFromTheStartStaysIgnored) {
  ScratchDir dir;
  ScratchDir markers;
  WriteFile(dir / "BIG.QOV", SmallArchive);
  WriteFile(dir / "BIG.DAT", Big);
  RunOptions options = FaultOptions(Covering("read", "BIG.DAT", 4 * 2048, 0));
  options.environment.push_back("DEQOV_FAULT_STALL=" + markers / "stalled");
  options.environment.push_back("DEQOV_FAULT_RESUME=" + markers / "go");
  options.interruptIgnored = true;
  Spawned child = Spawn({"-a", "big.qov", "big.dat"}, dir.path(), options);
  const bool stalled = AwaitFile(markers / "stalled");
  kill(child.pid, SIGINT);
  WriteFile(markers / "go", "");
  const RunResult run = Finish(child);
  ASSERT_TRUE(stalled);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(ReadFile(dir / "BIG.QOV") == SmallArchiveWithBig + Big);
}

}  // namespace
