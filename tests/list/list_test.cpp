// The list command through the built program: the listing's bytes, where the walk over the
// Directory stops, the runs that end with a FailureReport, and how the 128-byte buffer hands the
// lines on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

using Names = std::vector<std::string>;

RunResult List(const ScratchDir& dir, const std::string& listing = "LIST.TXT",
               const RunOptions& options = {}) {
  return RunDeqov({"-l", "ARC.QOV", listing}, dir.path(), options);
}

// "A.TXT" and "README.DOC" as lines of 12 bytes and CR LF.
const std::string TwoLines =
    Hex("41 2E 54 58 54 00 00 00 00 00 00 00 0D 0A 52 45 41 44 4D 45 2E 44 4F 43 00 00 0D 0A");

const std::string TwoMembers = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                          Slot("README.DOC", "E5 0C 00 00", "02 00 00 00")}) +
                               "arm";

TEST(ListCommand, ArchiveMadeByTheProgram) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", "alpha");
  WriteFile(dir / "readme.doc", "read me");
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "a.txt"}, dir.path()).exitCode, 0);
  ASSERT_EQ(RunDeqov({"-a", "arc.qov", "readme.doc"}, dir.path()).exitCode, 0);
  ExpectSilentSuccess(List(dir));
  EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(TwoLines));
}

TEST(ListCommand, OptionWordsThatSelectIt) {
  for (const std::string option : {"-l", "-L", "/l", "xl", "-list"}) {
    SCOPED_TRACE(option);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", TwoMembers);
    ExpectSilentSuccess(RunDeqov({option, "ARC.QOV", "LIST.TXT"}, dir.path()));
    EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(TwoLines));
  }
}

TEST(ListCommand, FullDirectoryGives150Lines) {
  std::vector<std::string> slots;
  std::string expected;
  for (int k = 0; k < 150; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d.TXT", k);
    slots.push_back(Slot(name, "E4 0C 00 00", "00 00 00 00"));
    expected += std::string(name) + Zeros(4) + "\r\n";
  }
  ScratchDir dir;
  // Bytes behind the Directory that would read as one more slot.
  WriteFile(dir / "ARC.QOV", Directory(slots) + "NOT-A-SLOT-BUT-MEMBER-DATA");
  ExpectSilentSuccess(List(dir));
  const std::string listing = ReadFile(dir / "LIST.TXT");
  ASSERT_EQ(listing.size(), 2100u);
  EXPECT_EQ(ToHex(listing.substr(2086)), "4D 31 34 39 2E 54 58 54 00 00 00 00 0D 0A");
  EXPECT_TRUE(listing == expected);
}

TEST(ListCommand, LongNamesGiveTheirFirst12Characters) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("ABCDEFGHIJKL", "E4 0C 00 00", "00 00 00 00"),
                                        Slot("NOPQRSTUVWXYZ", "E4 0C 00 00", "00 00 00 00"),
                                        Slot("0123456789ABCD", "E4 0C 00 00", "00 00 00 00")}));
  ExpectSilentSuccess(List(dir));
  EXPECT_EQ(ReadFile(dir / "LIST.TXT"), "ABCDEFGHIJKL\r\nNOPQRSTUVWXY\r\n0123456789AB\r\n");
}

TEST(ListCommand, ArchivesWithNothingToList) {
  const std::string cases[] = {
      "",                       // an empty file
      "ABC",                    // shorter than a slot
      "ABCDEFGHIJKLMNOPQRSTU",  // 21 bytes
      Directory({}),            // slot 0 free
  };
  for (const std::string& archive : cases) {
    SCOPED_TRACE(ToHex(archive.substr(0, 22)));
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    ExpectSilentSuccess(List(dir));
    EXPECT_EQ(FileSize(dir / "LIST.TXT"), 0);
  }
}

TEST(ListCommand, ExistingListingIsReplaced) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", TwoMembers);
  WriteFile(dir / "LIST.TXT", std::string(300, 'x'));
  ExpectSilentSuccess(List(dir));
  EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(TwoLines));
}

TEST(ListCommand, ListingNameIsUpperCasedAndFoundWhateverItsCase) {
  {
    SCOPED_TRACE("no listing yet");
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", TwoMembers);
    ExpectSilentSuccess(List(dir, "list.txt"));
    EXPECT_EQ(Entries(dir.path()), (Names{"ARC.QOV", "LIST.TXT"}));
    EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(TwoLines));
  }
  {
    SCOPED_TRACE("a lower-case listing exists");
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", TwoMembers);
    WriteFile(dir / "list.txt", std::string(300, 'x'));
    ExpectSilentSuccess(List(dir, "list.txt"));
    EXPECT_EQ(Entries(dir.path()), (Names{"ARC.QOV", "list.txt"}));
    EXPECT_EQ(ToHex(ReadFile(dir / "list.txt")), ToHex(TwoLines));
  }
}

