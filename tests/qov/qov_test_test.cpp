// qov test: each problem of a hand-made archive as its line, the summing-up line, and the exit
// status that tells sound (0) from warnings only (1) from damage (2).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Runs qov test on archives with known faults and checks its three channels: problems and verdict
// on standard output, the reason an archive could not be read on standard error, and the exit
// status. The table goes through one loop that writes each archive as ARC.QOV and compares the
// full output, or only its main parts where a case gives no text. The tests after it cover a
// missing file, the quiet form, the JSON form for unreadable input, and archives made by deqov.
struct CheckCase {
  const char* what;
  std::string archive;
  // Warnings alone give 1. Damage gives 2, and so does an archive that cannot be read, which is
  // told apart by its message on standard error.
  int exitCode;
  // The exact output; left empty, it selects the looser checks in the loop.
  std::string out;
  bool force = false;  // a file that is no archive is checked only with --force
};

// Members start at 3300 (E4 0C 00 00), right after the directory. In the overlap case A.TXT takes
// bytes 3300 to 3303 and B.TXT 3302 to 3303; the later slot gets the line, as with duplicates. The
// four folder names belong to empty members at the very end of the file, so no bytes lie behind
// them and they give no warning of an interrupted add. B.BIN is empty too, but has 100 unclaimed
// bytes behind it, and does.
const CheckCase CheckCases[] = {
    {"sound",
     Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00"),
                Slot("B.TXT", "E6 0C 00 00", "01 00 00 00")}) +
         "abc",
     0, "ARC.QOV: 2 members, no problems\n"},
    {"no members", Zeros(3300), 0, "ARC.QOV: 0 members, no problems\n"},
    {"a duplicate, case aside",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("a.txt", "E5 0C 00 00", "01 00 00 00")}) +
         "ab",
     1,
     "ARC.QOV: slot 1: a.txt: same name as the member in slot 0\n"
     "ARC.QOV: 1 warning\n"},
    {"a name that would leave the folder",
     Directory({Slot("..\\X", "E4 0C 00 00", "01 00 00 00")}) + "x", 1,
     "ARC.QOV: slot 0: ..\\X: name would leave the folder when extracted\n"
     "ARC.QOV: 1 warning\n"},
    {"names of folders, and a last part \"..\"",
     Directory({Slot("DIR\\", "E4 0C 00 00", "00 00 00 00"),
                Slot("X\\.", "E4 0C 00 00", "00 00 00 00"), Slot(".", "E4 0C 00 00", "00 00 00 00"),
                Slot("Y/..", "E4 0C 00 00", "00 00 00 00")}),
     1,
     "ARC.QOV: slot 0: DIR\\: name of a folder, not of a file: it cannot be extracted\n"
     "ARC.QOV: slot 1: X\\.: name of a folder, not of a file: it cannot be extracted\n"
     "ARC.QOV: slot 2: .: name of a folder, not of a file: it cannot be extracted\n"
     "ARC.QOV: slot 3: Y/..: name would leave the folder when extracted\n"
     "ARC.QOV: 4 warnings\n"},
    {"an add that was interrupted",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("B.BIN", "E5 0C 00 00", "00 00 00 00")}) +
         "a" + Pattern(100, 1),
     1,
     "ARC.QOV: slot 1: B.BIN: empty member with bytes behind it that no member claims: an add "
     "was interrupted\n"
     "ARC.QOV: 1 warning\n"},
    {"a member cut short",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("CUT.BIN", "E5 0C 00 00", "E8 03 00 00")}) +
         "ab",
     2,
     "ARC.QOV: slot 1: CUT.BIN: member cut short: the archive ends before its last byte\n"
     "ARC.QOV: damaged: 1 problem\n"},
    {"overlapping members",
     Directory({Slot("A.TXT", "E4 0C 00 00", "04 00 00 00"),
                Slot("B.TXT", "E6 0C 00 00", "02 00 00 00")}) +
         "abcd",
     2,
     "ARC.QOV: slot 1: B.TXT: member shares bytes with the member in slot 0\n"
     "ARC.QOV: damaged: 1 problem\n"},
    {"a text file",
     "Hello, this is plainly no archive at all, just some text that goes on a while.\n", 2, "",
     true},
};

TEST(QovTest, ProblemsOneALineAndTheVerdict) {
  for (const CheckCase& c : CheckCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    // Both branches name the vector type because a bare braced list cannot stand in a conditional
    // expression.
    const RunResult run = RunQov(c.force ? std::vector<std::string>{"test", "--force", "ARC.QOV"}
                                         : std::vector<std::string>{"test", "ARC.QOV"},
                                 dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
    } else {
      // Not an archive: at least the one line that says so, and the verdict.
      EXPECT_NE(run.out.find("ARC.QOV: slot 0: "), std::string::npos) << run.out;
      // Text read as a directory gives slots with odd names and numbers, so only the wording that
      // matters is checked, not every line.
      EXPECT_NE(run.out.find("not a QOV archive"), std::string::npos) << run.out;
      // Picks out the last line: the search starts at size - 2 to step over the final newline, and
      // the 17 characters are the length of "ARC.QOV: damaged:". With a single line rfind finds
      // nothing, and npos + 1 wraps to 0, the start of the output.
      EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1, 17),
                "ARC.QOV: damaged:");
    }
    EXPECT_EQ(run.err, "");
  }
}

