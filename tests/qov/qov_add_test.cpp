// qov add: the archive's bytes after adding many files in one call, the names as stored, and
// the refusals that come before anything is written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
  // Base names upper-cased, the Cyrillic letters as well, in CP866.
  EXPECT_EQ(ToHex(ReadFile(dir / "new.qov")),
            ToHex(Directory({Slot("REPORT.TXT", "E4 0C 00 00", "05 00 00 00"),
                             Slot(Hex("84 80 8D 8D 9B 85") + ".DAT", "E9 0C 00 00", "03 00 00 00"),
                             Slot("MIXED.CASE", "EC 0C 00 00", "00 00 00 00")}) +
                  "helloabc"));
}

// A run that makes the archive writes its Directory once, at its end: the archive is the one
// that adds of one file at a time make, a large file and an empty one among them.
TEST(QovAdd, ANewArchiveOfManyFilesIsTheOneMadeFileByFile) {
  ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"A.TXT", "hello"}, {"EMPTY", ""}, {"LARGE.BIN", Pattern(300000, 3)}, {"B.TXT", "abc"}};
  std::vector<std::string> together = {"add", "ONE.QOV"};
  for (const auto& [name, bytes] : files) {
    WriteFile(dir / name, bytes);
    together.push_back(name);
    const RunResult single = RunQov({"add", "EACH.QOV", name}, dir.path());
    ASSERT_EQ(single.exitCode, 0) << single.err;
  }
  const RunResult run = RunQov(together, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::string expected = Directory({Slot("A.TXT", "E4 0C 00 00", "05 00 00 00"),
                                          Slot("EMPTY", "E9 0C 00 00", "00 00 00 00"),
                                          Slot("LARGE.BIN", "E9 0C 00 00", "E0 93 04 00"),
                                          Slot("B.TXT", "C9 A0 04 00", "03 00 00 00")}) +
                               "hello" + files[2].second + "abc";
  EXPECT_TRUE(ReadFile(dir / "ONE.QOV") == expected) << ToHex(ReadFile(dir / "ONE.QOV"));
  EXPECT_TRUE(ReadFile(dir / "ONE.QOV") == ReadFile(dir / "EACH.QOV"));
}

// Each file is open only for its own add: 150 go in with 32 descriptors allowed, in one run of
// adds that fills the Directory.
TEST(QovAdd, AFullDirectoryOfFilesWithFewDescriptors) {
  ScratchDir dir;
  std::vector<std::string> arguments = {"add", "ARC.QOV"}, slots;
  std::string bytes;
  for (unsigned i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03u", i);
    const std::string content(1, static_cast<char>('a' + i % 26));
    WriteFile(dir / name, content);
    arguments.push_back(name);
    slots.push_back(Slot(name, 3300 + i, 1));
    bytes += content;
  }
  RunOptions options;
  options.openFileLimit = 32;
  const RunResult run = RunQov(arguments, dir.path(), options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(Directory(slots) + bytes));
}

