// The extract command on archives written out by hand: which members a name selects, where the
// walk over the Directory stops, and how the run ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

using Files = std::map<std::string, std::string>;  // name -> content, the archive left out

// Every file in `folder` but ARC.QOV, with its content.
Files RestoredFiles(const std::string& folder) {
  Files files;
  for (const std::string& name : Entries(folder)) {
    if (name != "ARC.QOV") files[name] = ReadFile(folder + "/" + name);
  }
  return files;
}

// Runs `-e ARC.QOV argument` in a fresh folder that holds `archive` as ARC.QOV.
struct Extraction {
  ScratchDir dir;
  RunResult run;
  Files files;
};
void Extract(Extraction& x, const std::string& archive, const std::string& argument,
             const RunOptions& options = {}) {
  WriteFile(x.dir / "ARC.QOV", archive);
  x.run = RunDeqov({"-e", "ARC.QOV", argument}, x.dir.path(), options);
  x.files = RestoredFiles(x.dir.path());
  EXPECT_TRUE(ReadFile(x.dir / "ARC.QOV") == archive) << "the archive was changed";
}

void ExpectNotFound(const Extraction& x) {
  EXPECT_EQ(x.run.exitCode, 2);
  EXPECT_EQ(ToHex(x.run.err), ToHex(NotFoundOnConsole));
  EXPECT_EQ(x.run.out, "");
  EXPECT_EQ(x.files, Files{});
}