TEST(QovTest, AMissingArchiveIsAnError) {
  ScratchDir dir;
  const RunResult run = RunQov({"test", "NO.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  // No verdict is printed for an archive that was never opened.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qov: NO.QOV: cannot open: No such file or directory\n");
}

// -q leaves only the line that sums up each archive, as unzip -tq does; the exit status still
// tells warnings from damage.
TEST(QovTest, QuietShowsOnlyTheLineThatSumsUp) {
  ScratchDir dir;
  // One archive for each exit status: a duplicate name for 1, here 1000 bytes claimed with two
  // present for 2, and a sound one for 0.
  WriteFile(dir / "TWICE.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                          Slot("a.txt", "E5 0C 00 00", "01 00 00 00")}) +
                                   "ab");
  WriteFile(dir / "CUT.QOV", Directory({Slot("CUT.BIN", "E4 0C 00 00", "E8 03 00 00")}) + "xy");
  WriteFile(dir / "SOUND.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
  };
  // The last case puts -q between the archives to show that options may follow a name. The lines
  // keep the order of the arguments, and the one status for all three is the 2 of CUT.QOV.
  const Case cases[] = {
      {{"test", "-q", "TWICE.QOV"}, 1, "TWICE.QOV: 1 warning\n"},
      {{"test", "--quiet", "CUT.QOV"}, 2, "CUT.QOV: damaged: 1 problem\n"},
      {{"test", "SOUND.QOV", "-q", "TWICE.QOV", "CUT.QOV"},
       2,
       "SOUND.QOV: 1 member, no problems\nTWICE.QOV: 1 warning\nCUT.QOV: damaged: 1 problem\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const RunResult run = RunQov(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// With --json an archive that cannot be checked says why, as standard error does, so that a tar
// and a missing file tell themselves apart.
TEST(QovTest, JsonSaysWhyAnArchiveIsUnreadable) {
  struct Case {
    const char* name;  // in a folder that holds T.TXT, SHORT.QOV, A.TAR (made by tar) and DIR
    // One line without its newline, which the comparison adds. Its "text" is what standard error
    // says after "qov: " and the name.
    std::string json;
    std::string err;
  };
  // The code separates what could not be opened, cannot-open, from what was opened but is no
  // archive, not-archive; the exit status is 2 for both.
  const Case cases[] = {
      {"NO.QOV",
       R"({"format": 1, "archive": "NO.QOV", "verdict": "unreadable", "code": "cannot-open", )"
       R"("text": "cannot open: No such file or directory"})",
       "qov: NO.QOV: cannot open: No such file or directory\n"},
      {"DIR",
       R"({"format": 1, "archive": "DIR", "verdict": "unreadable", "code": "cannot-open", )"
       R"("text": "cannot open: Is a directory"})",
       "qov: DIR: cannot open: Is a directory\n"},
      {"T.TXT",
       R"({"format": 1, "archive": "T.TXT", "verdict": "unreadable", "code": "not-archive", )"
       R"("text": "not a QOV archive"})",
       "qov: T.TXT: not a QOV archive\n"},
      {"SHORT.QOV",
       R"({"format": 1, "archive": "SHORT.QOV", "verdict": "unreadable", )"
       R"("code": "not-archive", "text": "not a QOV archive"})",
       "qov: SHORT.QOV: not a QOV archive\n"},
      {"A.TAR",
       R"({"format": 1, "archive": "A.TAR", "verdict": "unreadable", "code": "not-archive", )"
       R"("text": "not a QOV archive: it looks like a GNU tar archive"})",
       "qov: A.TAR: not a QOV archive: it looks like a GNU tar archive\n"},
  };
  ScratchDir dir;
  WriteFile(dir / "T.TXT", "hello\n");
  // Two bytes are too few for even one slot; only an empty file of such a size would count as an
  // archive.
  WriteFile(dir / "SHORT.QOV", "ab");
  ASSERT_EQ(mkdir((dir / "DIR").c_str(), 0755), 0);
  // The format is fixed because the expected message says GNU tar, and the default format of tar
  // can differ between systems.
  ASSERT_EQ(RunOnPath("tar", {"--format=gnu", "-cf", "A.TAR", "T.TXT"}, dir.path()).exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunQov({"test", "--json", c.name}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    // Standard output holds the JSON object and nothing else, so a program can parse it while the
    // message goes to standard error.
    EXPECT_EQ(run.out, c.json + "\n");
    EXPECT_EQ(run.err, c.err);
  }
}

// An archive that the DOS program made passes: deqov adds, qov finds nothing wrong.
TEST(QovTest, AnArchiveMadeByDeqovIsSound) {
  ScratchDir dir;
  WriteFile(dir / "one.txt", "first");
  WriteFile(dir / "two.txt", Pattern(5000, 1));
  // Two separate runs, so that the second has to add to an archive already on disk. deqov is given
  // arc.qov and the file is ARC.QOV, the name qov gets below.
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "one.txt"}, dir.path()).exitCode, 0);
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "two.txt"}, dir.path()).exitCode, 0);
  const RunResult run = RunQov({"test", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "ARC.QOV: 2 members, no problems\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