// --sync reaches fsync(2): with every fsync failing, an add with it fails and is undone, one
// without it never notices. Without the failures, both store the same bytes.
TEST(QovAdd, SyncFailsTheAddWhenTheDeviceCannotSync) {
  const std::string old = Directory({Slot("OLD.TXT", "E4 0C 00 00", "03 00 00 00")}) + "old";
  const std::string added = Directory({Slot("OLD.TXT", "E4 0C 00 00", "03 00 00 00"),
                                       Slot("A.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                            "oldhi";
  const std::string made = Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi";
  // The failed fsync is the archive's, not the file's.
  const std::string failed = "qov: ARC.QOV: cannot write: Input/output error\n";
  const std::string notMade = "qov: NEW.QOV: cannot make the archive: Input/output error\n";
  struct Case {
    bool failingSync;
    bool sync;
    std::string archive;
    int exitCode;
    std::string err;
    std::string archiveAfter;  // "" for none
  };
  const Case cases[] = {
      {true, true, "ARC.QOV", 2, failed + "qov: ARC.QOV: 1 file not added\n", old},
      {true, true, "NEW.QOV", 2, notMade + "qov: NEW.QOV: 1 file not added\n", ""},
      {true, false, "ARC.QOV", 0, "", added},
      {true, false, "NEW.QOV", 0, "", made},
      {false, true, "ARC.QOV", 0, "", added},
      {false, true, "NEW.QOV", 0, "", made},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failingSync ? "failing fsync, " : "") + (c.sync ? "--sync, " : "") +
                 c.archive);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", old);
    WriteFile(dir / "a.txt", "hi");
    std::vector<std::string> arguments = {"add", c.archive, "a.txt"};
    if (c.sync) arguments.insert(arguments.begin() + 1, "--sync");
    if (c.failingSync) arguments.insert(arguments.begin(), QovPath());
    const RunResult run = c.failingSync ? RunTool(FAILING_FSYNC, arguments, dir.path())
                                        : RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    if (c.archive == "NEW.QOV" && !c.archiveAfter.empty()) {
      EXPECT_EQ(ToHex(ReadFile(dir / "NEW.QOV")), ToHex(c.archiveAfter));
      EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(old));
    } else {
      EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")),
                ToHex(c.archiveAfter.empty() ? old : c.archiveAfter));
      EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "a.txt"}));
    }
  }
}

// Shows that qov carries on an archive that deqov began: the old member stays first, and the new
// ones follow in the order of the command line.
TEST(QovAdd, TenFilesIntoAnArchiveMadeByDeqov) {
  ScratchDir dir;
  WriteFile(dir / "first.txt", "1");
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "first.txt"}, dir.path()).exitCode, 0);
  std::vector<std::string> arguments{"add", "ARC.QOV"};
  // What list and extract -O must print, starting with the member that deqov added; the loop
  // appends one name and one content for each file.
  std::string names = "FIRST.TXT\n", bytes = "1";
  for (int i = 0; i < 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "file%d.bin", i);
    // Length and pattern both change with i, so members that were swapped or cut at a wrong offset
    // would alter the joined output.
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
  bool goodAdded = false;  // good.txt is added all the same
};

const Refusal Refusals[] = {
    {"a name of 13 characters",
     {"good.txt", "thirteen.char"},
     "qov: thirteen.char: not added: the name is longer than 12 characters\n",
     true},
    {"a character CP866 lacks",
     {"über.txt"},
     "qov: über.txt: not added: the name has a character that the code page lacks\n"},
    {"a missing file",
     {"good.txt", "missing.txt"},
     "qov: missing.txt: cannot open: No such file or directory\n",
     true},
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
     "qov: ARC.QOV: not added: it is the archive itself\n",
     true},
    {"two at once",
     {"thirteen.char", "missing.txt"},
     "qov: thirteen.char: not added: the name is longer than 12 characters\n"
     "qov: missing.txt: cannot open: No such file or directory\n"},
};

// A file that cannot be added is said, and the others are added all the same; with none left,
// nothing is written at all.
TEST(QovAdd, RefusedFilesAreSaidAndTheOthersAdded) {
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
      if (r.goodAdded) {
        EXPECT_EQ(run.err, r.err + "qov: ARC.QOV: 1 file not added\n");
        EXPECT_EQ(RunQov({"list", "ARC.QOV"}, dir.path()).out,
                  existing ? "A.TXT\nGOOD.TXT\n" : "GOOD.TXT\n");
      } else {
        EXPECT_EQ(run.err, r.err + "qov: ARC.QOV: nothing added\n");
        if (existing) {
          EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
        } else {
          EXPECT_FALSE(FileExists(dir / "ARC.QOV"));
        }
      }
    }
  }
}

