// qov repair: each kind of damage that qov test knows, and a mix of them, repaired into an archive
// that qov test finds sound, with the members written out here; the input as it was; the report
// naming each change; a sound archive copied byte for byte.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Feeds archives built byte by byte to qov repair and compares the exit status, the report, the
// repaired file and the untouched input with what is written out here. A table case travels from
// its bytes into ARC.QOV, through the repair into NEW.QOV, and on through qov test and qov
// extract, so a repair passes only if those two accept its result. The later tests bring in deqov
// to make and extend archives, Python to read the JSON report, and a shell pipe to take the
// archive from standard output. Each test or table case starts in a scratch folder of its own, so
// no leftover NEW.QOV can pass for a result.
struct RepairCase {
  const char* what;
  // The whole file, directory and member bytes together; the test compares ARC.QOV with it again
  // after the repair.
  std::string archive;
  // 0 goes with "nothing lost" and 1 with "something was lost". A new name counts as a loss: the
  // case with the bad names keeps the bytes of all five members and still gives 1.
  int exitCode;
  // Compared as a whole, so the order counts: the changes by slot, several for one slot in a fixed
  // order, and the summing-up line last.
  std::string report;                        // on standard output
  // Keyed by the path below the folder, with the bytes of the file at the end of the value. The
  // whole map is compared, so an extra file fails as a missing one does. C.TXT at offset 0 holds
  // "A" because its one byte is the first letter of the name in slot 0.
  std::map<std::string, std::string> files;  // the repaired archive extracted
  // Needed for a first offset of 0x2C = 44, just past two slots of 22 bytes, and for a file that
  // ends before its directory does. Only the repair and the extraction of the damaged input get
  // --force.
  bool force = false;                        // a file that does not look like an archive
};

