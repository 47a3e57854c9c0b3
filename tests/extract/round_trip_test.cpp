// Files added with -a come back byte for byte with -e, under their upper-cased names.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// Deterministic bytes that no block boundary can hide: xorshift32 from `seed`.
std::string PseudoRandom(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Original {
  std::string onDisk;    // name of the file that is added
  std::string restored;  // name it comes back under
  size_t size;
};

const std::vector<Original> Originals = {
    {"empty.dat", "EMPTY.DAT", 0},
    {"one.dat", "ONE.DAT", 1},
    {"odd.bin", "ODD.BIN", 2047},
    {"block.bin", "BLOCK.BIN", 2048},
    {"over.bin", "OVER.BIN", 2049},
    {"some.kib", "SOME.KIB", 5 * 1024 + 3},
    {"big.mib", "BIG.MIB", 3 * 1024 * 1024 + 123},
};

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    uint32_t seed = 1;
    for (const Original& file : Originals) {
      contents_.push_back(PseudoRandom(file.size, seed++ * 2654435761u));
      WriteFile(source_ / file.onDisk, contents_.back());
      // The archive is created as FILES.QOV, its name upper-cased.
      const RunResult add = RunDeqov({"-a", "files.qov", file.onDisk}, source_.path());
      ASSERT_EQ(add.exitCode, 0) << file.onDisk << add.out;
    }
    WriteFile(target_ / "FILES.QOV", ReadFile(source_ / "FILES.QOV"));
  }

  ScratchDir source_;
  ScratchDir target_;
  std::vector<std::string> contents_;
};

TEST_F(RoundTrip, StarDotStarRestoresEveryFileUnderItsUpperCasedName) {
  const RunResult run = RunDeqov({"-e", "files.qov", "*.*"}, target_.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected{"FILES.QOV"};
  for (size_t i = 0; i < Originals.size(); ++i) {
    expected.push_back(Originals[i].restored);
    EXPECT_TRUE(ReadFile(target_ / Originals[i].restored) == contents_[i])
        << Originals[i].restored << " differs; size " << FileSize(target_ / Originals[i].restored);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(target_.path()), expected);
  EXPECT_TRUE(ReadFile(target_ / "FILES.QOV") == ReadFile(source_ / "FILES.QOV"));
}

TEST_F(RoundTrip, APrefixOfANameRestoresThatFileAlone) {
  const RunResult run = RunDeqov({"-e", "files.qov", "ov"}, target_.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(Entries(target_.path()), (std::vector<std::string>{"FILES.QOV", "OVER.BIN"}));
  EXPECT_TRUE(ReadFile(target_ / "OVER.BIN") == contents_[4]);
}

TEST_F(RoundTrip, AnExistingFileOfAnotherCaseIsOverwritten) {
  // one.dat exists in lower case in the source folder: it is the file that is written.
  WriteFile(source_ / "one.dat", "changed since it was added");
  const RunResult run = RunDeqov({"-e", "files.qov", "one.dat"}, source_.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(source_ / "one.dat"), contents_[1]);
  EXPECT_FALSE(FileExists(source_ / "ONE.DAT"));
}

// Reading a folder of thousands of names takes many transfers from the kernel; a file in another
// case is found wherever it falls among them, by the listing and by every member.
TEST(CaseLookup, NamesInAnotherCaseAreFoundInAFolderOfThousands) {
  ScratchDir dir;
  for (int i = 0; i < 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a-name-longer-than-any-member-%04d", i);
    WriteFile(dir / name, "");
  }
  std::vector<std::string> slots;
  std::string data;
  for (int i = 0; i < 150; ++i) {
    char upper[16];
    char lower[16];
    std::snprintf(upper, sizeof upper, "M%03d.DAT", i);
    std::snprintf(lower, sizeof lower, "m%03d.dat", i);
    slots.push_back(Slot(upper, 3300 + i, 1));
    data += static_cast<char>('A' + i % 26);
    WriteFile(dir / lower, "old");
  }
  WriteFile(dir / "ARC.QOV", Directory(slots) + data);
  WriteFile(dir / "list.txt", "old");

  ExpectSilentSuccess(RunDeqov({"-e", "ARC.QOV", "*.*"}, dir.path()));
  ExpectSilentSuccess(RunDeqov({"-l", "ARC.QOV", "LIST.TXT"}, dir.path()));
  for (int i = 0; i < 150; ++i) {
    char upper[16];
    char lower[16];
    std::snprintf(upper, sizeof upper, "M%03d.DAT", i);
    std::snprintf(lower, sizeof lower, "m%03d.dat", i);
    EXPECT_EQ(ReadFile(dir / lower), std::string(1, data[i])) << lower;
    EXPECT_FALSE(FileExists(dir / upper)) << upper;
  }
  EXPECT_EQ(ReadFile(dir / "list.txt").size(), 150u * 14);
  EXPECT_FALSE(FileExists(dir / "LIST.TXT"));
}

}  // namespace
