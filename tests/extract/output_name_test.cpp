// Output names come from the archive: where the restored files land, and the names that are
// refused before anything is created for them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// The ASSERT inside ends only this helper, not the calling test: after a failed mkdir the test is
// marked as failed but its next statements still run.
void MakeFolder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// Outside places that a name escaping the folder could reach.
const char* const OutsidePaths[] = {"/TMP/X", "/tmp/X", "/tmp/x", "/X", "/x"};

// Seven names are each tried under *.* and by their own name, less the one pair skipped below, so
// 13 runs. Each gets a fresh folder, so nothing left by one run can hide what the next one does.
TEST(OutputName, NamesThatLeaveTheFolderAreRefusedWith005) {
  // The last name would resolve to work/X, still inside the folder, and is refused all the same.
  // A/../../X climbs one level further, to outer/X.
  const char* const names[] = {"/TMP/X", "\\X", "C:X", "c:X", "..\\X", "A/../../X", "A\\..\\X"};
  std::vector<bool> existedBefore;
  // These are real paths of the machine and may exist already, so the test compares before and
  // after instead of expecting them to be absent.
  for (const char* path : OutsidePaths) existedBefore.push_back(FileExists(path));

  for (const char* name : names) {
    for (bool all : {true, false}) {
      SCOPED_TRACE(std::string(name) + (all ? " under *.*" : " by name"));
      // The run happens in outer/work, which holds the archive and an empty folder A.
      ScratchDir outer;
      const std::string work = outer / "work";
      MakeFolder(work);
      // With A present, the names that go through it cannot fail merely for a missing directory,
      // which would give code 003 instead of 005.
      MakeFolder(work + "/A");
      // The directory takes 3300 bytes, 0x0CE4, stored low byte first as E4 0C 00 00. "ok" lies
      // there with length 2, and "bad" follows at 3302, E6 0C 00 00, with length 3.
      const std::string archive = Directory({
                                      Slot("OK.TXT", "E4 0C 00 00", "02 00 00 00"),
                                      Slot(name, "E6 0C 00 00", "03 00 00 00"),
                                  }) +
                                  "okbad";
      WriteFile(work + "/ARC.QOV", archive);
      const std::string argument = all ? "*.*" : name;
      if (!all && argument[0] == 'c') continue;  // an argument is upper-cased: no such match
      const RunResult run = RunDeqov({"-e", "ARC.QOV", argument}, work);
      EXPECT_EQ(run.exitCode, 5);
      EXPECT_TRUE(IsFailureReport(run.out, "005")) << ToHex(run.out);
      EXPECT_EQ(run.err, "");
      // A file written through ..\X or A/../../X would show up here, next to work.
      EXPECT_EQ(Entries(outer.path()), std::vector<std::string>{"work"});
      EXPECT_EQ(Entries(work + "/A"), std::vector<std::string>{});
      // Under *.* the member ahead of the refused one is already restored and stays; by name only
      // the refused member is selected, so OK.TXT must not appear.
      if (all) {
        EXPECT_EQ(Entries(work), (std::vector<std::string>{"A", "ARC.QOV", "OK.TXT"}));
        EXPECT_EQ(ReadFile(work + "/OK.TXT"), "ok");
      } else {
        EXPECT_EQ(Entries(work), (std::vector<std::string>{"A", "ARC.QOV"}));
      }
      for (size_t i = 0; i < std::size(OutsidePaths); ++i) {
        EXPECT_EQ(FileExists(OutsidePaths[i]), existedBefore[i]) << OutsidePaths[i];
      }
    }
  }
}

// Both separators are accepted, and ..AB is an ordinary name: two leading dots do not make it a
// parent folder.
TEST(OutputName, ADirectoryPartIsHonouredWhateverItsCase) {
  ScratchDir dir;
  MakeFolder(dir / "sub");
  // The old content is longer than the one-byte member, so a file overwritten without being cut
  // would read "yld".
  WriteFile(dir / "sub/y.txt", "old");
  const std::string archive = Directory({
                                  Slot("SUB\\X.TXT", "E4 0C 00 00", "01 00 00 00"),
                                  Slot("SUB/Y.TXT", "E5 0C 00 00", "01 00 00 00"),
                                  Slot("..AB", "E6 0C 00 00", "01 00 00 00"),
                              }) +
                              "xyz";
  WriteFile(dir / "ARC.QOV", archive);
  const RunResult run = RunDeqov({"-e", "ARC.QOV", "*.*"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"..AB", "ARC.QOV", "sub"}));
  // A new file takes its name as stored, while an existing one keeps its spelling on disk.
  EXPECT_EQ(Entries(dir / "sub"), (std::vector<std::string>{"X.TXT", "y.txt"}));
  EXPECT_EQ(ReadFile(dir / "sub/X.TXT"), "x");
  EXPECT_EQ(ReadFile(dir / "sub/y.txt"), "y");
  EXPECT_EQ(ReadFile(dir / "..AB"), "z");
}