// Offsets and sizes are little-endian: E4 0C 00 00 is 3300, the first byte after a full directory.
// In the first case CUT.BIN starts at 3301 and claims 0x3E8 = 1000 bytes, but the file ends at
// 3302, so one byte is kept. In the last case the file is 4 * 22 + 4 = 92 bytes long: A.TXT and H
// start beyond its end and keep nothing, while a.txt reads bytes 16 and 17, the two zeros that end
// slot 0's own offset.
const RepairCase RepairCases[] = {
    {"a member cut short",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("CUT.BIN", "E5 0C 00 00", "E8 03 00 00")}) +
         "ab",
     1,
     "ARC.QOV: slot 1: CUT.BIN: cut short: 1 of its 1000 bytes kept, as many as the archive "
     "holds\n"
     "NEW.QOV: 2 members written, something was lost\n",
     {{"/A.TXT", "file 1 a"}, {"/CUT.BIN", "file 1 b"}}},
    {"overlapping members, one starting inside the directory",
     Directory({Slot("A.TXT", "E4 0C 00 00", "04 00 00 00"),
                Slot("B.TXT", "E6 0C 00 00", "02 00 00 00"),
                Slot("C.TXT", "00 00 00 00", "01 00 00 00")}) +
         "abcd",
     0,
     "ARC.QOV: slot 0: A.TXT: copied as it reads: its bytes started inside the directory or "
     "overlapped another member's\n"
     "ARC.QOV: slot 1: B.TXT: copied as it reads: its bytes started inside the directory or "
     "overlapped another member's\n"
     "ARC.QOV: slot 2: C.TXT: copied as it reads: its bytes started inside the directory or "
     "overlapped another member's\n"
     "NEW.QOV: 3 members written, nothing lost\n",
     {{"/A.TXT", "file 1 abcd"}, {"/B.TXT", "file 1 cd"}, {"/C.TXT", "file 1 A"}}},
    {"a used slot after a free one",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"), Zeros(22),
                Slot("C.TXT", "E5 0C 00 00", "01 00 00 00")}) +
         "ac",
     0,
     "ARC.QOV: slot 2: C.TXT: recovered: a used slot after a free one, which no reader saw\n"
     "NEW.QOV: 2 members written, nothing lost\n",
     {{"/A.TXT", "file 1 a"}, {"/C.TXT", "file 1 c"}}},
    {"names: a duplicate, one that leaves the folder, a control byte, a folder's",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("a.txt", "E5 0C 00 00", "01 00 00 00"),
                Slot("..\\X", "E6 0C 00 00", "01 00 00 00"),
                Slot("B\x01.TXT", "E7 0C 00 00", "01 00 00 00"),
                Slot("DIR\\", "E8 0C 00 00", "01 00 00 00")}) +
         "abcde",
     1,
     "ARC.QOV: slot 1: a.txt: renamed a~1.txt: the member in slot 0 has the name\n"
     "ARC.QOV: slot 2: ..\\X: renamed X: the name would leave the folder when extracted\n"
     "ARC.QOV: slot 3: B\\x01.TXT: renamed B_.TXT: no DOS file could have the name\n"
     "ARC.QOV: slot 4: DIR\\: renamed DIR: the name is that of a folder\n"
     "NEW.QOV: 5 members written, something was lost\n",
     {{"/A.TXT", "file 1 a"},
      {"/a~1.txt", "file 1 b"},
      {"/X", "file 1 c"},
      {"/B_.TXT", "file 1 d"},
      {"/DIR", "file 1 e"}}},
    {"a count of 2 GiB or more",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("HUGE", "E5 0C 00 00", "00 00 00 80")}) +
         "a",
     1,
     "ARC.QOV: slot 1: HUGE: left out: offset or size of 2 GiB or more\n"
     "NEW.QOV: 1 member written, something was lost\n",
     {{"/A.TXT", "file 1 a"}}},
    {"an interrupted add",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("B.TXT", "E5 0C 00 00", "00 00 00 00")}) +
         "apart",
     1,
     "ARC.QOV: slot 1: B.TXT: left out: an empty member that an interrupted add left\n"
     "NEW.QOV: 1 member written, something was lost\n",
     {{"/A.TXT", "file 1 a"}}},
    {"not a QOV archive: a DirectoryEnd of 44",
     Slot("A.TXT", "2C 00 00 00", "02 00 00 00") + Slot("B.TXT", "2E 00 00 00", "01 00 00 00") +
         "xyz",
     0,
     "NEW.QOV: 2 members written, nothing lost\n",
     {{"/A.TXT", "file 1 xy"}, {"/B.TXT", "file 1 z"}},
     true},
    {"all at once, the file ending inside the directory",
     Slot("A.TXT", "E4 0C 00 00", "01 00 00 00") + Slot("a.txt", "10 00 00 00", "02 00 00 00") +
         Zeros(22) + Slot("H", "E4 0C 00 00", "05 00 00 00") + "tail",
     1,
     "ARC.QOV: slot 0: A.TXT: cut short: 0 of its 1 bytes kept, as many as the archive holds\n"
     "ARC.QOV: slot 1: a.txt: copied as it reads: its bytes started inside the directory or "
     "overlapped another member's\n"
     "ARC.QOV: slot 1: a.txt: renamed a~1.txt: the member in slot 0 has the name\n"
     "ARC.QOV: slot 3: H: recovered: a used slot after a free one, which no reader saw\n"
     "ARC.QOV: slot 3: H: cut short: 0 of its 5 bytes kept, as many as the archive holds\n"
     "ARC.QOV: slot 3: H: copied as it reads: its bytes started inside the directory or "
     "overlapped another member's\n"
     "NEW.QOV: 3 members written, something was lost\n",
     {{"/A.TXT", "file 1 "}, {"/a~1.txt", "file 1 " + Hex("00 00")}, {"/H", "file 1 "}},
     true},
};

