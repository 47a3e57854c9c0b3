// The add command through the built program: the bytes of a new archive and of an append, the
// full Directory, the names stored, and the runs that end with a FailureReport.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// Runs one add inside the scratch folder. The archives checked below start with 150 slots of 22
// bytes: 14 for the name, then DataOffset and DataSize as four little-endian bytes each. That
// makes a Directory of 3300 bytes, so a first member starts at 0x0CE4, written "E4 0C 00 00".
RunResult Add(const ScratchDir& dir, const std::string& archive, const std::string& file) {
  return RunDeqov({"-a", archive, file}, dir.path());
}

// The sizes are zero, 2048, one byte to either side of it, and twice 2048. For 2047 the second
// member starts at 3300 + 2047 = 5347 = 0x14E3, hence "E3 14 00 00".
TEST(AddCommand, NewArchiveThenAppendCarrySizesExactly) {
  struct Case {
    size_t size;
    const char* sizeHex;
    const char* secondOffsetHex;  // 3300 + size
  };
  const Case cases[] = {
      {0, "00 00 00 00", "E4 0C 00 00"},    {2047, "FF 07 00 00", "E3 14 00 00"},
      {2048, "00 08 00 00", "E4 14 00 00"}, {2049, "01 08 00 00", "E5 14 00 00"},
      {4096, "00 10 00 00", "E4 1C 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    ScratchDir dir;
    const std::string first = Pattern(c.size, 1);
    const std::string second = Pattern(c.size, 2);
    WriteFile(dir / "FIRST.BIN", first);
    WriteFile(dir / "SECOND.BIN", second);

    ExpectSilentSuccess(Add(dir, "ARC.QOV", "FIRST.BIN"));
    // Name and DataOffset only, 18 bytes; the size of each case completes the slot to 22.
    const std::string slot0 = Hex("46 49 52 53 54 2E 42 49 4E 00 00 00 00 00 E4 0C 00 00");
    std::string archive = ReadFile(dir / "ARC.QOV");
    ASSERT_EQ(archive.size(), 3300 + c.size);
    EXPECT_EQ(ToHex(archive.substr(0, 22)), ToHex(slot0 + Hex(c.sizeHex)));
    EXPECT_TRUE(archive.substr(22, 3278) == Zeros(3278)) << "slots 1 to 149 are not all zero";
    EXPECT_TRUE(archive.substr(3300) == first) << "the member's bytes differ";

    ExpectSilentSuccess(Add(dir, "ARC.QOV", "SECOND.BIN"));
    archive = ReadFile(dir / "ARC.QOV");
    ASSERT_EQ(archive.size(), 3300 + 2 * c.size);
    // The append must leave slot 0 as the first run wrote it, so the same 22 bytes are compared
    // again.
    EXPECT_EQ(ToHex(archive.substr(0, 22)), ToHex(slot0 + Hex(c.sizeHex)));
    EXPECT_EQ(ToHex(archive.substr(22, 22)),
              ToHex(Slot("SECOND.BIN", c.secondOffsetHex, c.sizeHex)));
    EXPECT_TRUE(archive.substr(44, 3256) == Zeros(3256)) << "slots 2 to 149 are not all zero";
    EXPECT_TRUE(archive.substr(3300) == first + second) << "the members' bytes differ";
  }
}

// The file name fills 5 of the 14 name bytes, and DataSize is 2 for "xy".
TEST(AddCommand, OptionInEitherCase) {
  for (const std::string option : {"-a", "-A"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    WriteFile(dir / "X.TXT", "xy");
    const RunResult run = RunDeqov({option, "ARC.QOV", "X.TXT"}, dir.path());
    ExpectSilentSuccess(run);
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") ==
                Directory({Slot("X.TXT", "E4 0C 00 00", "02 00 00 00")}) + "xy");
  }
}

// Each member is a single byte, so member k lies at 3300 + k and the full archive is 3300 + 150 =
// 3450 bytes long. The letters run through the alphabet in order, which makes the first four data
// bytes "abcd". The add after that has to fail without touching the file.
TEST(AddCommand, FullDirectoryRefusesThe151stAdd) {
  ScratchDir dir;
  for (int k = 0; k < 150; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", k);
    WriteFile(dir / name, std::string(1, static_cast<char>('a' + k % 26)));
    const RunResult run = Add(dir, "ARC.QOV", name);
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.out << run.err;
  }
  const std::string full = ReadFile(dir / "ARC.QOV");
  ASSERT_EQ(full.size(), 3450u);
  // Slot 149, the last of the Directory: DataOffset 3449, DataSize 1.
  EXPECT_EQ(ToHex(full.substr(149 * 22, 22)),
            ToHex(Slot("F149.TXT", "79 0D 00 00", "01 00 00 00")));
  EXPECT_EQ(full.substr(3300, 4), "abcd");

  WriteFile(dir / "LAST.TXT", "last");
  ExpectArchiveFull(Add(dir, "ARC.QOV", "LAST.TXT"));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == full) << "the archive was changed";
}