// deqov -l's listing of an archive: each name in 12 bytes, NUL-padded, then CR LF.
std::string DeqovListing(const std::vector<std::string>& names) {
  std::string listing;
  for (const std::string& name : names)
    listing += name + std::string(12 - name.size(), '\0') + "\r\n";
  return listing;
}

struct NamingCase {
  const char* what;
  std::vector<std::string> arguments;  // after "add ARC.QOV"
  int exitCode;
  std::string out, err;
  std::vector<std::string> stored;  // the names in the archive, CP866
};

// Names as a DOS machine with the Russian code page has them: Cyrillic upper-cased, folders
// with -r, long names made short with --dos-names; read back by deqov itself.
TEST(QovAdd, NamesAsDosHasThem) {
  const std::string privet = Hex("8F 90 88 82 85 92") + ".TXT";  // ПРИВЕТ.TXT
  const NamingCase cases[] = {
      {"Cyrillic upper-cased",
       {"-v", "привет.txt", "ёжик.txt"},
       0,
       "ПРИВЕТ.TXT\nЁЖИК.TXT\n",
       "",
       {privet, Hex("F0 86 88 8A") + ".TXT"}},
      {"a folder with -r, a name that does not fit refused, the others added",
       {"-r", "d", "привет.txt"},
       2,
       "",
       "qov: d/toolongname.txt: not added: the name D\\TOOLONGNAME.TXT is longer than 12 "
       "characters\n"
       "qov: ARC.QOV: 1 file not added\n",
       {"D\\A.TXT", "D\\S\\B.TXT", privet}},
      {"a backslash in a name below a folder",
       {"-r", "bs"},
       2,
       "",
       "qov: bs/x\\y: not added: the name holds \\, * or ?, which archives cannot store\n"
       "qov: ARC.QOV: 1 file not added\n",
       {"BS\\OK.TXT"}},
      {"the current folder with -r: its files as they are",
       {"-r", "d/s/.", "d/s"},
       0,
       "",
       "",
       {"B.TXT", "S\\B.TXT"}},
      {"a folder without -r",
       {"d", "привет.txt"},
       2,
       "",
       "qov: d: not added: Is a directory\nqov: ARC.QOV: 1 file not added\n",
       {privet}},
      {"a long name refused, the others added",
       {"longername.txt", "привет.txt"},
       2,
       "",
       "qov: longername.txt: not added: the name is longer than 12 characters\n"
       "qov: ARC.QOV: 1 file not added\n",
       {privet}},
      {"long names made short, each told with -v",
       {"-v", "--dos-names", "longername.txt", "longer name 2.text", "longername.text",
        "привет мир.txt", ".hidden-files"},
       0,
       "longername.txt -> LONGER~1.TXT\nlonger name 2.text -> LONGER~1.TEX\n"
       "longername.text -> LONGER~2.TEX\nпривет мир.txt -> ПРИВЕТ~1.TXT\n"
       ".hidden-files -> HIDDEN~1\n",
       "",
       {"LONGER~1.TXT", "LONGER~1.TEX", "LONGER~2.TEX", Hex("8F 90 88 82 85 92") + "~1.TXT",
        "HIDDEN~1"}},
      {"a short name that fits stays as it is with --dos-names",
       {"--dos-names", "привет.txt"},
       0,
       "",
       "",
       {privet}},
      {"below a folder, the file's part made short to fit with the folder",
       {"-v", "-r", "--dos-names", "data"},
       0,
       "DATA\\A.TXT\ndata\\longfilename.text -> DATA\\L~1.TEX\n"
       "data\\файл.txt -> DATA\\Ф~1.TXT\ndata\\файл2.txt -> DATA\\Ф~2.TXT\n",
       "",
       {"DATA\\A.TXT", "DATA\\L~1.TEX", "DATA\\" + Hex("94") + "~1.TXT",
        "DATA\\" + Hex("94") + "~2.TXT"}},
      {"folders made short where they leave no room, the same for each file, or refused",
       {"-r", "--dos-names", "deep", "verylongfolder", "verylongfolder2"},
       2,
       "",
       "qov: verylongfolder/sub/b.txt: not added: the folder VERYLONGFOLDER\\SUB lies too deep "
       "for a name of 12 characters\n"
       "qov: ARC.QOV: 1 file not added\n",
       {"DEEP\\F~1\\X~1", "VERYLO~1\\A~1", "VERYLO~1\\B~1", "VERYLO~2\\C~1"}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (const char* folder : {"d", "d/s", "deep", "deep/folder", "bs", "data", "verylongfolder",
                               "verylongfolder/sub", "verylongfolder2"}) {
      ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    }
    for (const char* file : {"привет.txt",
                             "ёжик.txt",
                             "longername.txt",
                             "longer name 2.text",
                             "longername.text",
                             "привет мир.txt",
                             ".hidden-files",
                             "d/a.txt",
                             "d/s/b.txt",
                             "d/toolongname.txt",
                             "deep/folder/x.txt",
                             "bs/x\\y",
                             "bs/ok.txt",
                             "data/a.txt",
                             "data/longfilename.text",
                             "data/файл.txt",
                             "data/файл2.txt",
                             "verylongfolder/a.txt",
                             "verylongfolder/b.txt",
                             "verylongfolder/sub/b.txt",
                             "verylongfolder2/c.txt"}) {
      WriteFile(dir / file, file);
    }
    std::vector<std::string> arguments{"add", "ARC.QOV"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.stored.empty()) {
      EXPECT_FALSE(FileExists(dir / "ARC.QOV"));
      continue;
    }
    ASSERT_EQ(RunDeqov({"-l", "ARC.QOV", "list.txt"}, dir.path()).exitCode, 0);
    EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(DeqovListing(c.stored)));
  }
}

