// A name longer than 79 characters is refused with 3, never cut: its first 79 characters can
// name another file, which the run would then read or overwrite.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

using Names = std::vector<std::string>;

const std::string Archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";

// A folder of 70 characters: with "/LIST.TXT" the name is 79 long; ".BACKUP" makes it 86.
const std::string Folder(70, 'F');

TEST(LongName, TheListingIsRefusedInsteadOfOverwritingTheCutName) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / Folder).c_str(), 0755), 0);
  WriteFile(dir / "ARC.QOV", Archive);
  WriteFile(dir / (Folder + "/list.txt"), "keep me");
  const RunResult run = RunDeqov({"-l", "ARC.QOV", Folder + "/LIST.TXT.BACKUP"}, dir.path());
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(IsFailureReport(run.out, "003")) << ToHex(run.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Entries(dir / Folder), Names{"list.txt"});
  EXPECT_EQ(ReadFile(dir / (Folder + "/list.txt")), "keep me");

  // 79 characters are taken as they are.
  EXPECT_EQ(RunDeqov({"-l", "ARC.QOV", Folder + "/LIST.TXT"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / (Folder + "/list.txt")).size(), 14u);
}

TEST(LongName, ArchivesAndFilesToAddAreRefusedToo) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  // 83 characters each; cut to 79, they would name FFF.../ARCHIVE1 and FFF.../MEMBER01.
  const std::string longArchive = Folder + "/ARCHIVE1.QOV";
  const std::string longFile = Folder + "/MEMBER01.TXT";
  const Case cases[] = {
      {"list", {"-l", longArchive, "LIST.TXT"}},
      {"extract all", {"-e", longArchive, "*.*"}},
      {"extract one", {"-e", longArchive, "A"}},
      {"add to it", {"-a", longArchive, "X.TXT"}},
      {"add a long file", {"-a", "ARC.QOV", longFile}},
      {"a first add of a long file", {"-a", "NEW.QOV", longFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / Folder).c_str(), 0755), 0);
    WriteFile(dir / "ARC.QOV", Archive);
    WriteFile(dir / (Folder + "/ARCHIVE1"), Archive);
    WriteFile(dir / (Folder + "/MEMBER01"), "cut name");
    WriteFile(dir / "X.TXT", "x");
    const RunResult run = RunDeqov(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(IsFailureReport(run.out, "003")) << ToHex(run.out);
    EXPECT_EQ(Entries(dir.path()), (Names{"ARC.QOV", Folder, "X.TXT"}));
    EXPECT_EQ(Entries(dir / Folder), (Names{"ARCHIVE1", "MEMBER01"}));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == Archive);
    EXPECT_TRUE(ReadFile(dir / (Folder + "/ARCHIVE1")) == Archive);
  }
}

}  // namespace