// Empty members never make the file longer than 3300 bytes, so slot 149, bytes 3278 to 3299, ends
// exactly where the file ends. A free slot is used only when at least one byte follows it, which
// makes this archive full one add earlier than the one in the test above.
TEST(AddCommand, ArchiveOf149EmptyMembersRefusesThe150th) {
  ScratchDir dir;
  WriteFile(dir / "E.TXT", "");
  for (int k = 0; k < 149; ++k) {
    const RunResult run = Add(dir, "ARC.QOV", "E.TXT");
    ASSERT_EQ(run.exitCode, 0) << "add " << k << ": " << run.out << run.err;
  }
  // Every member shares DataOffset 3300 and DataSize 0; slot 149 is free but ends the file.
  std::string expected;
  for (int k = 0; k < 149; ++k) expected += Slot("E.TXT", "E4 0C 00 00", "00 00 00 00");
  // Slot 149 stays zero: 149 used slots and this one make up the 3300 bytes.
  expected += Zeros(22);
  ASSERT_EQ(expected.size(), 3300u);
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == expected);

  WriteFile(dir / "MORE.TXT", "more");
  ExpectArchiveFull(Add(dir, "ARC.QOV", "MORE.TXT"));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == expected) << "the archive was changed";
}

// The DataOffset of slot 0 doubles as DirectoryEnd, the limit of the search. In the first two
// cases slot 2 starts at byte 44: with DirectoryEnd 44 it is outside, with 45 its first byte is
// inside and that is enough. The archive there is 22 + 22 + 30 = 74 bytes long, so the new data
// starts at 0x4A.
TEST(AddCommand, SearchForAFreeSlotInHandMadeArchives) {
  const std::string a = Slot("A.TXT", "E4 0C 00 00", "00 00 00 00");
  const std::string b = Slot("B.TXT", "E4 0C 00 00", "00 00 00 00");
  // Slot A with DirectoryEnd `end` (four hex bytes).
  auto first = [](const std::string& end) { return Slot("A.TXT", end, "00 00 00 00"); };
  struct Case {
    const char* what;
    std::string archive;
    long slotAt;  // where X.TXT's slot goes, -1: the archive is full
    const char* dataOffsetHex;
  };
  // The string "\0B" needs its explicit length 2, or it would end at its zero byte. That slot
  // counts as used because byte 1 is set, so the search moves on to byte 44. In the last two cases
  // the 22 bytes from 3300 on are zero and would pass for a free slot 150 if the search did not
  // stop after 150 slots.
  const Case cases[] = {
      {"DirectoryEnd 44: slot 2 lies outside", first("2C 00 00 00") + b + Zeros(30), -1, ""},
      {"DirectoryEnd 45: slot 2 lies inside", first("2D 00 00 00") + b + Zeros(30), 44,
       "4A 00 00 00"},
      {"a free slot that ends the file", a + Zeros(22), -1, ""},
      {"a free slot followed by one byte", a + Zeros(23), 22, "2D 00 00 00"},
      {"byte 0 zero and byte 1 not is no free slot",
       a + std::string("\0B", 2) + Zeros(20) + Zeros(23), 44, "43 00 00 00"},
      {"zero bytes behind a full Directory",
       [&] {
         std::string full;
         for (int k = 0; k < 150; ++k) full += b;
         return full + Zeros(100);
       }(),
       -1, ""},
      // Bytes 3300 to 3321 are member data, whatever DirectoryEnd says.
      {"DirectoryEnd past 3300: no slot past the 150th",
       [&] {
         // 3400 is 0x0D48, so the limit alone would let the search run on into the 100 zero bytes
         // behind the Directory.
         std::string full = first("48 0D 00 00");  // DirectoryEnd 3400
         for (int k = 1; k < 150; ++k) full += b;
         return full + Zeros(100);
       }(),
       -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    WriteFile(dir / "X.TXT", "xyz");
    const RunResult run = Add(dir, "ARC.QOV", "X.TXT");
    const std::string after = ReadFile(dir / "ARC.QOV");
    // A full archive must be refused and stay the same byte for byte.
    if (c.slotAt < 0) {
      ExpectArchiveFull(run);
      EXPECT_TRUE(after == c.archive) << "the archive was changed";
      continue;
    }
    ExpectSilentSuccess(run);
    std::string expected = c.archive + "xyz";
    // The expected file is the old one with the data appended and exactly one slot overwritten, so
    // a change to any other byte shows up as well.
    expected.replace(static_cast<size_t>(c.slotAt), 22,
                     Slot("X.TXT", c.dataOffsetHex, "03 00 00 00"));
    EXPECT_EQ(ToHex(after), ToHex(expected));
  }
}

// A new archive appears whole or not at all, so a later add makes it afresh.
// A slot may claim bytes that the archive never got (an add killed during its copy, a full disk).
// The new member's bytes go behind the furthest end that a used slot walked past claims, never
// into a claimed range; the gap reads as zero bytes.
TEST(AddCommand, NewBytesGoBehindEveryClaimedByte) {
  struct Case {
    const char* what;
    std::string archive;
    const char* dataOffsetHex;  // of X.TXT in slot `slotAt`
    size_t slotAt;
    size_t gap;  // zero bytes between the old end and X.TXT's bytes
  };
  const Case cases[] = {
      {"the last slot claims 100 bytes, 10 are there",
       Directory({Slot("A.TXT", "E4 0C 00 00", "64 00 00 00")}) + "0123456789", "48 0D 00 00", 22,
       90},
      {"an earlier slot claims the furthest",
       Directory({Slot("A.TXT", "E4 0C 00 00", "64 00 00 00"),
                  Slot("B.TXT", "EE 0C 00 00", "0A 00 00 00")}) +
           Pattern(20, 1),
       "48 0D 00 00", 44, 80},
      {"an empty member claims nothing, wherever it points",
       Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00"),
                  Slot("E.TXT", "00 00 01 00", "00 00 00 00")}) +
           "ab",
       "E6 0C 00 00", 44, 0},
      // Once X.TXT is in slot 1, every walk sees slot 2, whose claim then counts.
      {"a used slot after the FreeSlot claims past the end",
       Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"), Zeros(22),
                  Slot("B.TXT", "E5 0C 00 00", "03 00 00 00")}) +
           "a",
       "E8 0C 00 00", 22, 3},
      {"a claim inside the archive changes nothing",
       Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                  Slot("B.TXT", "10 00 00 00", "05 00 00 00")}) +
           "abcd",
       "E8 0C 00 00", 44, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    WriteFile(dir / "X.TXT", "xyz");
    ExpectSilentSuccess(Add(dir, "ARC.QOV", "X.TXT"));
    std::string expected = c.archive + Zeros(c.gap) + "xyz";
    expected.replace(c.slotAt, 22, Slot("X.TXT", c.dataOffsetHex, "03 00 00 00"));
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(expected));
  }
}