// deqov extracts what --dos-names stored under the short name, with the file's bytes.
TEST(QovAdd, DeqovExtractsAShortName) {
  ScratchDir dir;
  WriteFile(dir / "a long name.txt", "long");
  ASSERT_EQ(RunQov({"add", "--dos-names", "ARC.QOV", "a long name.txt"}, dir.path()).exitCode, 0);
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  ASSERT_EQ(RunDeqov({"-e", "../ARC.QOV", "ALONGN~1.TXT"}, dir / "out").exitCode, 0);
  EXPECT_EQ(Entries(dir / "out"), std::vector<std::string>{"ALONGN~1.TXT"});
  EXPECT_EQ(ReadFile(dir / "out/ALONGN~1.TXT"), "long");
}

// A digit before a colon is no drive letter: the member is stored, and extracted under its name.
TEST(QovAdd, ADigitAndAColonMakeNoDriveLetter) {
  ScratchDir dir;
  WriteFile(dir / "1:x", "one");
  const RunResult run = RunQov({"add", "ARC.QOV", "1:x"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")),
            ToHex(Directory({Slot("1:X", "E4 0C 00 00", "03 00 00 00")}) + "one"));
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  EXPECT_EQ(RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "out/1:X"), "one");
}

// The same file name is refused under the default CP866, as the table above shows; the code page
// chosen decides which names can be stored.
TEST(QovAdd, AnotherCodePageHasOtherCharacters) {
  ScratchDir dir;
  WriteFile(dir / "über.txt", "u");
  const RunResult run = RunQov({"add", "--charset", "CP437", "ARC.QOV", "über.txt"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // ü is 81 in code page 437; the upper-casing leaves it alone.
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")),
            ToHex(Directory({Slot(Hex("81") + "BER.TXT", "E4 0C 00 00", "01 00 00 00")}) + "u"));
  // The archive does not show which code page its names are in, so list needs the same option
  // again; read as CP866, byte 81 would be the letter Б.
  EXPECT_EQ(RunQov({"list", "--charset", "CP437", "ARC.QOV"}, dir.path()).out, "üBER.TXT\n");
}

// Only the upper-cased base name is stored, so a.txt and other/A.txt both become A.TXT and each
// draws a warning. Adding still succeeds, hence status 1 and not 2, and extract -O gives the
// contents 1, 2, 3 in the order of the slots.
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
            "qov: ARC.QOV: cannot write: File too large\n"
            "qov: ARC.QOV: 1 file not added\n");
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
}