TEST(QovRepair, EachDamageGivesASoundArchiveOfWhatCanBeRead) {
  for (const RepairCase& c : RepairCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    std::vector<std::string> arguments{"repair", "ARC.QOV", "-o", "NEW.QOV"};
    if (c.force) arguments.push_back("--force");
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
    // The input has to survive even a repair that loses something, since it may be all the user
    // has.
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), c.archive);

    // Without --force, even where the input needed it: the repaired file must be recognised as an
    // archive by itself.
    const RunResult test = RunQov({"test", "NEW.QOV"}, dir.path());
    EXPECT_EQ(test.exitCode, 0) << test.out;
    // The text before the comma holds the member count, which differs from case to case.
    EXPECT_NE(test.out.find(", no problems\n"), std::string::npos) << test.out;
    ASSERT_EQ(RunQov({"extract", "-C", "out", "NEW.QOV"}, dir.path()).exitCode, 0);
    EXPECT_EQ(FolderTree(dir / "out"), c.files);
    // What extract makes of the damaged archive, under the names that stayed, is the same.
    RunQov({"extract", "--force", "-C", "in", "ARC.QOV"}, dir.path());
    const auto repaired = FolderTree(dir / "out");
    // Goes through what the damaged archive gave, so a member that only the repair recovered, such
    // as C.TXT behind a free slot, is not looked for here; the map compared above covers it.
    for (const auto& [path, file] : FolderTree(dir / "in")) {
      const auto same = repaired.find(path);
      // A member that was renamed or left out has no counterpart under its old path and is passed
      // over.
      if (same != repaired.end()) {
        EXPECT_EQ(same->second, file) << path;
      }
    }
  }
}

TEST(QovRepair, ASoundArchiveIsCopiedByteForByte) {
  ScratchDir dir;
  WriteFile(dir / "hello.txt", "Hello, DOS!\r\n");
  WriteFile(dir / "empty", "");
  WriteFile(dir / "big.bin", Pattern(200000, 3));
  // The order matters: "empty" goes in before big.bin, so bytes follow the empty member, but
  // big.bin claims them. It must not be taken for an interrupted add and left out.
  for (const char* file : {"hello.txt", "empty", "big.bin"}) {
    ASSERT_EQ(RunDeqov({"-a", "sound.qov", file}, dir.path()).exitCode, 0);
  }
  // deqov was given sound.qov, yet the file it makes is SOUND.QOV; qov is given the name as it is
  // on disk.
  const RunResult run = RunQov({"repair", "SOUND.QOV", "-o", "COPY.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "COPY.QOV: 3 members written, nothing lost\n");
  EXPECT_EQ(ReadFile(dir / "COPY.QOV"), ReadFile(dir / "SOUND.QOV"));
}

TEST(QovRepair, ArchivesWhoseClaimsReached2GiBTakeAddsAgain) {
  ScratchDir dir;
  // 0x7FFFFFF0 is 2147483632; with the offset of 3300 the claimed end is 2147486932, past the
  // largest signed 32-bit number, 2147483647, though only three bytes are there.
  WriteFile(dir / "ARC.QOV", Directory({Slot("BIG", "E4 0C 00 00", "F0 FF FF 7F")}) + "big");
  WriteFile(dir / "more.txt", "more");
  EXPECT_EQ(RunDeqov({"-a", "arc.qov", "more.txt"}, dir.path()).exitCode, 215);
  // The status is 1 because BIG is cut to the three bytes present.
  EXPECT_EQ(RunQov({"repair", "ARC.QOV", "-o", "NEW.QOV"}, dir.path()).exitCode, 1);
  EXPECT_EQ(RunDeqov({"-a", "new.qov", "more.txt"}, dir.path()).exitCode, 0);
  // BIG now claims 3 bytes, so the added member starts at 3300 + 3 = 3303, which is E7 0C 00 00.
  EXPECT_EQ(ReadFile(dir / "NEW.QOV"), Directory({Slot("BIG", "E4 0C 00 00", "03 00 00 00"),
                                                  Slot("MORE.TXT", "E7 0C 00 00", "04 00 00 00")}) +
                                           "bigmore");
}

TEST(QovRepair, JsonReportReadsInPythonAndKeepEmptyKeepsTheInterruptedAdd) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                        Slot("B.TXT", "E5 0C 00 00", "00 00 00 00")}) +
                                 "apart");
  // With --keep-empty the same damage that gives 1 in the table gives 0, as B.TXT stays and
  // nothing counts as lost.
  const RunResult run =
      RunQov({"repair", "--json", "--keep-empty", "ARC.QOV", "-o", "NEW.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  RunOptions input;
  input.input = run.out;
  // Python exits with an error if the report is not valid JSON. A member without changes prints
  // "-", so that an empty list shows in the line, and a JSON false prints as False where a 0 would
  // not.
  const RunResult python = RunTool(
      "/usr/bin/env",
      {"python3", "-c",
       "import json, sys\n"
       "d = json.load(sys.stdin)\n"
       "print(d['archive'], d['output'], d['members'], d['lost'])\n"
       "for i in d['items']:\n"
       "    print(i['slot'], i['name'], i['new_slot'], i['new_name'], i['size'], i['kept'],\n"
       "          ','.join(i['changes']) or '-')\n"},
      dir.path(), input);
  EXPECT_EQ(python.exitCode, 0) << python.err;
  EXPECT_EQ(python.out,
            "ARC.QOV NEW.QOV 2 False\n"
            "0 A.TXT 0 A.TXT 1 1 -\n"
            "1 B.TXT 1 B.TXT 0 0 interrupted\n");
  // "part", which no member claimed, is gone. B.TXT still starts at 3301, now the end of the file,
  // so nothing is left behind it to suggest an interrupted add.
  EXPECT_EQ(ReadFile(dir / "NEW.QOV"), Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                                  Slot("B.TXT", "E5 0C 00 00", "00 00 00 00")}) +
                                           "a");
}