// The new slot would be written over a member's bytes: the add ends as with a full Directory,
// the archive unchanged.
TEST(AddCommand, AFreeSlotOnAMembersBytesIsNotUsed) {
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"DirectoryEnd 30: slot 1 lies inside slot 0's member",
       Slot("A.TXT", "1E 00 00 00", "14 00 00 00") + Zeros(8) + Pattern(20, 1)},
      {"slot 1's member stands where slot 2 is",
       Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                  Slot("B.TXT", "2C 00 00 00", "16 00 00 00")}) +
           "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    WriteFile(dir / "X.TXT", "xyz");
    ExpectArchiveFull(Add(dir, "ARC.QOV", "X.TXT"));
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(c.archive));
  }
}

// A member's end has to stay below 2^31. 0x0CE4 + 0x7FFFF31C is exactly 2^31, so the first case
// fails even with an empty file. One less ends at 2^31 - 1, and the single byte to add then goes
// over the limit. The last two slots have a count that is itself 2^31 or more, which read as a
// signed number would be negative and could slip under the limit.
TEST(AddCommand, ClaimsThatReach2GiBAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string secondSlot;
    size_t fileLength;
  };
  const Case cases[] = {
      {"a claim that ends at 2^31", Slot("B.TXT", "E4 0C 00 00", "1C F3 FF 7F"), 0},
      {"a claim that ends at 2^31 - 1, and a file of 1 byte",
       Slot("B.TXT", "E4 0C 00 00", "1B F3 FF 7F"), 1},
      {"a DataSize with its top bit set", Slot("B.TXT", "E4 0C 00 00", "01 00 00 80"), 0},
      {"a DataOffset with its top bit set", Slot("B.TXT", "00 00 00 80", "01 00 00 00"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string archive =
        Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"), c.secondSlot}) + "a";
    WriteFile(dir / "ARC.QOV", archive);
    WriteFile(dir / "X.TXT", std::string(c.fileLength, 'x'));
    ExpectFailure(Add(dir, "ARC.QOV", "X.TXT"), "215");
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive) << "the archive was changed";
  }
}

