// A new archive appears whole or not at all: a first add ended by SIGINT or SIGKILL in the middle
// of its copy leaves no archive and no temporary file, and a run that finds the archive created
// by another run meanwhile adds its member to that one.

#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// 64 KiB: 32 full blocks; the empty tail needs no read.
const std::string Big = Pattern(65536, 3);

// The options that stall the run in the read of `file` at `offset` until `resume` appears (never,
// when empty); with `hidden`, on a file system without unnamed files.
RunOptions StallAt(const char* file, long offset, const std::string& marker,
                   const std::string& resume, bool hidden) {
  RunOptions options = FaultOptions(Covering("read", file, offset, 0));
  options.environment.push_back("DEQOV_FAULT_STALL=" + marker);
  if (!resume.empty()) options.environment.push_back("DEQOV_FAULT_RESUME=" + resume);
  if (hidden) options.environment.push_back("DEQOV_FAULT_NO_TMPFILE=1");
  return options;
}

struct EndCase {
  const char* what;
  int signal;
  int block;  // the block being read, from 0
  bool hidden;
};

TEST(NewArchive, EndedDuringItsCopyLeavesNothing) {
  const EndCase cases[] = {
      {"SIGINT at the first block", SIGINT, 0, false},
      {"SIGINT in the middle", SIGINT, 16, false},
      {"SIGINT at the last block", SIGINT, 31, false},
      {"SIGINT, hidden file", SIGINT, 8, true},
      {"SIGKILL at the first block", SIGKILL, 0, false},
      {"SIGKILL after 4 blocks", SIGKILL, 4, false},
      {"SIGKILL in the middle", SIGKILL, 19, false},
      {"SIGKILL at the last block", SIGKILL, 31, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir markers;
    WriteFile(dir / "BIG.DAT", Big);
    Spawned child = Spawn({"-a", "big.qov", "big.dat"}, dir.path(),
                          StallAt("BIG.DAT", c.block * 2048L, markers / "stalled", "", c.hidden));
    const bool stalled = AwaitFile(markers / "stalled");
    kill(child.pid, c.signal);
    const RunResult run = Finish(child);
    ASSERT_TRUE(stalled) << "the copy never reached block " << c.block;
    EXPECT_EQ(run.exitCode, c.signal == SIGINT ? 255 : 128 + SIGKILL);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"BIG.DAT"});

    // The next add makes the archive afresh.
    const RunResult again = RunDeqov({"-a", "big.qov", "big.dat"}, dir.path());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(ReadFile(dir / "BIG.QOV") ==
                Directory({Slot("BIG.DAT", "E4 0C 00 00", "00 00 01 00")}) + Big);
  }
}

const std::string MemberA = Pattern(5000, 1);  // 88 13 00 00
const std::string MemberB = Pattern(700, 2);   // BC 02 00 00

// Creator A has made its archive but for the tail of A.BIN when the archive appears: made by
// creator B, or already full. A then adds to what it finds.
TEST(NewArchive, CreatorThatFindsTheArchiveMadeMeanwhileAppendsToIt) {
  std::string full;
  for (int k = 0; k < 150; ++k) full += Slot("E.TXT", "E4 0C 00 00", "00 00 00 00");
  struct Case {
    const char* what;
    bool hidden;
    bool fullArchive;  // instead of B's archive, a full one appears
  };
  const Case cases[] = {
      {"unnamed file", false, false},
      {"hidden file", true, false},
      {"the archive that appeared is full", false, true},
      {"hidden file, the archive that appeared is full", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir markers;
    WriteFile(dir / "A.BIN", MemberA);
    WriteFile(dir / "B.BIN", MemberB);
    // A.BIN is read as two blocks and the tail, from byte 4096.
    Spawned creatorA = Spawn({"-a", "arc.qov", "a.bin"}, dir.path(),
                             StallAt("A.BIN", 4096, markers / "stalled", markers / "go", c.hidden));
    const bool stalled = AwaitFile(markers / "stalled");
    RunResult creatorB;
    if (c.fullArchive) {
      WriteFile(dir / "ARC.QOV", full);
    } else {
      creatorB = RunDeqov({"-a", "arc.qov", "b.bin"}, dir.path());
    }
    WriteFile(markers / "go", "");
    const RunResult runA = Finish(creatorA);
    ASSERT_TRUE(stalled);
    if (c.fullArchive) {
      EXPECT_EQ(runA.exitCode, 1);
      EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == full) << "the full archive changed";
    } else {
      EXPECT_EQ(creatorB.exitCode, 0);
      EXPECT_EQ(runA.exitCode, 0);
      EXPECT_EQ(runA.out, "");
      const std::string expected = Directory({Slot("B.BIN", "E4 0C 00 00", "BC 02 00 00"),
                                              Slot("A.BIN", "A0 0F 00 00", "88 13 00 00")}) +
                                   MemberB + MemberA;
      const std::string archive = ReadFile(dir / "ARC.QOV");
      EXPECT_EQ(ToHex(archive.substr(0, 44)), ToHex(expected.substr(0, 44)));
      EXPECT_TRUE(archive == expected);
    }
    // No temporary file is left.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.BIN", "ARC.QOV", "B.BIN"}));
  }
}

}  // namespace