TEST(ListCommand, ListingTwiceGivesTheSameFileAndLeavesTheArchive) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", TwoMembers);
  ExpectSilentSuccess(List(dir, "ONE.TXT"));
  ExpectSilentSuccess(List(dir, "TWO.TXT"));
  EXPECT_EQ(ToHex(ReadFile(dir / "ONE.TXT")), ToHex(TwoLines));
  EXPECT_EQ(ToHex(ReadFile(dir / "TWO.TXT")), ToHex(TwoLines));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == TwoMembers) << "the archive was changed";
}

TEST(ListCommand, ArchiveThatCannotBeOpenedLeavesNoListing) {
  {
    SCOPED_TRACE("missing");
    ScratchDir dir;
    ExpectFailure(List(dir), "002");
    EXPECT_EQ(Entries(dir.path()), Names{});
  }
  {
    SCOPED_TRACE("a folder");
    ScratchDir dir;
    ASSERT_EQ(mkdir((dir / "ARC.QOV").c_str(), 0755), 0);
    ExpectFailure(List(dir), "005");
    EXPECT_EQ(Entries(dir.path()), Names{"ARC.QOV"});
  }
}

// The archive is only read: one without any write permission bit is listed, and stays as it was.
TEST(ListCommand, ReadOnlyArchiveIsListed) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", TwoMembers);
  MakeReadOnly(dir / "ARC.QOV");
  ExpectSilentSuccess(List(dir));
  EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(TwoLines));
  EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == TwoMembers);
}

// Creating the listing would empty the archive being read; the program refuses instead.
TEST(ListCommand, ListingNamedLikeTheArchiveIsRefusedAndTheArchiveKept) {
  for (const std::string listing : {"ARC.QOV", "arc.qov"}) {
    SCOPED_TRACE(listing);
    ScratchDir dir;
    WriteFile(dir / "arc.qov", TwoMembers);
    ExpectFailure(RunDeqov({"-l", "arc.qov", listing}, dir.path()), "005");
    EXPECT_EQ(ReadFile(dir / "arc.qov"), TwoMembers);
    EXPECT_EQ(Entries(dir.path()), Names{"arc.qov"});
  }
}

TEST(ListCommand, DirectoryEndWithTheTopBitSet) {
  // Slot 0's DataOffset ends the run before the listing is created: an existing one is kept.
  const std::string cases[] = {
      Directory({Slot("A.TXT", "00 00 00 80", "01 00 00 00")}),
      Directory({Slot("A.TXT", "E4 0C 00 FF", "01 00 00 00")}),
      "A.TXT" + Zeros(12) + Hex("80"),  // 18 bytes: the missing ones read as zero
  };
  for (const std::string& archive : cases) {
    SCOPED_TRACE(ToHex(archive.substr(0, 22)));
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    ExpectFailure(List(dir), "215");
    EXPECT_EQ(Entries(dir.path()), Names{"ARC.QOV"});
    WriteFile(dir / "OLD.TXT", "old listing");
    ExpectFailure(List(dir, "OLD.TXT"), "215");
    EXPECT_EQ(ReadFile(dir / "OLD.TXT"), "old listing");
  }
}

TEST(ListCommand, BoundsOfTheWalk) {
  const std::string a = Slot("A.TXT", "E4 0C 00 00", "00 00 00 00");
  const std::string b = Slot("B.TXT", "E4 0C 00 00", "00 00 00 00");
  const std::string c = Slot("C.TXT", "E4 0C 00 00", "00 00 00 00");
  const std::string d = Slot("D.TXT", "E4 0C 00 00", "00 00 00 00");
  const std::string lineA = "A.TXT" + Zeros(7) + "\r\n";
  const std::string lineB = "B.TXT" + Zeros(7) + "\r\n";
  const std::string lineC = "C.TXT" + Zeros(7) + "\r\n";
  // Slot A with DirectoryEnd `end` (four hex bytes).
  auto first = [](const std::string& end) { return Slot("A.TXT", end, "00 00 00 00"); };

  struct Case {
    const char* what;
    std::string archive;
    std::string listing;
  };
  const Case cases[] = {
      {"cut short inside the third slot", (a + b + c).substr(0, 54), lineA + lineB},
      {"cut short after the third slot", a + b + c, lineA + lineB + lineC},
      {"DirectoryEnd 50: slot 2 reaches past it", first("32 00 00 00") + b + c + d,
       lineA + lineB + lineC},
      {"DirectoryEnd 44: slots 0 and 1", first("2C 00 00 00") + b + c, lineA + lineB},
      {"DirectoryEnd 23: slots 0 and 1", first("17 00 00 00") + b + c, lineA + lineB},
      {"DirectoryEnd 22: slot 0 only", first("16 00 00 00") + b + c, lineA},
      {"DirectoryEnd 0: slot 0 only", first("00 00 00 00") + b + c, lineA},
      {"byte 0 zero, byte 1 not",
       Directory({a, Slot(std::string("\0B.TXT", 6), "E4 0C 00 00", "00 00 00 00"), c}),
       lineA + Hex("00 42 2E 54 58 54 00 00 00 00 00 00 0D 0A") + lineC},
      {"two NUL characters inside a name",
       Directory({Slot(std::string("A\0\0B", 4), "E4 0C 00 00", "00 00 00 00"), b}),
       Hex("41 00 00 42 00 00 00 00 00 00 00 00 0D 0A") + lineB},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", k.archive);
    ExpectSilentSuccess(List(dir));
    EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(k.listing));
  }
}