TEST(AddCommand, MissingFileLeavesNoArchive) {
  ScratchDir dir;
  // The folder must be empty after the failed run: an archive left behind with no member would
  // turn the next add into an append. The second half shows that this add starts a new archive,
  // with its member in slot 0.
  ExpectFailure(Add(dir, "ARC.QOV", "NONE.TXT"), "002");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});

  WriteFile(dir / "X.TXT", "x");
  ExpectSilentSuccess(Add(dir, "ARC.QOV", "X.TXT"));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") ==
              Directory({Slot("X.TXT", "E4 0C 00 00", "01 00 00 00")}) + "x");
}

// The file to add is only read: one with mode 0444 is added, and stays as it was.
TEST(AddCommand, ReadOnlyFileToAddIsAdded) {
  {
    SCOPED_TRACE("absent archive");
    ScratchDir dir;
    WriteFile(dir / "RO.TXT", "read only");
    ASSERT_EQ(chmod((dir / "RO.TXT").c_str(), 0444), 0);
    ExpectSilentSuccess(Add(dir, "ARC.QOV", "RO.TXT"));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") ==
                Directory({Slot("RO.TXT", "E4 0C 00 00", "09 00 00 00")}) + "read only");
    EXPECT_EQ(ReadFile(dir / "RO.TXT"), "read only");
  }
  {
    // The same file goes behind a member of one byte, so its data starts at 3301 = 0x0CE5.
    SCOPED_TRACE("existing archive");
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a");
    WriteFile(dir / "RO.TXT", "read only");
    ASSERT_EQ(chmod((dir / "RO.TXT").c_str(), 0444), 0);
    ExpectSilentSuccess(Add(dir, "ARC.QOV", "RO.TXT"));
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") ==
                Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                           Slot("RO.TXT", "E5 0C 00 00", "09 00 00 00")}) +
                    "aread only");
  }
}

