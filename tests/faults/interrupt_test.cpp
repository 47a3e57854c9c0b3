// SIGINT in the middle of a long copy into an existing file: the run ends at once with 255 and
// no FailureReport, and the blocks written before it stay. (A new archive is never left behind:
// new_archive_test.cpp.)

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/scratch.h"

namespace {

// 64 KiB: 32 full blocks.
std::string BigMember() {
  std::string bytes(65536, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 11 + i / 251) % 256);
  return bytes;
}

struct InterruptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string archive;  // BIG.QOV before the run
  bool memberPresent;   // BIG.DAT is in the folder
  int stallAtRead;      // the read that is in progress when SIGINT comes
  const char* output;   // the file being written
  std::string expected;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

// Slot 0 for BIG.DAT: DataOffset 3300, DataSize 65536.
const std::string BigSlot =
    Hex("42 49 47 2E 44 41 54 00 00 00 00 00 00 00 E4 0C 00 00 00 00 01 00");
const std::string Big = BigMember();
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
  std::vector<std::string> env = FaultEnvironment({"read", c.stallAtRead, 1, 0, nullptr, nullptr});
  env.push_back("DEQOV_FAULT_STALL=" + marker);

  Spawned child = SpawnDeqov(c.arguments, dir.path(), env);
  const bool stalled = AwaitFile(marker);
  kill(child.pid, SIGINT);
  const RunResult run = Finish(child);
  ASSERT_TRUE(stalled) << "the copy never reached read " << c.stallAtRead;

  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(FileSize(dir / c.output), static_cast<long>(c.expected.size()));
  EXPECT_TRUE(ReadFile(dir / c.output) == c.expected);
}

// Adding reads slots 0 and 1 (reads 1 and 2), then BIG.DAT block by block (reads 3 to 34); "*.*"
// reads slot 0 twice, then the member's blocks (reads 3 to 35).
INSTANTIATE_TEST_SUITE_P(
    Interrupt, InterruptTest,
    testing::Values(InterruptCase{"Add",
                                  {"-a", "big.qov", "big.dat"},
                                  SmallArchive,
                                  true,
                                  7,
                                  "BIG.QOV",
                                  SmallArchiveWithBig + Big.substr(0, 4 * 2048)},
                    InterruptCase{"Extract",
                                  {"-e", "big.qov", "*.*"},
                                  BigArchive,
                                  false,
                                  7,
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
  std::vector<std::string> env = FaultEnvironment({"read", 7, 1, 0, nullptr, nullptr});
  env.push_back("DEQOV_FAULT_STALL=" + markers / "stalled");
  env.push_back("DEQOV_FAULT_RESUME=" + markers / "go");
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);
  Spawned child = SpawnDeqov({"-a", "big.qov", "big.dat"}, dir.path(), env);
  sigaction(SIGINT, &previous, nullptr);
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