TEST(ListCommand, FileThatIsNotAnArchive) {
  // Bytes 14 to 17 of the text give a huge DirectoryEnd; every whole 22-byte group is a line of
  // its first 12 bytes, up to a group that begins with two zero bytes.
  const std::string g1 = "Plain text, not a QOV!";
  const std::string g2 = "Every group of 22 byte";
  const std::string g3 = "s is one line, cut at ";
  const std::string g4 = "twelve. The tail: none";
  const std::string tail = "short group";
  const std::string stop = Zeros(2) + "after two zero bytes";
  for (const std::string& g : {g1, g2, g3, g4, stop}) ASSERT_EQ(g.size(), 22u) << g;

  struct Case {
    std::string file;
    std::string listing;
  };
  const Case cases[] = {
      {g1 + g2 + g3 + g4 + tail,
       "Plain text, \r\nEvery group \r\ns is one lin\r\ntwelve. The \r\n"},
      {g1 + g2 + stop + g3, "Plain text, \r\nEvery group \r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.file);
    ExpectSilentSuccess(List(dir));
    EXPECT_EQ(ReadFile(dir / "LIST.TXT"), c.listing);
  }
}

// An archive of `count` members L01.TXT, L02.TXT, ... and its listing.
struct Numbered {
  std::string archive;
  std::string listing;
};
Numbered NumberedArchive(int count) {
  std::vector<std::string> slots;
  Numbered result;
  for (int k = 1; k <= count; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "L%02d.TXT", k);
    slots.push_back(Slot(name, "E4 0C 00 00", "00 00 00 00"));
    result.listing += std::string(name) + Zeros(5) + "\r\n";
  }
  result.archive = Directory(slots);
  return result;
}

TEST(ListCommand, DiskListingIsWrittenInFull128ByteBuffers) {
  // A file size limit makes the disk full. With 9 lines (126 bytes) nothing reaches the disk
  // before CloseText; the 10th line fills the buffer, which is handed on within WriteLine.
  // Whatever stays on disk is a whole number of buffers, or as much of one as the limit let
  // through: the kernel takes part of a write that crosses the limit.
  struct Case {
    int lines;
    long limit;
    size_t kept;
    char failsAt;  // 'W' in WriteLine, 'C' in CloseText
  };
  const Case cases[] = {
      {9, 0, 0, 'C'},      {10, 0, 0, 'W'},     {10, 128, 128, 'C'},
      {20, 128, 128, 'W'}, {20, 256, 256, 'C'}, {10, 127, 127, 'W'},
  };
  std::map<char, std::string> locations;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, limit " + std::to_string(c.limit));
    ScratchDir dir;
    const Numbered numbered = NumberedArchive(c.lines);
    WriteFile(dir / "ARC.QOV", numbered.archive);
    RunOptions options;
    options.fileSizeLimit = c.limit;
    const RunResult run = List(dir, "LIST.TXT", options);
    ExpectFailure(run, "101");
    EXPECT_TRUE(ReadFile(dir / "LIST.TXT") == numbered.listing.substr(0, c.kept))
        << ToHex(ReadFile(dir / "LIST.TXT"));
    // Each check site has its own location: the same one for every failure in WriteLine.
    const auto known = locations.emplace(c.failsAt, ReportLocation(run.out));
    EXPECT_EQ(ReportLocation(run.out), known.first->second) << "fails at " << c.failsAt;
  }
  EXPECT_NE(locations['W'], locations['C']);

  // A character device takes each line as it is written: /dev/full refuses the first line in
  // WriteLine, not at CloseText.
  {
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", NumberedArchive(1).archive);
    const RunResult run = List(dir, "/dev/full");
    ExpectFailure(run, "101");
    EXPECT_EQ(ReportLocation(run.out), locations['W']);
  }
}

TEST(ListCommand, ListingToACharacterDevice) {
  {
    SCOPED_TRACE("a pipe");
    ScratchDir dir;
    const Numbered numbered = NumberedArchive(12);
    WriteFile(dir / "ARC.QOV", numbered.archive);
    const RunResult run = List(dir, "/dev/stdout");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == numbered.listing) << ToHex(run.out);
  }
  {
    SCOPED_TRACE("a FIFO");
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", TwoMembers);
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
    // The test holds the reading end, so the lines wait in the FIFO after the run.
    const int reader = open((dir / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ExpectSilentSuccess(List(dir, "fifo"));
    char buffer[256];
    const ssize_t got = read(reader, buffer, sizeof buffer);
    close(reader);
    ASSERT_GT(got, 0);
    EXPECT_EQ(ToHex(std::string(buffer, static_cast<size_t>(got))), ToHex(TwoLines));
  }
  {
    SCOPED_TRACE("no line for a full device");
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({}));
    ExpectSilentSuccess(List(dir, "/dev/full"));
  }
}

}  // namespace