// Here the archive is read-only, not the file to add: the run fails and no byte of the archive
// changes.
TEST(AddCommand, ReadOnlyArchiveIsRefused) {
  ScratchDir dir;
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  WriteFile(dir / "ARC.QOV", archive);
  MakeReadOnly(dir / "ARC.QOV");
  WriteFile(dir / "X.TXT", "x");
  ExpectFailure(Add(dir, "ARC.QOV", "X.TXT"), "005");
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive) << "the archive was changed";
}

// Both names are typed in upper case and exist in lower case. The folder listing proves that no
// second archive named ARC.QOV appeared beside arc.qov, and the slot holds X.TXT although the file
// is x.txt.
TEST(AddCommand, LowerCaseArchiveOnDiskIsAppendedTo) {
  ScratchDir dir;
  WriteFile(dir / "arc.qov", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a");
  WriteFile(dir / "x.txt", "xy");
  ExpectSilentSuccess(Add(dir, "ARC.QOV", "X.TXT"));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"arc.qov", "x.txt"}));
  EXPECT_TRUE(ReadFile(dir / "arc.qov") ==
              Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                         Slot("X.TXT", "E5 0C 00 00", "02 00 00 00")}) +
                  "axy");
}

// The archive the run has just created is its own, whatever mode the umask gave it: it is
// written, not refused as a read-only file.
TEST(AddCommand, NewArchiveUnderAUmaskWithoutWriteBits) {
  ScratchDir dir;
  WriteFile(dir / "A.TXT", "abc");
  // The mask applies to the whole process and is inherited by the program it starts. A.TXT is
  // therefore written before it is set, and it is put back before any expectation can fail, so
  // that neither the checks nor later tests run under it.
  const mode_t previous = umask(0222);
  const RunResult run = Add(dir, "arc.qov", "a.txt");
  umask(previous);
  ExpectSilentSuccess(run);
  // The archive was typed in lower case; a newly created one gets its name in upper case.
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"),
            Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc");
}

// The failed add must also leave the directory of that name empty.
TEST(AddCommand, ArchiveNameThatIsADirectory) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "ARC.QOV").c_str(), 0755), 0);
  WriteFile(dir / "X.TXT", "x");
  ExpectFailure(Add(dir, "ARC.QOV", "X.TXT"), "005");
  EXPECT_EQ(Entries(dir / "ARC.QOV"), std::vector<std::string>{});
}

// The second name has a backslash as its separator and lower-case letters, and has to end the same
// way as the first. The listing shows that the missing folder was not created.
TEST(AddCommand, ArchiveInAMissingDirectory) {
  for (const std::string archive : {"NODIR/ARC.QOV", "nodir\\arc.qov"}) {
    SCOPED_TRACE(archive);
    ScratchDir dir;
    WriteFile(dir / "X.TXT", "x");
    ExpectFailure(Add(dir, archive, "X.TXT"), "003");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"X.TXT"});
  }
}

TEST(AddCommand, FileNamedLikeTheAbsentArchive) {
  // The archive is created empty before the file of the same name is opened.
  ScratchDir dir;
  // No file exists beforehand. The run creates ARC.QOV, then finds it as the file to add while it
  // is still empty, so the slot records size 0 although the finished archive is 3300 bytes long.
  ExpectSilentSuccess(Add(dir, "arc.qov", "arc.qov"));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ARC.QOV"});
  const std::string archive = ReadFile(dir / "ARC.QOV");
  EXPECT_EQ(archive.size(), 3300u);
  EXPECT_TRUE(archive == Directory({Slot("ARC.QOV", "E4 0C 00 00", "00 00 00 00")}))
      << ToHex(archive.substr(0, 44));
}

