// qov add: the archive's bytes after adding many files in one call, the names as stored, and
// the refusals that come before anything is written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

TEST(QovAdd, ManyFilesIntoANewArchive) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "notes").c_str(), 0755), 0);
  WriteFile(dir / "notes/report.txt", "hello");
  WriteFile(dir / "данные.dat", "abc");
  WriteFile(dir / "Mixed.Case", "");
  const RunResult run =
      RunQov({"add", "new.qov", "notes/report.txt", "данные.dat", "Mixed.Case"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // Base names, a to z upper-cased, Cyrillic letters kept as they are, in CP866.
  EXPECT_EQ(ToHex(ReadFile(dir / "new.qov")),
            ToHex(Directory({Slot("REPORT.TXT", "E4 0C 00 00", "05 00 00 00"),
                             Slot(Hex("A4 A0 AD AD EB A5") + ".DAT", "E9 0C 00 00", "03 00 00 00"),
                             Slot("MIXED.CASE", "EC 0C 00 00", "00 00 00 00")}) +
                  "helloabc"));
}

TEST(QovAdd, TenFilesIntoAnArchiveMadeByDeqov) {
  ScratchDir dir;
  WriteFile(dir / "first.txt", "1");
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "first.txt"}, dir.path()).exitCode, 0);
  std::vector<std::string> arguments{"add", "ARC.QOV"};
  std::string names = "FIRST.TXT\n", bytes = "1";
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "file%d.bin", i);
    WriteFile(dir / name, Pattern(100 + i, i));
    arguments.push_back(name);
    std::snprintf(name, sizeof name, "FILE%d.BIN\n", i);
    names += name;
    bytes += Pattern(100 + i, i);
  }
  const RunResult run = RunQov(arguments, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RunQov({"list", "ARC.QOV"}, dir.path()).out, names);
  EXPECT_EQ(RunQov({"extract", "-O", "ARC.QOV"}, dir.path()).out, bytes);
  EXPECT_EQ(RunQov({"test", "ARC.QOV"}, dir.path()).exitCode, 0);
}

struct Refusal {
  const char* what;
  std::vector<std::string> files;
  std::string err;
};

const Refusal Refusals[] = {
    {"a name of 13 characters",
     {"good.txt", "thirteen.char"},
     "qov: thirteen.char: not added: the name is longer than 12 characters\n"},
    {"a character CP866 lacks",
     {"über.txt"},
     "qov: über.txt: not added: the name has a character that the code page lacks\n"},
    {"a missing file",
     {"good.txt", "missing.txt"},
     "qov: missing.txt: cannot open: No such file or directory\n"},
    {"a folder", {"sub"}, "qov: sub: not added: Is a directory\n"},
    {"a backslash",
     {"back\\slash"},
     "qov: back\\slash: not added: the name holds \\, * or ?, which archives cannot store\n"},
    {"a star",
     {"st*r"},
     "qov: st*r: not added: the name holds \\, * or ?, which archives cannot store\n"},
    {"a control character",
     {"tab\there"},
     "qov: tab\\x09here: not added: the name holds control characters or invalid UTF-8\n"},
    {"a drive letter", {"c:x"}, "qov: c:x: not added: the name would begin with a drive letter\n"},
    {"the archive itself",
     {"good.txt", "ARC.QOV"},
     "qov: ARC.QOV: not added: it is the archive itself\n"},
    {"two at once",
     {"thirteen.char", "missing.txt"},
     "qov: thirteen.char: not added: the name is longer than 12 characters\n"
     "qov: missing.txt: cannot open: No such file or directory\n"},
};

TEST(QovAdd, RefusalsComeBeforeAnythingIsWritten) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  for (const Refusal& r : Refusals) {
    for (const bool existing : {true, false}) {
      if (!existing && r.files.back() == "ARC.QOV") continue;
      SCOPED_TRACE(std::string(r.what) + (existing ? "" : ", no archive yet"));
      ScratchDir dir;
      if (existing) WriteFile(dir / "ARC.QOV", archive);
      for (const char* name :
           {"good.txt", "thirteen.char", "über.txt", "back\\slash", "st*r", "tab\there", "c:x"}) {
        WriteFile(dir / name, "data");
      }
      ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
      std::vector<std::string> arguments{"add", "ARC.QOV"};
      arguments.insert(arguments.end(), r.files.begin(), r.files.end());
      const RunResult run = RunQov(arguments, dir.path());
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, r.err + "qov: ARC.QOV: nothing added\n");
      if (existing) {
        EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
      } else {
        EXPECT_FALSE(FileExists(dir / "ARC.QOV"));
      }
    }
  }
}