// A failure is said of what failed: the archive when it cannot be made or written, the file
// when it cannot be read.
TEST(QovAdd, AFailureNamesTheArchiveOrTheFile) {
  const std::string old = Directory({Slot("OLD.TXT", "E4 0C 00 00", "03 00 00 00")}) + "old";
  struct Case {
    std::string archive;
    std::string file;
    long fileSizeLimit;
    std::string err;
  };
  const Case cases[] = {
      {"NEW.QOV", "a.txt", 4096,
       "qov: NEW.QOV: cannot make the archive: File too large\n"
       "qov: NEW.QOV: 1 file not added\n"},
      {"ARC.QOV", "a.txt", 4096,
       "qov: ARC.QOV: cannot write: File too large\n"
       "qov: ARC.QOV: 1 file not added\n"},
      // Reading it fails at once with EIO.
      {"ARC.QOV", "/proc/self/mem", -1,
       "qov: /proc/self/mem: cannot add: Input/output error\n"
       "qov: ARC.QOV: 1 file not added\n"},
      {"NEW.QOV", "/proc/self/mem", -1,
       "qov: /proc/self/mem: cannot add: Input/output error\n"
       "qov: NEW.QOV: 1 file not added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " " + c.file);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", old);
    WriteFile(dir / "a.txt", Pattern(5000, 1));
    RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    const RunResult run = RunQov({"add", c.archive, c.file}, dir.path(), options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), old);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "a.txt"}));
  }
}

// A folder the user may not write: the archive cannot be made there.
TEST(QovAdd, AnArchiveInAReadOnlyFolderIsSaidOfTheArchive) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "rodir").c_str(), 0555), 0);
  WriteFile(dir / "in.txt", "hi");
  ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
  RunOptions options;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "no user nobody";
    options.userId = static_cast<int>(nobody->pw_uid);
  }
  const RunResult run = RunQov({"add", "rodir/x.qov", "in.txt"}, dir.path(), options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "qov: rodir/x.qov: cannot make the archive: Permission denied\n"
            "qov: rodir/x.qov: 1 file not added\n");
  EXPECT_EQ(Entries(dir / "rodir"), std::vector<std::string>{});
}

// Whether a file may be read is known before anything is written, for the user's own files by
// their owner bits and for any other file by asking the system; one that may not is refused
// then, and with nothing left nothing is made.
TEST(QovAdd, AnUnreadableFileIsRefusedBeforeTheRun) {
  struct Case {
    const char* file;
    const char* stored;
    bool own;  // the run's user owns it, else root does
    mode_t mode;
    bool readable;
  };
  const Case cases[] = {
      {"own.txt", "OWN.TXT", true, 0400, true}, {"ownw.txt", "", true, 0200, false},
      {"ownx.txt", "", true, 0044, false},      {"root.txt", "ROOT.TXT", false, 0644, true},
      {"rootw.txt", "", false, 0600, false},    {"rootg.txt", "", false, 0640, false},
  };
  const bool root = geteuid() == 0;
  const passwd* nobody = getpwnam("nobody");
  if (root && (nobody == nullptr || nobody->pw_uid == 0)) GTEST_SKIP() << "no user nobody";
  for (const Case& c : cases) {
    // Without root, the test's user owns every file it makes.
    if (!root && !c.own) continue;
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    WriteFile(dir / c.file, "data");
    RunOptions options;
    if (root) {
      options.userId = static_cast<int>(nobody->pw_uid);
      if (c.own) {
        ASSERT_EQ(chown((dir / c.file).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
    }
    ASSERT_EQ(chmod((dir / c.file).c_str(), c.mode), 0);
    const RunResult run = RunQov({"add", "NEW.QOV", c.file}, dir.path(), options);
    if (c.readable) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ToHex(ReadFile(dir / "NEW.QOV")),
                ToHex(Directory({Slot(c.stored, "E4 0C 00 00", "04 00 00 00")}) + "data"));
    } else {
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, std::string("qov: ") + c.file +
                             ": cannot open: Permission denied\nqov: NEW.QOV: nothing added\n");
      EXPECT_FALSE(FileExists(dir / "NEW.QOV"));
    }
  }
}