// The archive added to itself: its slot goes in with its DataSize before the copy, which reads
// the archive as it then stands, that slot included.
TEST(AddCommand, TheArchiveAddedToItselfTakesInItsNewSlot) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc");
  ExpectSilentSuccess(Add(dir, "arc.qov", "arc.qov"));
  const std::string withSlot = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                          Slot("ARC.QOV", "E7 0C 00 00", "E7 0C 00 00")}) +
                               "abc";
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == withSlot + withSlot)
      << ToHex(ReadFile(dir / "ARC.QOV").substr(0, 44));
}

// The path is stored as typed, separators and ".." included, in upper case and cut to 14 bytes
// without regard to where that falls: "sub/deep/../x.txt" becomes "SUB/DEEP/../X.". Shorter names
// are filled up with zero bytes; one of exactly 14 has no zero byte to end it. In the Cyrillic
// name only the ASCII letters change: the first four bytes stay lower case in CP866, while ".txt"
// becomes 2E 54 58 54.
TEST(AddCommand, StoredNames) {
  struct Case {
    std::string onDisk;    // the file's name in the folder
    std::string argument;  // as typed
    std::string slotName;  // the 14 bytes stored
  };
  const Case cases[] = {
      {"ABCDEFGHI.TXT", "ABCDEFGHI.TXT", "ABCDEFGHI.TXT" + Zeros(1)},      // 13 characters
      {"ABCDEFGHIJ.TXT", "ABCDEFGHIJ.TXT", "ABCDEFGHIJ.TXT"},              // 14, no zero byte
      {"ABCDEFGHIJKLMNOP.TXT", "ABCDEFGHIJKLMNOP.TXT", "ABCDEFGHIJKLMN"},  // 20: the first 14
      {"a.txt", "a.txt", "A.TXT" + Zeros(9)},
      {"a.txt", "A.TXT", "A.TXT" + Zeros(9)},
      {"sub/x.txt", "sub\\x.txt", "SUB\\X.TXT" + Zeros(5)},
      {"sub/x.txt", "sub/x.txt", "SUB/X.TXT" + Zeros(5)},
      {"sub/x.txt", "sub/deep/../x.txt", "SUB/DEEP/../X."},  // a longer path, cut at 14
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt",
       Hex("E4 A0 A9 AB 2E 54 58 54") + Zeros(6)},  // "файл.txt", CP866 inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    if (c.onDisk.find('/') != std::string::npos) {
      ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
      // The folder must exist even though nothing is put in it, because "sub/deep/../x.txt" is
      // resolved through it.
      ASSERT_EQ(mkdir((dir / "sub/deep").c_str(), 0755), 0);
    }
    WriteFile(dir / c.onDisk, "hello");
    WriteFile(dir / "NEXT.TXT", "ab");
    // Guards the table above: a slot name of another length would shift every expected byte behind
    // it.
    ASSERT_EQ(c.slotName.size(), 14u);

    ExpectSilentSuccess(Add(dir, "ARC.QOV", c.argument));
    // The next member goes into slot 1 whatever the length of the first name.
    ExpectSilentSuccess(Add(dir, "ARC.QOV", "NEXT.TXT"));
    // The counts follow the name directly, so a 14-character name runs straight into DataOffset.
    // With "hello" taking 5 bytes from 3300 on, the next member starts at 3305 = 0x0CE9.
    const std::string expected = Directory({c.slotName + Hex("E4 0C 00 00 05 00 00 00"),
                                            Slot("NEXT.TXT", "E9 0C 00 00", "02 00 00 00")}) +
                                 "helloab";
    const std::string archive = ReadFile(dir / "ARC.QOV");
    EXPECT_EQ(ToHex(archive.substr(0, 44)), ToHex(expected.substr(0, 44)));
    EXPECT_TRUE(archive == expected);
  }
}

// The second add types the name in lower case, which is stored as the same DUP.TXT. Nothing is
// replaced or shared: the second copy starts at 3303 = 0x0CE7.
TEST(AddCommand, SameFileTwiceGivesTwoSlotsAndTwoCopies) {
  ScratchDir dir;
  WriteFile(dir / "DUP.TXT", "abc");
  ExpectSilentSuccess(Add(dir, "ARC.QOV", "DUP.TXT"));
  ExpectSilentSuccess(Add(dir, "ARC.QOV", "dup.txt"));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") ==
              Directory({Slot("DUP.TXT", "E4 0C 00 00", "03 00 00 00"),
                         Slot("DUP.TXT", "E7 0C 00 00", "03 00 00 00")}) +
                  "abcabc");
}

