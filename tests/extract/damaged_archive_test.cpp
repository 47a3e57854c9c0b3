// Members whose data run past the end of the archive: the output still has DataSize bytes, the
// archive's bytes at their own positions and zero bytes behind them, without writing those
// zeros to disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// 3000 data bytes, none of them zero.
std::string MemberData() {
  return Pattern(3000, 1);
}

long BlocksOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_blocks) : -1;
}

TEST(PastTheEnd, OutputsHaveDataSizeBytesWithZerosBehindTheArchive) {
  const std::string data = MemberData();  // at 3300 to 6299
  const std::string archive =
      Directory({
          // 5000 bytes from 3300: 3000 bytes and 2000 beyond, across a block boundary.
          Slot("CROSS.BIN", "E4 0C 00 00", "88 13 00 00"),
          // 20 bytes from 6290 to standard output: 10 bytes and 10 beyond.
          Slot(std::string("\0S", 2), "92 18 00 00", "14 00 00 00"),
          // 2100 bytes from 6290: 10 bytes, then 2090 beyond, in the first block.
          Slot("TAIL.BIN", "92 18 00 00", "34 08 00 00"),
          // 2048 bytes from 4252, ending exactly where the archive ends.
          Slot("EXACT.BIN", "9C 10 00 00", "00 08 00 00"),
          // 3000 bytes from 8000, all beyond the end.
          Slot("BEYOND.BIN", "40 1F 00 00", "B8 0B 00 00"),
      }) +
      data;
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", archive);
  const RunResult run = RunDeqov({"-e", "ARC.QOV", "*.*"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ToHex(run.out), ToHex(data.substr(2990) + std::string(10, '\0')));
  struct Expected {
    const char* name;
    std::string content;
  };
  const Expected outputs[] = {
      {"CROSS.BIN", data + std::string(2000, '\0')},
      {"TAIL.BIN", data.substr(2990) + std::string(2090, '\0')},
      {"EXACT.BIN", data.substr(952)},
      {"BEYOND.BIN", std::string(3000, '\0')},
  };
  for (const Expected& output : outputs) {
    SCOPED_TRACE(output.name);
    EXPECT_EQ(FileSize(dir / output.name), static_cast<long>(output.content.size()));
    EXPECT_TRUE(ReadFile(dir / output.name) == output.content);
  }
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive);
}

TEST(PastTheEnd, ClaimsOfTwoGibibytesCostNoDiskBlocks) {
  // First a single such member, so that an output that is really written stops the test after
  // 2 GiB instead of 150 times that.
  {
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({Slot("HUGE", "E4 0C 00 00", "FF FF FF 7F")}));
    const RunResult run = RunDeqov({"-e", "ARC.QOV", "HU"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_EQ(FileSize(dir / "HUGE"), 2147483647L);
    ASSERT_LE(BlocksOf(dir / "HUGE"), 8) << "the zero bytes were written out";
  }
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory(NumberedSlots(150, "F", "E4 0C 00 00", "FF FF FF 7F")));
  const RunResult run = RunDeqov({"-e", "ARC.QOV", "*.*"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  long blocks = 0;
  for (int i = 0; i < 150; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%03d", i);
    EXPECT_EQ(FileSize(dir / name), 2147483647L) << name;
    blocks += BlocksOf(dir / name);
  }
  EXPECT_LE(blocks, 150 * 8);
}

}  // namespace