// The bad member comes second, so each case also shows that a member restored before the failure
// is kept whole.
TEST(OutputName, AnOutputThatCannotBeCreatedEndsTheRun) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"NOSUB\\X.TXT", "003"},  // a missing directory
      {"RO.TXT", "005"},        // an existing read-only file
      {"SUB", "005"},           // a directory of that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // This folder is what the name SUB collides with; it must also stay empty, since nothing may
    // be restored into it instead.
    MakeFolder(dir / "sub");
    WriteFile(dir / "ro.txt", "keep");
    MakeReadOnly(dir / "ro.txt");
    WriteFile(dir / "ARC.QOV", Directory({
                                   Slot("OK.TXT", "E4 0C 00 00", "02 00 00 00"),
                                   Slot(c.name, "E6 0C 00 00", "03 00 00 00"),
                               }) + "okbad");
    const RunResult run = RunDeqov({"-e", "ARC.QOV", "*.*"}, dir.path());
    // std::stoi reads base ten despite the leading zeros, so "003" gives 3.
    EXPECT_EQ(run.exitCode, std::stoi(c.code));
    EXPECT_TRUE(IsFailureReport(run.out, c.code)) << ToHex(run.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{"ARC.QOV", "OK.TXT", "ro.txt", "sub"}));
    EXPECT_EQ(ReadFile(dir / "OK.TXT"), "ok");
    EXPECT_EQ(ReadFile(dir / "ro.txt"), "keep");
    EXPECT_EQ(Entries(dir / "sub"), std::vector<std::string>{});
  }
}

TEST(OutputName, TheArchiveItselfIsNeverTruncated) {
  // self.qov holds a member of its own name; restoring it would cut the archive being read.
  const std::string archive = Directory({
                                  Slot("OK.TXT", "E4 0C 00 00", "02 00 00 00"),
                                  Slot("SELF.QOV", "E6 0C 00 00", "03 00 00 00"),
                              }) +
                              "okbad";
  // *.* meets the archive's own name after OK.TXT; SELF, a prefix, selects that member alone.
  for (const char* argument : {"*.*", "SELF"}) {
    SCOPED_TRACE(argument);
    ScratchDir dir;
    WriteFile(dir / "self.qov", archive);
    const RunResult run = RunDeqov({"-e", "self.qov", argument}, dir.path());
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(IsFailureReport(run.out, "005")) << ToHex(run.out);
    EXPECT_TRUE(ReadFile(dir / "self.qov") == archive) << "size " << FileSize(dir / "self.qov");
    EXPECT_FALSE(FileExists(dir / "SELF.QOV"));
  }
  // Nor is a second link of it replaced: the name keeps the archive.
  for (const char* argument : {"*.*", "SELF"}) {
    SCOPED_TRACE(std::string("a second link, ") + argument);
    ScratchDir dir;
    WriteFile(dir / "arc.qov", archive);
    // Both names now denote one inode, so comparing the output name with arc.qov would not reveal
    // that it is the archive.
    ASSERT_EQ(link((dir / "arc.qov").c_str(), (dir / "self.qov").c_str()), 0);
    const RunResult run = RunDeqov({"-e", "arc.qov", argument}, dir.path());
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(IsFailureReport(run.out, "005")) << ToHex(run.out);
    struct stat archiveInfo, linkInfo;
    ASSERT_EQ(stat((dir / "arc.qov").c_str(), &archiveInfo), 0);
    ASSERT_EQ(stat((dir / "self.qov").c_str(), &linkInfo), 0);
    // Unlinking self.qov and creating it anew would leave arc.qov intact, so the content check
    // alone would miss it; a differing inode number shows it.
    EXPECT_EQ(archiveInfo.st_ino, linkInfo.st_ino);
    EXPECT_TRUE(ReadFile(dir / "arc.qov") == archive);
  }
}

TEST(OutputName, CodePage866NamesAreCreatedInUtf8) {
  // "При.TXT" in code page 866, requested by its first two letters typed in UTF-8.
  const std::string stored = Hex("8F E0 A8") + ".TXT";
  // The three letters take one byte each in the archive and two on disk: 8F becomes D0 9F, E0
  // becomes D1 80, A8 becomes D0 B8. The second and third are lower-case and stay so.
  const std::string onDisk = Hex("D0 9F D1 80 D0 B8") + ".TXT";
  for (const std::string& argument : {std::string("*.*"), Hex("D0 9F D1 80")}) {
    SCOPED_TRACE(ToHex(argument));
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({Slot(stored, "E4 0C 00 00", "02 00 00 00")}) + "pr");
    const RunResult run = RunDeqov({"-e", "ARC.QOV", argument}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", onDisk}));
    EXPECT_EQ(ReadFile(dir / onDisk), "pr");
  }
}

}  // namespace