// A slot's counts hold less than 2^31: a file or an archive that would need more is refused with
// 215 before anything is written to the archive. The big files are sparse.
constexpr int64_t TwoGiB = INT64_C(2147483648);

TEST(AddCommand, FileOf2GiBToANewArchive) {
  ScratchDir dir;
  SetLength(dir / "BIG.BIN", TwoGiB);
  ExpectFailure(Add(dir, "ARC.QOV", "BIG.BIN"), "215");
  // Only the big file may be in the folder: the refusal must not leave a new archive behind.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"BIG.BIN"});
}

// The file alone is over the limit, so the archive's own small size does not help, and its bytes
// must stay as they were.
TEST(AddCommand, FileOf2GiBToAnExistingArchive) {
  ScratchDir dir;
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  WriteFile(dir / "ARC.QOV", archive);
  SetLength(dir / "BIG.BIN", TwoGiB);
  ExpectFailure(Add(dir, "ARC.QOV", "BIG.BIN"), "215");
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == archive) << "the archive was changed";
}

// The limit is on the sum of the archive's length and the file's, and a sum of exactly 2^31 is
// already too much: 2^31 - 10 plus 10 is refused. Slot 0 claims one byte only, so the length of
// the file on disk is what counts here, not a claim.
TEST(AddCommand, ArchiveThatWouldReach2GiB) {
  struct Case {
    int64_t archiveLength;
    size_t fileLength;
  };
  const Case cases[] = {
      {TwoGiB, 1},        // the archive alone is too long
      {TwoGiB + 5, 0},    // also with an empty file
      {TwoGiB - 10, 10},  // together exactly 2^31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("archive " + std::to_string(c.archiveLength) + ", file " +
                 std::to_string(c.fileLength));
    ScratchDir dir;
    const std::string directory = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
    WriteFile(dir / "ARC.QOV", directory);
    SetLength(dir / "ARC.QOV", c.archiveLength);
    WriteFile(dir / "B.TXT", std::string(c.fileLength, 'b'));
    ExpectFailure(Add(dir, "ARC.QOV", "B.TXT"), "215");
    EXPECT_EQ(FileSize(dir / "ARC.QOV"), c.archiveLength);
    // Only the Directory and the one data byte are read back, since the rest of the file is a 2
    // GiB hole; the length check above covers an append.
    EXPECT_TRUE(ReadRange(dir / "ARC.QOV", 0, 3301) == directory) << "the Directory was changed";
  }
}

// The largest archive allowed: 2^31 - 11 bytes and 10 more make 2^31 - 1. The new member starts at
// the old end, 0x7FFFFFF5, stored as "F5 FF FF 7F".
TEST(AddCommand, ArchiveThatReaches2GiBMinusOne) {
  ScratchDir dir;
  const std::string directory = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
  WriteFile(dir / "ARC.QOV", directory);
  SetLength(dir / "ARC.QOV", TwoGiB - 11);
  WriteFile(dir / "B.TXT", "0123456789");
  ExpectSilentSuccess(Add(dir, "ARC.QOV", "B.TXT"));
  EXPECT_EQ(FileSize(dir / "ARC.QOV"), TwoGiB - 1);
  EXPECT_EQ(ToHex(ReadRange(dir / "ARC.QOV", 22, 22)),
            ToHex(Slot("B.TXT", "F5 FF FF 7F", "0A 00 00 00")));
  // Asks for 20 bytes where 10 should be, so that anything written behind the member would show.
  EXPECT_EQ(ReadRange(dir / "ARC.QOV", TwoGiB - 11, 20), "0123456789");
}

}  // namespace