TEST(QovAdd, AnotherCodePageHasOtherCharacters) {
  ScratchDir dir;
  WriteFile(dir / "über.txt", "u");
  const RunResult run = RunQov({"add", "--charset", "CP437", "ARC.QOV", "über.txt"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // ü is 81 in code page 437; the upper-casing leaves it alone.
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")),
            ToHex(Directory({Slot(Hex("81") + "BER.TXT", "E4 0C 00 00", "01 00 00 00")}) + "u"));
  EXPECT_EQ(RunQov({"list", "--charset", "CP437", "ARC.QOV"}, dir.path()).out, "üBER.TXT\n");
}

TEST(QovAdd, ANameAddedAgainIsStoredTwiceWithAWarning) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1");
  WriteFile(dir / "a.txt", "2");
  ASSERT_EQ(mkdir((dir / "other").c_str(), 0755), 0);
  WriteFile(dir / "other/A.txt", "3");
  const RunResult run = RunQov({"add", "ARC.QOV", "a.txt", "other/A.txt"}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "qov: ARC.QOV: A.TXT: a member of that name is there already; added again\n"
            "qov: ARC.QOV: A.TXT: a member of that name is there already; added again\n");
  EXPECT_EQ(RunQov({"list", "ARC.QOV"}, dir.path()).out, "A.TXT\nA.TXT\nA.TXT\n");
  EXPECT_EQ(RunQov({"extract", "-O", "ARC.QOV"}, dir.path()).out, "123");
}

// The warning comes only for a name that was added again, not for one whose add failed.
TEST(QovAdd, NoAddedAgainWarningForAFileNotAdded) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1";
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", archive);
  WriteFile(dir / "a.txt", Pattern(5000, 1));
  RunOptions options;
  options.fileSizeLimit = 4096;
  const RunResult run = RunQov({"add", "ARC.QOV", "a.txt"}, dir.path(), options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "qov: a.txt: cannot add: File too large\n"
            "qov: ARC.QOV: 1 file not added\n");
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
}

// A member may have up to 2^31 - 1 bytes, but no archive has room for more than 2^31 - 3301,
// after its directory: each refusal says which limit it is. The files are sparse.
TEST(QovAdd, TooBigForAMemberOrForTheArchive) {
  const std::pair<int64_t, const char*> sizes[] = {
      {2147483648, "qov: big: not added: a member must stay below 2 GiB\n"},
      {2147483647, "qov: big: not added: with it the archive would reach 2 GiB\n"},
      {2147480348, "qov: big: not added: with it the archive would reach 2 GiB\n"},
  };
  for (const auto& [size, err] : sizes) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (existing ? ", an existing archive" : ""));
      ScratchDir dir;
      if (existing) WriteFile(dir / "ARC.QOV", Zeros(3300));
      SetLength(dir / "big", size);
      const RunResult run = RunQov({"add", "ARC.QOV", "big"}, dir.path());
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, std::string(err) + "qov: ARC.QOV: nothing added\n");
      EXPECT_EQ(FileSize(dir / "ARC.QOV"), existing ? 3300 : -1);
    }
  }
}

TEST(QovAdd, MoreFilesThanFreeSlotsAddsNone) {
  std::vector<std::string> slots;
  for (int k = 0; k < 149; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d", k);
    slots.push_back(Slot(name, "E4 0C 00 00", "00 00 00 00"));
  }
  // One byte of data, so that the 150th slot is usable.
  const std::string archive = Directory(slots) + "x";
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", archive);
  WriteFile(dir / "one", "1");
  WriteFile(dir / "two", "2");
  const RunResult run = RunQov({"add", "ARC.QOV", "one", "two"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qov: ARC.QOV: nothing added: room for 1 more member only\n");
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
}

TEST(QovAdd, AFileNamedLikeAnOptionAfterTheDoubleDash) {
  ScratchDir dir;
  WriteFile(dir / "-x", "dash");
  const RunResult run = RunQov({"add", "ARC.QOV", "--", "-x"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RunQov({"list", "ARC.QOV"}, dir.path()).out, "-X\n");
}

}  // namespace