// A member may have up to 2^31 - 1 bytes, but no archive has room for more than 2^31 - 3301,
// after its directory: each refusal says which limit it is. The files are sparse.
TEST(QovAdd, TooBigForAMemberOrForTheArchive) {
  // The limits count the 3300 bytes of the directory. 2147483648 is 2^31, too much for a member by
  // itself. 2147483647 passes that check but not the one for the archive. 2147480348 + 3300 is
  // exactly 2^31, the smallest size that is refused for the archive's sake.
  const std::pair<int64_t, const char*> sizes[] = {
      {2147483648, "qov: big: not added: a member must stay below 2 GiB\n"},
      {2147483647, "qov: big: not added: with it the archive would reach 2 GiB\n"},
      {2147480348, "qov: big: not added: with it the archive would reach 2 GiB\n"},
  };
  for (const auto& [size, err] : sizes) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (existing ? ", an existing archive" : ""));
      ScratchDir dir;
      // A directory of zeros with no data after it serves as an archive without members.
      if (existing) WriteFile(dir / "ARC.QOV", Zeros(3300));
      SetLength(dir / "big", size);
      const RunResult run = RunQov({"add", "ARC.QOV", "big"}, dir.path());
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.err, std::string(err) + "qov: ARC.QOV: nothing added\n");
      // FileSize is expected to give -1 for a file that does not exist: a refused add creates no
      // archive.
      EXPECT_EQ(FileSize(dir / "ARC.QOV"), existing ? 3300 : -1);
    }
  }
}

