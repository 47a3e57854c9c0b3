// A DirectoryEnd past 3300 shows the slots after the 150 to every walk that lists or restores.
// An add that fills the last FreeSlot makes such a slot visible, and its bytes must stay its
// own: deqov -a and qov add put the new member behind its claim, and deqov -e and qov extract
// then restore what the member held before the add.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// Z.TXT, in slot 150, claims 3323..3326, past the archive's end.
const std::string Z = Slot("Z.TXT", "FB 0C 00 00", "04 00 00 00");

TEST(SlotPast150, AnAddThatShowsItLeavesItsBytesAlone) {
  struct Case {
    const char* what;
    std::string archive;
    size_t freeSlot;  // where X.TXT goes, at 3327 behind Z.TXT's claim
  };
  const Case cases[] = {
      // A.TXT holds the "a" at 3322 and so makes DirectoryEnd 3322: slots 0 to 150.
      {"slot 149 free", ThroughSlot150(Slot("A.TXT", "FA 0C 00 00", "01 00 00 00"), Zeros(22), Z),
       149},
      // X.TXT's DataOffset becomes DirectoryEnd, past every slot the file holds.
      {"slot 0 free", ThroughSlot150(Zeros(22), Slot("B", "FA 0C 00 00", "00 00 00 00"), Z), 0},
  };
  struct Program {
    const char* what;
    std::string path;
    std::vector<std::string> arguments;
  };
  // The archive with slot 0 free is no archive to qov's eyes until it is forced.
  const Program programs[] = {
      {"deqov -a", "", {"-a", "ARC.QOV", "X.TXT"}},
      {"qov add", QOV_BINARY, {"add", "--force", "ARC.QOV", "X.TXT"}},
  };
  for (const Case& c : cases) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(c.what) + ", " + program.what);
      ScratchDir dir;
      WriteFile(dir / "ARC.QOV", c.archive);
      WriteFile(dir / "X.TXT", "xyz");
      RunOptions options;
      options.program = program.path;
      ExpectSilentSuccess(RunDeqov(program.arguments, dir.path(), options));
      // The old bytes but the new slot, then the 4 zero bytes that Z.TXT claims, then X.TXT.
      const std::string newSlot = Slot("X.TXT", "FF 0C 00 00", "03 00 00 00");
      std::string expected = c.archive + Zeros(4) + "xyz";
      expected.replace(c.freeSlot * 22, 22, newSlot);
      const std::string after = ReadFile(dir / "ARC.QOV");
      EXPECT_EQ(ToHex(after.substr(c.freeSlot * 22, 22)), ToHex(newSlot));
      EXPECT_EQ(ToHex(after.substr(3300)), ToHex(expected.substr(3300)));
      EXPECT_TRUE(after == expected) << "the archive differs";

      ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
      ExpectSilentSuccess(RunDeqov({"-e", "..\\ARC.QOV", "*.*"}, dir / "OUT"));
      EXPECT_EQ(ToHex(ReadFile(dir / "OUT/Z.TXT")), ToHex(Zeros(4)));
      EXPECT_EQ(ReadFile(dir / "OUT/X.TXT"), "xyz");
      options.program = QOV_BINARY;
      const RunResult extract =
          RunDeqov({"extract", "-q", "-O", "ARC.QOV", "Z.TXT"}, dir.path(), options);
      // Where slot 0 was free, the bytes of Z.TXT now start inside the Directory, which qov
      // tells with exit 1: the bytes are what counts here.
      EXPECT_EQ(ToHex(extract.out), ToHex(Zeros(4)));
    }
  }
}

}  // namespace