TEST(Extract, TheOptionWordsThatSelectIt) {
  // The second character selects the command, in either case; the option keeps 3 characters.
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  for (const char* option : {"-e", "-E", "/e", "xe", "-ea", "-extract"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    const RunResult run = RunDeqov({option, "ARC.QOV", "*.*"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(RestoredFiles(dir.path()), (Files{{"A.TXT", "a"}}));
  }
}

TEST(ExtractOne, AOneLetterPrefixRestoresOnlyTheFirstMatch) {
  const std::string archive = Directory({
                                  Slot("BETA.TXT", "E4 0C 00 00", "01 00 00 00"),
                                  Slot("ALPHA.TXT", "E5 0C 00 00", "02 00 00 00"),
                                  Slot("ABC.TXT", "E7 0C 00 00", "02 00 00 00"),
                              }) +
                              "ba1a2";
  Extraction x;
  Extract(x, archive, "a");
  EXPECT_EQ(x.run.exitCode, 0);
  EXPECT_EQ(x.run.out + x.run.err, "");
  EXPECT_EQ(x.files, (Files{{"ALPHA.TXT", "a1"}}));
}

TEST(ExtractOne, RequestedNames) {
  // The first member's 13th character is stored in slot byte 12, which nobody reads.
  const std::string archive = Directory({
                                  Slot("ABCDEFGHIJKLM", "E4 0C 00 00", "03 00 00 00"),
                                  Slot("SHORT.TXT", "E7 0C 00 00", "02 00 00 00"),
                              }) +
                              "abcsh";
  struct Case {
    std::string argument;
    std::string restored;  // empty: the NotFoundMessage
    std::string content;
  };
  const Case cases[] = {
      {"abcdefghijkl", "ABCDEFGHIJKL", "abc"},
      {"ABCDEFGHIJKLM", "", ""},  // longer than 12 characters: never a match
      {"SHORT.TXT", "SHORT.TXT", "sh"},
      {"sh", "SHORT.TXT", "sh"},
      {"SHORT.TXTX", "", ""},
      {"HORT", "", ""},
      {"*.*X", "", ""},  // "*.*" restores all only as the whole argument
      {"*.", "", ""},
      {"*", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Extraction x;
    Extract(x, archive, c.argument);
    if (c.restored.empty()) {
      ExpectNotFound(x);
    } else {
      EXPECT_EQ(x.run.exitCode, 0);
      EXPECT_EQ(x.run.out + x.run.err, "");
      EXPECT_EQ(x.files, (Files{{c.restored, c.content}}));
    }
  }
}

TEST(Extract, NothingToRestore) {
  // Slot 0 free (bytes 0 and 1 zero, whatever its counts), a member behind it that no walk
  // reaches, and an empty archive file.
  const std::string freeFirst = Directory({
                                    Slot("", "E4 0C 00 00", "02 00 00 00"),
                                    Slot("B.TXT", "E4 0C 00 00", "02 00 00 00"),
                                }) +
                                "bb";
  for (const std::string& archive : {Directory({}), freeFirst, std::string()}) {
    SCOPED_TRACE(archive.size());
    Extraction all;
    Extract(all, archive, "*.*");
    EXPECT_EQ(all.run.exitCode, 0);
    EXPECT_EQ(all.run.out + all.run.err, "");
    EXPECT_EQ(all.files, Files{});
    Extraction one;
    Extract(one, archive, "B");
    ExpectNotFound(one);
  }
}

TEST(Extract, AnArchiveCutShortInsideItsDirectory) {
  // Two whole slots and 10 bytes of a third; B.TXT's data are those 10 bytes, A.TXT is empty
  // and its data lie beyond the end.
  const std::string archive = Slot("A.TXT", "E4 0C 00 00", "00 00 00 00") +
                              Slot("B.TXT", "2C 00 00 00", "0A 00 00 00") +
                              std::string("C.TXT\0\0\0\0\0", 10);
  ASSERT_EQ(archive.size(), 54u);
  const Files both{{"A.TXT", ""}, {"B.TXT", std::string("C.TXT\0\0\0\0\0", 10)}};

  Extraction all;
  Extract(all, archive, "*.*");
  EXPECT_EQ(all.run.exitCode, 0);
  EXPECT_EQ(all.run.out + all.run.err, "");
  EXPECT_EQ(all.files, both);

  Extraction one;
  Extract(one, archive, "C");
  ExpectNotFound(one);

  Extraction found;
  Extract(found, archive, "B");
  EXPECT_EQ(found.run.exitCode, 0);
  EXPECT_EQ(found.files, (Files{{"B.TXT", both.at("B.TXT")}}));
}

TEST(Extract, TwoMembersOfOneOutputName) {
  // The second name differs only behind its first NUL, which is not part of the file's name.
  const std::string archive =
      Directory({
          Slot("SAME.TXT", "E4 0C 00 00", "05 00 00 00"),
          Slot(std::string("SAME.TXT\0ZZ", 11), "E9 0C 00 00", "03 00 00 00"),
      }) +
      "firsttwo";
  Extraction all;
  Extract(all, archive, "*.*");
  EXPECT_EQ(all.run.exitCode, 0);
  EXPECT_EQ(all.files, (Files{{"SAME.TXT", "two"}}));

  Extraction one;
  Extract(one, archive, "SAME.TXT");
  EXPECT_EQ(one.run.exitCode, 0);
  EXPECT_EQ(one.files, (Files{{"SAME.TXT", "first"}}));
}

// Names are looked up without regard to the case of a-z, also among the files the same run has
// just created: the later member lands in the earlier one's file.
TEST(Extract, MembersWhoseNamesDifferOnlyInCaseShareOneFile) {
  const std::string archive = Directory({
                                  Slot("note.txt", "E4 0C 00 00", "05 00 00 00"),
                                  Slot("OTHER", "E9 0C 00 00", "01 00 00 00"),
                                  Slot("NOTE.TXT", "EA 0C 00 00", "03 00 00 00"),
                                  Slot(".\\B", "ED 0C 00 00", "01 00 00 00"),
                                  Slot("b", "EE 0C 00 00", "01 00 00 00"),
                              }) +
                              "firstxtwo12";
  Extraction all;
  Extract(all, archive, "*.*");
  EXPECT_EQ(all.run.exitCode, 0);
  EXPECT_EQ(all.files, (Files{{"B", "2"}, {"OTHER", "x"}, {"note.txt", "two"}}));
}

TEST(Extract, ExistingFilesAreTruncatedAndOverwritten) {
  // EMPTY.TXT has DataSize 0 and a DataOffset far beyond the end of the archive.
  const std::string archive = Directory({
                                  Slot("EMPTY.TXT", "FF FF FF 7F", "00 00 00 00"),
                                  Slot("LONG.TXT", "E4 0C 00 00", "02 00 00 00"),
                              }) +
                              "ab";
  struct Case {
    std::string argument;
    Files after;
  };
  const Case cases[] = {
      {"*.*", {{"EMPTY.TXT", ""}, {"LONG.TXT", "ab"}}},
      {"EMPTY", {{"EMPTY.TXT", ""}, {"LONG.TXT", "0123456789"}}},
      {"LONG", {{"EMPTY.TXT", "old contents"}, {"LONG.TXT", "ab"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Extraction x;
    WriteFile(x.dir / "EMPTY.TXT", "old contents");
    WriteFile(x.dir / "LONG.TXT", "0123456789");
    Extract(x, archive, c.argument);
    EXPECT_EQ(x.run.exitCode, 0);
    EXPECT_EQ(x.run.out + x.run.err, "");
    EXPECT_EQ(x.files, c.after);
  }
}

TEST(Extract, AMissingArchiveEndsWithFailureReport002) {
  for (const char* argument : {"*.*", "A"}) {
    SCOPED_TRACE(argument);
    ScratchDir dir;
    const RunResult run = RunDeqov({"-e", "NONE.QOV", argument}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(IsFailureReport(run.out, "002")) << ToHex(run.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
  }
}

// The archive is only read: one without any write permission bit is extracted.
TEST(Extract, AReadOnlyArchiveIsExtracted) {
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  for (const char* argument : {"*.*", "A"}) {
    SCOPED_TRACE(argument);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    MakeReadOnly(dir / "ARC.QOV");
    const RunResult run = RunDeqov({"-e", "ARC.QOV", argument}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(RestoredFiles(dir.path()), (Files{{"A.TXT", "a"}}));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive);
  }
}

TEST(Extract, ACountWithItsTopBitSetEndsWith215) {
  const std::string goodA = Slot("A.TXT", "E4 0C 00 00", "01 00 00 00");
  const std::string endA = Slot("A.TXT", "E4 0C 00 80", "01 00 00 00");  // DirectoryEnd too
  const std::string goodB = Slot("B.TXT", "E5 0C 00 00", "01 00 00 00");
  const std::string sizeB = Slot("B.TXT", "E5 0C 00 00", "01 00 00 FF");
  const std::string offsetB = Slot("B.TXT", "E5 0C 00 80", "01 00 00 00");
  struct Case {
    const char* what;
    std::vector<std::string> slots;
    std::string argument;
    Files after;
  };
  const Case cases[] = {
      {"DirectoryEnd, all: before any file", {endA, goodB}, "*.*", {}},
      {"DirectoryEnd, one: before the next slot", {endA, goodB}, "B", {}},
      // The member's counts are decoded before its file is created.
      {"matched slot 0's DataOffset", {endA, goodB}, "A", {}},
      {"matched DataSize", {goodA, sizeB}, "B", {}},
      {"matched DataOffset", {goodA, offsetB}, "B", {}},
      {"DataSize, all: earlier members stay", {goodA, sizeB}, "*.*", {{"A.TXT", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Extraction x;
    Extract(x, Directory(c.slots) + "ab", c.argument);
    EXPECT_EQ(x.run.exitCode, 215);
    EXPECT_TRUE(IsFailureReport(x.run.out, "215")) << ToHex(x.run.out);
    EXPECT_EQ(x.run.err, "");
    EXPECT_EQ(x.files, c.after);
  }
  // An existing file of the damaged member's name is neither emptied nor replaced.
  for (const std::string argument : {"B", "*.*"}) {
    SCOPED_TRACE("existing B.TXT, " + argument);
    Extraction x;
    WriteFile(x.dir / "B.TXT", "old");
    Extract(x, Directory({goodA, sizeB}) + "ab", argument);
    EXPECT_EQ(x.run.exitCode, 215);
    EXPECT_EQ(x.files.at("B.TXT"), "old");
  }
}

TEST(Extract, AnIncompleteSlot0StillGivesDirectoryEndForAll) {
  // 18 bytes: a name and a DataOffset whose top byte is 80, no DataSize. Restoring all decodes
  // DirectoryEnd from what was read; a name finds no whole slot.
  const std::string archive = std::string("A.TXT", 5) + std::string(9, '\0') + Hex("E4 0C 00 80");
  Extraction all;
  Extract(all, archive, "*.*");
  EXPECT_EQ(all.run.exitCode, 215);
  EXPECT_TRUE(IsFailureReport(all.run.out, "215")) << ToHex(all.run.out);
  EXPECT_EQ(all.files, Files{});

  Extraction one;
  Extract(one, archive, "A");
  ExpectNotFound(one);
}

TEST(Extract, AFullDirectoryIsWalkedToItsEndAndNoFurther) {
  // 150 empty members N000 to N149; the data behind the Directory look like one more slot.
  std::vector<std::string> slots;
  Files all;
  for (int i = 0; i < 150; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "N%03d", i);
    slots.push_back(Slot(name, "E4 0C 00 00", "00 00 00 00"));
    all[name] = "";
  }
  const std::string archive = Directory(slots) + Slot("GHOST.TXT", "E4 0C 00 00", "00 00 00 00");

  Extraction last;
  Extract(last, archive, "N149");
  EXPECT_EQ(last.run.exitCode, 0);
  EXPECT_EQ(last.files, (Files{{"N149", ""}}));

  Extraction ghost;
  Extract(ghost, archive, "GHOST");
  ExpectNotFound(ghost);

  Extraction every;
  Extract(every, archive, "*.*");
  EXPECT_EQ(every.run.exitCode, 0);
  EXPECT_EQ(every.files, all);
}

TEST(Extract, DirectoryEndBoundsTheWalk) {
  // Slot 0's DataOffset is DirectoryEnd; slot k (k >= 1) is looked at only when 22k < it.
  struct Case {
    std::string directoryEnd;
    Files all;
  };
  const Case cases[] = {
      {"00 00 00 00", {{"A", ""}}},
      {"16 00 00 00", {{"A", ""}}},                        // 22
      {"17 00 00 00", {{"A", ""}, {"B", ""}}},             // 23
      {"2C 00 00 00", {{"A", ""}, {"B", ""}}},             // 44
      {"2D 00 00 00", {{"A", ""}, {"B", ""}, {"C", ""}}},  // 45
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directoryEnd);
    const std::string archive = Directory({
        Slot("A", c.directoryEnd, "00 00 00 00"),
        Slot("B", "E4 0C 00 00", "00 00 00 00"),
        Slot("C", "E4 0C 00 00", "00 00 00 00"),
    });
    Extraction all;
    Extract(all, archive, "*.*");
    EXPECT_EQ(all.run.exitCode, 0);
    EXPECT_EQ(all.files, c.all);

    Extraction one;
    Extract(one, archive, "C");
    if (c.all.count("C") != 0) {
      EXPECT_EQ(one.run.exitCode, 0);
      EXPECT_EQ(one.files, (Files{{"C", ""}}));
    } else {
      ExpectNotFound(one);
    }
  }
}

// DirectoryEnd 3344: the walk goes on past the 150 slots into slots 150 and 151, which stand in
// the bytes behind them, and every member's bytes come from behind those.
TEST(Extract, AWalkPastTheDirectoryReadsTheSlotsBehindIt) {
  std::vector<std::string> slots;
  Files all;
  std::string data;
  char name[8];
  for (uint32_t i = 0; i < 150; ++i) {
    std::snprintf(name, sizeof name, "N%03u", i);
    slots.push_back(Slot(name, 3344 + i, 1));
    data += static_cast<char>('a' + i % 26);
    all[name] = data.substr(i, 1);
  }
  const std::string archive =
      Directory(slots) + Slot("Y.TXT", 3494, 3) + Slot("Z.TXT", 3497, 2) + data + "yyy" + "zz";
  all["Y.TXT"] = "yyy";
  all["Z.TXT"] = "zz";
  Extraction every;
  Extract(every, archive, "*.*");
  EXPECT_EQ(every.run.exitCode, 0);
  EXPECT_EQ(every.files, all);

  Extraction one;
  Extract(one, archive, "Z");
  EXPECT_EQ(one.run.exitCode, 0);
  EXPECT_EQ(one.files, (Files{{"Z.TXT", "zz"}}));
}

TEST(Extract, AnEmptyOutputNameWritesToStandardOutput) {
  // Slots 1 and 2 have a NUL first and a name behind it: no FreeSlot, yet no file name. Both
  // go to standard output one after the other; the second runs 3 bytes past the archive's end.
  const std::string archive = Directory({
                                  Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                  Slot(std::string("\0P.TXT", 6), "E7 0C 00 00", "09 00 00 00"),
                                  Slot(std::string("\0Q", 2), "F3 0C 00 00", "08 00 00 00"),
                                  Slot("C.TXT", "F0 0C 00 00", "03 00 00 00"),
                              }) +
                              "aaato stdoutccc+more";
  for (bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "standard output a file" : "standard output a pipe");
    RunOptions options;
    options.stdoutToFile = toFile;
    Extraction x;
    Extract(x, archive, "*.*", options);
    EXPECT_EQ(x.run.exitCode, 0);
    EXPECT_EQ(ToHex(x.run.out), ToHex(std::string("to stdout+more\0\0\0", 17)));
    EXPECT_EQ(x.run.err, "");
    EXPECT_EQ(x.files, (Files{{"A.TXT", "aaa"}, {"C.TXT", "ccc"}}));
  }
  Extraction one;
  Extract(one, archive, "P");
  ExpectNotFound(one);
}

}  // namespace
