// An add that is killed, stopped by a full disk, or given a file that shrinks while it is copied.
// A killed append leaves its slot empty (its bytes, as many as came, behind the old end and
// claimed by nobody); a full disk undoes the append; a file that shrinks is stored as what came.
// Either way a further add and an extraction give every complete member byte for byte, and the
// damaged one never comes back as a prefix filled up with zero bytes.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

const std::string FirstSlot = Slot("A.TXT", "E4 0C 00 00", "03 00 00 00");
const std::string Start = Directory({FirstSlot}) + "abc";  // 3303 bytes
const std::string M = Pattern(5000, 4);                    // 88 13 00 00
const std::string N = Pattern(1000, 5);                    // E8 03 00 00

enum class Damage { Kill, FullDisk, Shrink };

struct DamageCase {
  const char* what;
  Damage damage;
  bool newArchive;        // M.BIN is the first member
  std::string after;      // the archive after the damaged add
  size_t nSlotAt;         // where N.BIN's slot goes in the further add
  std::string nSlot;      // N.BIN's slot after it
  bool mRestored;         // M.BIN comes back from the extraction
  std::string restoredM;  // as this
};

// The damage strikes after M.BIN's first block, when its second is read.
std::vector<DamageCase> Cases() {
  return {
      {"kill -9 during an append", Damage::Kill, false,
       Directory({FirstSlot, Slot("M.BIN", "E7 0C 00 00", "00 00 00 00")}) + "abc" +
           M.substr(0, 2048),
       44, Slot("N.BIN", "E7 14 00 00", "E8 03 00 00"), true, ""},
      {"full disk during an append", Damage::FullDisk, false, Start, 22,
       Slot("N.BIN", "E7 0C 00 00", "E8 03 00 00"), false, ""},
      {"file shrinks during an append", Damage::Shrink, false,
       Directory({FirstSlot, Slot("M.BIN", "E7 0C 00 00", "B8 0B 00 00")}) + "abc" +
           M.substr(0, 3000),
       44, Slot("N.BIN", "9F 18 00 00", "E8 03 00 00"), true, M.substr(0, 3000)},
      {"file shrinks during a first add", Damage::Shrink, true,
       Directory({Slot("M.BIN", "E4 0C 00 00", "B8 0B 00 00")}) + M.substr(0, 3000), 22,
       Slot("N.BIN", "9C 18 00 00", "E8 03 00 00"), true, M.substr(0, 3000)},
  };
}

RunResult DamagedAdd(const DamageCase& c, const ScratchDir& dir) {
  const std::vector<std::string> add = {"-a", "arc.qov", "m.bin"};
  if (c.damage == Damage::FullDisk) {
    RunOptions options;
    options.fileSizeLimit = 5000;
    return RunDeqov(add, dir.path(), options);
  }
  ScratchDir markers;
  RunOptions options = FaultOptions(Covering("read", "M.BIN", 2048, 0));
  options.environment.push_back("DEQOV_FAULT_STALL=" + markers / "stalled");
  options.environment.push_back("DEQOV_FAULT_RESUME=" + markers / "go");
  Spawned child = Spawn(add, dir.path(), options);
  const bool stalled = AwaitFile(markers / "stalled");
  if (c.damage == Damage::Kill) {
    kill(child.pid, SIGKILL);
  } else {
    EXPECT_EQ(truncate((dir / "M.BIN").c_str(), 3000), 0);
    WriteFile(markers / "go", "");
  }
  const RunResult run = Finish(child);
  EXPECT_TRUE(stalled) << "the add never reached the planned read";
  return run;
}

TEST(DamagedAdd, FurtherAddAndExtractionGiveEveryCompleteMember) {
  for (const DamageCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (!c.newArchive) WriteFile(dir / "ARC.QOV", Start);
    WriteFile(dir / "M.BIN", M);
    WriteFile(dir / "N.BIN", N);

    const RunResult damaged = DamagedAdd(c, dir);
    const int expectedCode = c.damage == Damage::Kill       ? 128 + SIGKILL
                             : c.damage == Damage::FullDisk ? 101
                                                            : 0;
    EXPECT_EQ(damaged.exitCode, expectedCode);
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV").substr(0, 66)), ToHex(c.after.substr(0, 66)));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == c.after);

    const RunResult further = RunDeqov({"-a", "arc.qov", "n.bin"}, dir.path());
    EXPECT_EQ(further.exitCode, 0);
    const std::string archive = ReadFile(dir / "ARC.QOV");
    EXPECT_EQ(ToHex(archive.substr(c.nSlotAt, 22)), ToHex(c.nSlot));
    EXPECT_TRUE(archive.substr(archive.size() - N.size()) == N);

    ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
    const RunResult extract = RunDeqov({"-e", "..\\arc.qov", "*.*"}, dir / "OUT");
    EXPECT_EQ(extract.exitCode, 0);
    if (!c.newArchive) {
      EXPECT_EQ(ReadFile(dir / "OUT/A.TXT"), "abc");
    }
    EXPECT_TRUE(ReadFile(dir / "OUT/N.BIN") == N) << "the further member differs";
    ASSERT_EQ(FileExists(dir / "OUT/M.BIN"), c.mRestored);
    if (!c.mRestored) continue;
    EXPECT_EQ(FileSize(dir / "OUT/M.BIN"), static_cast<long>(c.restoredM.size()));
    EXPECT_TRUE(ReadFile(dir / "OUT/M.BIN") == c.restoredM)
        << "the damaged member holds bytes that are not its own";
  }
}

// kill -9 at each point of an append: the slot claims nothing until every byte is in, so the
// member comes back empty, never as the bytes that came and zero bytes after them.
TEST(DamagedAdd, KilledAppendLeavesAnEmptyMemberAtEveryPoint) {
  const std::string big = Pattern(65536, 6);  // 32 blocks
  struct Case {
    const char* what;
    Fault stall;
    size_t stored;
  } const cases[] = {
      {"at the first block", Covering("read", "BIG.DAT", 0, 0), 0},
      {"in the middle", Covering("read", "BIG.DAT", 16 * 2048, 0), 16 * 2048},
      {"at the last block", Covering("read", "BIG.DAT", 31 * 2048, 0), 31 * 2048},
      // The second write of byte 40, after the slot's: the DataSize, every byte being in.
      {"at the DataSize", {"write", "ARC.QOV", 40, 2, 1, 0, nullptr}, big.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir markers;
    WriteFile(dir / "ARC.QOV", Start);
    WriteFile(dir / "BIG.DAT", big);
    RunOptions options = FaultOptions(c.stall);
    options.environment.push_back("DEQOV_FAULT_STALL=" + markers / "stalled");
    Spawned child = Spawn({"-a", "arc.qov", "big.dat"}, dir.path(), options);
    const bool stalled = AwaitFile(markers / "stalled");
    kill(child.pid, SIGKILL);
    const RunResult run = Finish(child);
    ASSERT_TRUE(stalled) << "the add never reached the planned call";
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    const std::string expected =
        Directory({FirstSlot, Slot("BIG.DAT", "E7 0C 00 00", "00 00 00 00")}) + "abc" +
        big.substr(0, c.stored);
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV").substr(0, 44)), ToHex(expected.substr(0, 44)));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == expected);
  }
}

}  // namespace