TEST(QovAdd, MoreFilesThanFreeSlotsAddsNone) {
  const std::vector<std::string> full = NumberedSlots(150, "M", "E4 0C 00 00", "00 00 00 00");
  const std::vector<std::string> oneFree(full.begin(), full.end() - 1);
  // Two members, the second lying where slot 2 stands, which no add may then use: damage, not
  // a full directory.
  const std::vector<std::string> slotOnMember = {Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                                 Slot("B.TXT", "2C 00 00 00", "16 00 00 00")};
  const struct {
    std::vector<std::string> slots;
    std::vector<std::string> files;
    const char* err;
  } cases[] = {
      {oneFree, {"one", "two"}, "qov: ARC.QOV: nothing added: room for 1 more member only\n"},
      {full, {"one"}, "qov: ARC.QOV: nothing added: the archive is full (150 members)\n"},
      {slotOnMember, {"one"}, "qov: ARC.QOV: nothing added: room for 0 more members only\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slots.size());
    // One byte of data, so that the 150th slot is usable.
    const std::string archive = Directory(c.slots) + "x";
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    WriteFile(dir / "one", "1");
    WriteFile(dir / "two", "2");
    std::vector<std::string> arguments{"add", "ARC.QOV"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
  }
}

// --charset auto stores the names in the code page of the archive's own, CP866 in a new one.
TEST(QovAdd, CharsetAutoStoresInTheCodePageOfTheArchive) {
  const struct {
    const char* what;
    std::string archive;  // empty: none yet
    std::string after;
  } cases[] = {
      {"a new archive", "", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a"},
      // "ПРИВЕТ.TXT" in CP1251: CF D0 C8 C2 C5 D2.
      {"an archive of CP1251 names",
       Directory({Slot("\xCF\xD0\xC8\xC2\xC5\xD2.TXT", "E4 0C 00 00", "01 00 00 00")}) + "x",
       Directory({Slot("\xCF\xD0\xC8\xC2\xC5\xD2.TXT", "E4 0C 00 00", "01 00 00 00"),
                  Slot("\xF0.TXT", "E5 0C 00 00", "01 00 00 00")}) +
           "xa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (!c.archive.empty()) WriteFile(dir / "ARC.QOV", c.archive);
    // "р" is F0 in CP1251 (E0 in CP866); a name of ASCII alone reads the same in both.
    WriteFile(dir / (c.archive.empty() ? "a.txt" : "р.txt"), "a");
    const RunResult run = RunQov(
        {"add", "--charset", "auto", "ARC.QOV", c.archive.empty() ? "a.txt" : "р.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == c.after);
  }
}

// Where the files given may not all fit, those that cannot be added at all do not count: with
// one slot free, a missing file and a folder beside one file leave room for it.
TEST(QovAdd, FilesThatCannotBeAddedDoNotCountAgainstTheFreeSlots) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV",
            Directory(NumberedSlots(149, "M", "E4 0C 00 00", "00 00 00 00")) + "x");
  WriteFile(dir / "one", "1");
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  const RunResult run = RunQov({"add", "ARC.QOV", "missing", "folder", "one"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "qov: missing: cannot open: No such file or directory\n"
            "qov: folder: not added: Is a directory\n"
            "qov: ARC.QOV: 2 files not added\n");
  const std::string archive = ReadFile(dir / "ARC.QOV");
  ASSERT_EQ(archive.size(), 3302u);
  // Slot 149: ONE, its byte after the "x" that ends the file it was added to.
  EXPECT_EQ(archive.substr(149 * 22, 22), Slot("ONE", "E5 0C 00 00", "01 00 00 00"));
  EXPECT_EQ(archive.substr(3300), "x1");
}

// Opens the FIFO `path` for writing once qov has it open for reading; -1 if qov ends first.
int OpenFifoForWriting(const std::string& path, const RunningQov& run) {
  for (;;) {
    // Without O_NONBLOCK this open would wait for a reader, and wait forever if qov had ended
    // before opening the FIFO. With it, the open fails with ENXIO as long as there is no reader,
    // and the loop tries again.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO || QovEnded(run)) return fd;
    usleep(1000);
  }
}

// An add that a signal interrupts is undone, and then qov ends as the signal would have ended
// it; the files added before it stay, in a new archive too. The file comes from a FIFO: the
// signal comes once qov has taken the bytes written to it and waits for more.
TEST(QovAdd, AnInterruptedAddIsUndone) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1";
  const std::string madeBefore = Directory({Slot("FIRST", "E4 0C 00 00", "05 00 00 00")}) + "first";
  struct Case {
    const char* what;
    const std::string* before;  // nullptr: no archive yet
    bool fileFirst;             // FIRST is added before the FIFO
    const std::string* after;   // nullptr: no archive
  };
  const std::vector<Case> cases = {{"an archive", &archive, false, &archive},
                                   {"no archive yet", nullptr, false, nullptr},
                                   {"no archive yet, a file first", nullptr, true, &madeBefore}};
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(strsignal(number)) + ", " + c.what);
      ScratchDir dir;
      if (c.before != nullptr) WriteFile(dir / "ARC.QOV", *c.before);
      std::vector<std::string> arguments = {"add", "ARC.QOV", "fifo"};
      std::vector<std::string> entries = {"fifo"};
      if (c.fileFirst) {
        WriteFile(dir / "FIRST", "first");
        arguments.insert(arguments.begin() + 2, "FIRST");
        entries.push_back("FIRST");
      }
      if (c.after != nullptr) entries.push_back("ARC.QOV");
      std::sort(entries.begin(), entries.end());
      ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
      RunningQov run = StartQov(arguments, dir.path());
      const int writer = OpenFifoForWriting(dir / "fifo", run);
      ASSERT_GE(writer, 0) << FinishQov(run).err;
      const std::string bytes = Pattern(50000, 4);
      ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      for (int waiting = 1; waiting > 0 && !QovEnded(run);) {
        ASSERT_EQ(ioctl(writer, FIONREAD, &waiting), 0);
        usleep(1000);
      }
      kill(run.pid, number);
      const RunResult result = FinishQov(run);
      close(writer);
      EXPECT_EQ(result.exitCode, 128 + number);
      EXPECT_EQ(result.err, "");
      if (c.after != nullptr) {
        EXPECT_EQ(FileSize(dir / "ARC.QOV"), static_cast<long>(c.after->size()));
        EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == *c.after) << "not the archive expected";
      }
      EXPECT_EQ(Entries(dir.path()), entries);
    }
  }
}