struct Refusal {
  // Starts with the subcommand, as RunQov adds nothing but the program.
  std::vector<std::string> arguments;
  std::string err;
};

// The repaired archive written where standard output goes, by "-" or by a name of the same
// pipe, is the archive alone: the report goes to standard error then.
TEST(QovRepair, AnArchiveWrittenToStandardOutputHasNoReportInIt) {
  ScratchDir dir;
  // Tied to the first entry of the table: the lines expected below name CUT.BIN, so a case put
  // before it breaks this test.
  WriteFile(dir / "ARC.QOV", RepairCases[0].archive);
  // The same repair into a file gives the bytes that the pipe must carry.
  ASSERT_EQ(RunQov({"repair", "ARC.QOV", "-o", "NEW.QOV"}, dir.path()).exitCode, 1);
  for (const char* output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    // The shell gets the path of qov as $0 and the output name as $1. Piping into cat makes
    // standard output a pipe, which /dev/stdout then names too; the pipeline's exit status is that
    // of cat, so it is not checked.
    const RunResult run = RunTool(
        "/bin/sh", {"-c", "\"$0\" repair -o \"$1\" ARC.QOV | cat", QovPath(), output}, dir.path());
    // A plain comparison, so that a failure prints a size and not thousands of binary bytes.
    EXPECT_TRUE(run.out == ReadFile(dir / "NEW.QOV")) << run.out.size() << " bytes";
    EXPECT_EQ(run.err,
              "ARC.QOV: slot 1: CUT.BIN: cut short: 1 of its 1000 bytes kept, as many as the "
              "archive holds\n" +
                  std::string(output) + ": 2 members written, something was lost\n");
  }
}

TEST(QovRepair, RefusesWithoutHarmingTheArchive) {
  const Refusal refusals[] = {
      {{"repair", "ARC.QOV"},
       "qov: missing -o NEW: where to write the repaired archive (see 'qov help repair')\n"},
      {{"repair", "ARC.QOV", "-o", "ARC.QOV"},
       "qov: ARC.QOV: cannot write: it is the archive being repaired\n"},
      {{"repair", "NONE.QOV", "-o", "NEW.QOV"},
       "qov: NONE.QOV: cannot open: No such file or directory\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.arguments.back());
    ScratchDir dir;
    // Damaged on purpose, 9 bytes claimed and 1 there: a repair written over it would change the
    // file and be noticed.
    const std::string archive = Directory({Slot("A", "E4 0C 00 00", "09 00 00 00")}) + "a";
    WriteFile(dir / "ARC.QOV", archive);
    const RunResult run = RunQov(r.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
    // A refusal must come before the output is created, also when it is the input that cannot be
    // opened.
    EXPECT_FALSE(FileExists(dir / "NEW.QOV"));
  }
}

}  // namespace