// Waiting for another run's lock, qov still ends at once on SIGINT, and adds nothing.
TEST(QovAdd, AnInterruptWhileWaitingForTheLockEndsTheRun) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1";
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", archive);
  WriteFile(dir / "b.txt", "b");
  // A reader's lock: qov reads the directory, then waits to add.
  const int reader = open((dir / "ARC.QOV").c_str(), O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  RunningQov run = StartQov({"add", "ARC.QOV", "b.txt"}, dir.path());
  // In /proc/locks the arrow marks a request that is still waiting, and WRITE an exclusive lock.
  // The space after the process number keeps 123 from matching 1234.
  const std::string waiter = "-> FLOCK  ADVISORY  WRITE " + std::to_string(run.pid) + " ";
  // Waits until the kernel lists the request, so that the signal meets qov blocked on the lock and
  // not on its way there.
  while (ReadFile("/proc/locks").find(waiter) == std::string::npos && !QovEnded(run)) {
    usleep(1000);
  }
  kill(run.pid, SIGINT);
  const RunResult result = FinishQov(run);
  // The shared lock is held until qov has ended, so qov cannot have been granted its own lock in
  // the meantime.
  close(reader);
  EXPECT_EQ(result.exitCode, 128 + SIGINT);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive) << "the archive changed";
}

// A file of 8 MiB (sparse) with standard error on a terminal, then on a pipe.
TEST(QovAdd, AProgressLineOnlyOnATerminal) {
  ScratchDir dir;
  SetLength(dir / "big.bin", 8 * 1024 * 1024);
  const TerminalResult terminal = RunQovOnTerminal({"add", "ARC.QOV", "big.bin"}, dir.path());
  EXPECT_EQ(terminal.exitCode, 0);
  EXPECT_EQ(terminal.out, "");
  // The line starts with a carriage return, which lets each update overwrite the one before it.
  ExpectProgressLine(terminal.terminal, "\rqov: ARC.QOV: BIG.BIN: ");
  EXPECT_EQ(FileSize(dir / "ARC.QOV"), 3300 + 8 * 1024 * 1024);

  // The same file goes into the same archive again, so a warning is due. It must be all of
  // standard error: a progress line would show up as extra text here.
  const RunResult piped = RunQov({"add", "ARC.QOV", "big.bin"}, dir.path());
  EXPECT_EQ(piped.exitCode, 1);  // added again
  EXPECT_EQ(piped.err,
            "qov: ARC.QOV: BIG.BIN: a member of that name is there already; added again\n");
}

// Without the double dash -x would be taken for an option. The dash is kept in the stored name,
// and only the letter is upper-cased.
TEST(QovAdd, AFileNamedLikeAnOptionAfterTheDoubleDash) {
  ScratchDir dir;
  WriteFile(dir / "-x", "dash");
  const RunResult run = RunQov({"add", "ARC.QOV", "--", "-x"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RunQov({"list", "ARC.QOV"}, dir.path()).out, "-X\n");
}

}  // namespace
