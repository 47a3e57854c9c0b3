/*
 * Exercises the file layer on real files, pipes and the standard streams: block reads and writes,
 * names matched without regard to A to Z case, path probing and buffered text output. A typical
 * test binds a name to a BlockFile or TextFile, opens or creates it, works on it and closes it,
 * then checks the disk through the scratch helpers instead of the layer. The layer answers a
 * refusal by ending the process, so refusals are checked with EXPECT_EXIT, which runs its
 * statement in a child process. The exit code is then the result; objects in the test keep their
 * state, but what the child does on disk stays.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "in_scratch_folder.h"
#include "platform/block_file.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace {

using BlockFileTest = InScratchFolder;
using BlockFileDeathTest = InScratchFolder;
using ProbePathTest = InScratchFolder;
using TextFileTest = InScratchFolder;
using TextFileDeathTest = InScratchFolder;

// The explicit length keeps zero bytes in the string, so a comparison covers the whole buffer.
std::string Bytes(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Binding must come first, because opening takes the name from `file`. Neither step returns a
// status: on a refusal the process ends inside the call, so the helper can stand in EXPECT_EXIT as
// one statement.
void OpenNamed(BlockFile& file, const std::string& name) {
  BindName(file, TextOf(name), AnySite);
  OpenExisting(file, AnySite);
}

void UpdateNamed(BlockFile& file, const std::string& name) {
  BindName(file, TextOf(name), AnySite);
  OpenForUpdate(file, AnySite);
}

// No file is being read: nothing is refused as the open file of a reader.
const BlockFile NoneRead;

void CreateNamed(BlockFile& file, const std::string& name) {
  BindName(file, TextOf(name), AnySite);
  CreateOrTruncate(file, NoneRead, AnySite);
}

// Differs from CreateNamed only in calling CreateOrReplace, so the same refusals can be checked
// for both ways of making a file.
void RestoreNamed(BlockFile& file, const std::string& name) {
  BindName(file, TextOf(name), AnySite);
  CreateOrReplace(file, NoneRead, AnySite);
}

// Puts `fd` in place of standard stream `stream` for as long as it lives.
class StreamSwap {
 public:
  // The stream is duplicated in the initializer list, before dup2 in the body overwrites it; the
  // other order would save `fd` and lose the original. `fd` itself stays open and remains the
  // caller's to close.
  StreamSwap(int stream, int fd) : stream_(stream), saved_(dup(stream)) { dup2(fd, stream); }
  // Puts the original stream back, then closes the duplicate, which would otherwise stay open
  // after each swap.
  ~StreamSwap() {
    dup2(saved_, stream_);
    close(saved_);
  }

 private:
  int stream_;
  int saved_;
};

TEST_F(BlockFileTest, ShortAndEmptyReadsLeaveTheRestOfTheBuffer) {
  WriteFile("TEN", "0123456789");
  BlockFile file;
  OpenNamed(file, "TEN");
  uint8_t buffer[22];
  // The fill value occurs nowhere in the file, so bytes the read did not touch can be told apart:
  // 22 are asked for, 10 arrive, and the last 12 must still be AA.
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(ReadBlock(file, buffer, 22, AnySite), 10);
  EXPECT_EQ(ToHex(Bytes(buffer, 22)), ToHex("0123456789" + std::string(12, '\xAA')));
  EXPECT_EQ(PositionOf(file, AnySite), 10);
  EXPECT_EQ(LengthOf(file, AnySite), 10);

  // A fresh fill wipes out the digits of the first read; a read at the end of the file that stored
  // anything would show against 55.
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(ReadBlock(file, buffer, 22, AnySite), 0);
  EXPECT_EQ(ReadBlock(file, buffer, 0, AnySite), 0);
  EXPECT_EQ(ToHex(Bytes(buffer, 22)), ToHex(std::string(22, '\x55')));
  EXPECT_EQ(PositionOf(file, AnySite), 10);

  // Past the end, a read moves nothing either.
  SeekTo(file, 50, AnySite);
  EXPECT_EQ(ReadBlock(file, buffer, 22, AnySite), 0);
  EXPECT_EQ(ToHex(Bytes(buffer, 22)), ToHex(std::string(22, '\x55')));
  CloseFile(file, AnySite);
}

TEST_F(BlockFileTest, ReadsAFullCountAndMovesThePosition) {
  WriteFile("DATA", "abcdefghijklmnopqrstuvwxyz");
  BlockFile file;
  OpenNamed(file, "DATA");
  EXPECT_EQ(LengthOf(file, AnySite), 26);
  EXPECT_EQ(PositionOf(file, AnySite), 0);
  uint8_t buffer[4] = {};
  // 22 of the 26 letters are skipped, so the 4 bytes asked for are exactly the last ones and the
  // read ends at position 26 without being short.
  SeekTo(file, 22, AnySite);
  EXPECT_EQ(ReadBlock(file, buffer, 4, AnySite), 4);
  EXPECT_EQ(Bytes(buffer, 4), "wxyz");
  EXPECT_EQ(PositionOf(file, AnySite), 26);
  EXPECT_EQ(LengthOf(file, AnySite), 26);  // measuring leaves the position
  EXPECT_EQ(PositionOf(file, AnySite), 26);
  CloseFile(file, AnySite);
}

TEST_F(BlockFileTest, AWriteOfZeroBytesLeavesTheLength) {
  WriteFile("EIGHT", "abcdefgh");
  BlockFile file;
  UpdateNamed(file, "EIGHT");
  const uint8_t bytes[] = {'X', 'Y', 'Z', 'W'};
  // Position 0 is the telling place: a zero-byte write that set the length to the position, as DOS
  // does, would empty the file here. The second one, at position 8, checks that the end behaves
  // the same.
  WriteBlock(file, bytes, 0, AnySite);
  EXPECT_EQ(LengthOf(file, AnySite), 8);
  EXPECT_EQ(PositionOf(file, AnySite), 0);
  SeekTo(file, 8, AnySite);
  WriteBlock(file, bytes, 0, AnySite);
  EXPECT_EQ(LengthOf(file, AnySite), 8);
  CloseFile(file, AnySite);
  EXPECT_EQ(ReadFile(At("EIGHT")), "abcdefgh");
}

TEST_F(BlockFileTest, WritesOverwriteAndExtend) {
  WriteFile("EIGHT", "abcdefgh");
  BlockFile file;
  UpdateNamed(file, "EIGHT");
  const uint8_t bytes[] = {'W', 'X', 'Y', 'Z'};
  SeekTo(file, 6, AnySite);
  // Four bytes at position 6 replace "gh" and add two more, so both position and length go from 8
  // bytes of content to 10.
  WriteBlock(file, bytes, 4, AnySite);
  EXPECT_EQ(PositionOf(file, AnySite), 10);
  EXPECT_EQ(LengthOf(file, AnySite), 10);
  // A write past the end leaves zero bytes in the gap.
  SeekTo(file, 12, AnySite);
  WriteBlock(file, bytes, 1, AnySite);
  EXPECT_EQ(LengthOf(file, AnySite), 13);
  CloseFile(file, AnySite);
  // The length 13 is given because the literal holds zero bytes: 6 old letters, 4 written, 2 in
  // the gap and 1 behind it.
  EXPECT_EQ(ToHex(ReadFile(At("EIGHT"))), ToHex(std::string("abcdefWXYZ\0\0W", 13)));
}

TEST_F(BlockFileTest, CreateOrTruncateEmptiesAnExistingFile) {
  WriteFile("OLD", "previous content");
  BlockFile file;
  CreateNamed(file, "OLD");
  // Both lengths are checked before anything is written, which shows that creating the file
  // empties it, not the later write or close.
  EXPECT_EQ(LengthOf(file, AnySite), 0);
  EXPECT_EQ(FileSize(At("OLD")), 0);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  WriteBlock(file, bytes, 3, AnySite);
  CloseFile(file, AnySite);
  EXPECT_EQ(ReadFile(At("OLD")), "new");
}

// A longer name is refused, not cut: the first 79 characters may name another file.
TEST_F(BlockFileDeathTest, BindNameKeeps79CharactersRefusesMoreAndStopsAtNul) {
  BlockFile file;
  BindName(file, TextOf(std::string(79, 'N')), AnySite);
  EXPECT_EQ(file.nameLength, 79);
  CreateOrTruncate(file, NoneRead, AnySite);
  CloseFile(file, AnySite);
  EXPECT_TRUE(FileExists(At(std::string(79, 'N'))));

  for (size_t length : {80, 255}) {
    // The refusal happens in the child process, so `file` here is still usable for the next name.
    EXPECT_EXIT(BindName(file, TextOf(std::string(length, 'N')), AnySite),
                ::testing::ExitedWithCode(3), "")
        << length;
  }
  // What stands after a NUL does not count.
  BindName(file, TextOf(std::string(79, 'M') + std::string(1, '\0') + "MORE"), AnySite);
  EXPECT_EQ(file.nameLength, 79);

  // Without the explicit 8 the string itself would end at the NUL, and BindName would not be the
  // one that stops there.
  BindName(file, TextOf(std::string("ABCD\0EFG", 8)), AnySite);
  EXPECT_EQ(file.nameLength, 4);
  CreateOrTruncate(file, NoneRead, AnySite);
  CloseFile(file, AnySite);
  EXPECT_TRUE(FileExists(At("ABCD")));
}

TEST_F(BlockFileTest, EmptyNameWritesToStandardOutputAndLeavesItOpen) {
  const int sink = open(At("sink").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  {
    // The inner scope gives standard output back before the sink is closed and read. The name
    // begins with a NUL, so it counts as empty although "ABC" follows.
    StreamSwap swap(STDOUT_FILENO, sink);
    BlockFile file;
    CreateNamed(file, std::string("\0ABC", 4));
    const uint8_t bytes[] = {'o', 'u', 't'};
    WriteBlock(file, bytes, 3, AnySite);
    CloseFile(file, AnySite);
    // F_GETFD fails with -1 on a closed descriptor, so this tells whether CloseFile left the
    // stream open.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output was closed";
  }
  close(sink);
  EXPECT_EQ(ReadFile(At("sink")), "out");
  EXPECT_FALSE(FileExists(At("ABC")));
}

TEST_F(BlockFileTest, EmptyNameReadsStandardInputLikeAFile) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(pipeFds[0]);
    // Two pieces: a single read(2) would see the first one alone.
    (void)!write(pipeFds[1], "01234", 5);
    usleep(50000);
    (void)!write(pipeFds[1], "56789", 5);
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    _exit(0);
  }
  // The read asks for 22 bytes and gets 10, so it has to see the end of the pipe. That comes only
  // when no write end is open; keeping this one would leave ReadBlock waiting.
  close(pipeFds[1]);
  uint8_t buffer[22];
  std::memset(buffer, 0xAA, sizeof buffer);
  {
    StreamSwap swap(STDIN_FILENO, pipeFds[0]);
    BlockFile file;
    OpenNamed(file, "");
    EXPECT_EQ(ReadBlock(file, buffer, 22, AnySite), 10);
    CloseFile(file, AnySite);
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input was closed";
  }
  close(pipeFds[0]);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(ToHex(Bytes(buffer, 22)), ToHex("0123456789" + std::string(12, '\xAA')));
}

TEST_F(BlockFileTest, LowerCaseFileIsFoundUnderItsUpperCasedName) {
  ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
  WriteFile(At("sub/notes.txt"), "lower");
  BlockFile file;
  uint8_t buffer[5] = {};
  // The names vary the separator and the case of both folder and file; all must reach
  // sub/notes.txt. The same BlockFile is bound again after each close.
  for (const char* name : {"SUB/NOTES.TXT", "SUB\\NOTES.TXT", "Sub\\Notes.Txt"}) {
    OpenNamed(file, name);
    EXPECT_EQ(ReadBlock(file, buffer, 5, AnySite), 5) << name;
    EXPECT_EQ(Bytes(buffer, 5), "lower") << name;
    CloseFile(file, AnySite);
  }
}

TEST_F(BlockFileTest, AnExactMatchWinsThenTheFirstInByteOrder) {
  // Each file holds one distinct byte, so the byte read tells which of the names was opened.
  WriteFile("notes.txt", "n");
  WriteFile("Notes.txt", "N");
  BlockFile file;
  uint8_t byte = 0;
  OpenNamed(file, "NOTES.TXT");
  ReadBlock(file, &byte, 1, AnySite);
  CloseFile(file, AnySite);
  EXPECT_EQ(byte, 'N');  // "Notes.txt" sorts before "notes.txt"

  WriteFile("NOTES.TXT", "U");
  OpenNamed(file, "NOTES.TXT");
  ReadBlock(file, &byte, 1, AnySite);
  CloseFile(file, AnySite);
  EXPECT_EQ(byte, 'U');
}

TEST_F(BlockFileTest, CreateOrTruncateReplacesACaseMatchOrCreatesTheNameAsGiven) {
  WriteFile("list.txt", "old listing");
  ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
  BlockFile file;
  // The file found keeps its own spelling on disk: list.txt is emptied and no second file LIST.TXT
  // appears beside it.
  CreateNamed(file, "LIST.TXT");
  CloseFile(file, AnySite);
  EXPECT_EQ(FileSize(At("list.txt")), 0);
  EXPECT_FALSE(FileExists(At("LIST.TXT")));

  CreateNamed(file, "New.Txt");
  CloseFile(file, AnySite);
  EXPECT_TRUE(FileExists(At("New.Txt")));
  EXPECT_FALSE(FileExists(At("NEW.TXT")));

  // The folder part is matched to the existing "sub", while the new file's own name is stored as
  // given.
  CreateNamed(file, "SUB\\MADE.TXT");
  CloseFile(file, AnySite);
  EXPECT_TRUE(FileExists(At("sub/MADE.TXT")));
}

TEST_F(BlockFileTest, NamesReachTheFileSystemAsUtf8AndOnlyAToZFoldCase) {
  BlockFile file;
  // "ар.TXT" in code page 866.
  CreateNamed(file, "\xA0\xE0.TXT");
  CloseFile(file, AnySite);
  // Each code page byte becomes two bytes of UTF-8: A0 gives D0 B0 and E0 gives D1 80.
  EXPECT_TRUE(FileExists(At("\xD0\xB0\xD1\x80.TXT")));

  // "ф.txt" on disk: found as "ф.TXT", but "Ф.TXT" is another name.
  WriteFile(At("\xD1\x84.txt"), "f");
  OpenNamed(file, "\xE4.TXT");
  CloseFile(file, AnySite);
  EXPECT_EXIT(OpenNamed(file, "\x94.TXT"), ::testing::ExitedWithCode(2), "");
}

// A read-only file is read, but never written: not even root may update, empty or replace it.
TEST_F(BlockFileDeathTest, ReadOnlyFileIsReadButRefusedWith5ForWritingEvenForRoot) {
  WriteFile("RO", "keep");
  MakeReadOnly(At("RO"));
  BlockFile file;
  uint8_t bytes[4] = {};
  // "ro" reaches the file through a case match, so the rule is checked for both an exact and a
  // folded name.
  for (const char* name : {"RO", "ro"}) {
    OpenNamed(file, name);
    EXPECT_EQ(ReadBlock(file, bytes, 4, AnySite), 4);
    EXPECT_EQ(Bytes(bytes, 4), "keep");
    CloseFile(file, AnySite);
  }
  EXPECT_EXIT(UpdateNamed(file, "RO"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(UpdateNamed(file, "ro"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(CreateNamed(file, "RO"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(RestoreNamed(file, "RO"), ::testing::ExitedWithCode(5), "");
  TextFile text;
  BindName(text, TextOf("RO"), AnySite);
  EXPECT_EXIT(CreateText(text, NoneRead, AnySite), ::testing::ExitedWithCode(5), "");
  // The refused calls ran in child processes but on this same file, so one that emptied it before
  // refusing would show here.
  EXPECT_EQ(ReadFile(At("RO")), "keep");
}

TEST_F(BlockFileDeathTest, DirectoryUnderTheNameIsRefusedWith5) {
  ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
  BlockFile file;
  EXPECT_EXIT(OpenNamed(file, "DIR"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(UpdateNamed(file, "DIR"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(CreateNamed(file, "DIR"), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(RestoreNamed(file, "DIR"), ::testing::ExitedWithCode(5), "");
  // A trailing separator does not change the answer: still 5.
  EXPECT_EXIT(RestoreNamed(file, "DIR\\"), ::testing::ExitedWithCode(5), "");
}

TEST_F(BlockFileDeathTest, MissingFileGives2AndMissingDirectory3) {
  WriteFile("PLAIN", "x");
  // Code 2 means the folder is there but the file is not. Code 3 covers a missing folder, a plain
  // file used as a folder, and names with a colon, a wildcard or a control character, whether
  // opening or creating.
  struct {
    const char* name;
    bool create;
    int code;
  } const cases[] = {
      {"NOFILE", false, 2},
      {"NODIR/X", false, 3},
      {"NODIR\\X", true, 3},
      {"PLAIN/X", false, 3},
      {"PLAIN/X", true, 3},
      {"C:X", false, 3},
      {"C:X", true, 3},
      {"A*B", false, 3},
      {"A?B", true, 3},
      {"A\x01"
       "B",
       true, 3},
      {"A\x1F", true, 3},
  };
  for (const auto& c : cases) {
    BlockFile file;
    if (c.create) {
      EXPECT_EXIT(CreateNamed(file, c.name), ::testing::ExitedWithCode(c.code), "") << c.name;
    } else {
      EXPECT_EXIT(OpenNamed(file, c.name), ::testing::ExitedWithCode(c.code), "") << c.name;
    }
  }
  // Linux itself accepts both names, so a create that got past the layer would have left a file
  // behind.
  EXPECT_FALSE(FileExists(At("C:X")));
  EXPECT_FALSE(FileExists(At("A?B")));
}

TEST_F(BlockFileDeathTest, LengthOf2GiBIsAnOverflow) {
  const int fd = open(At("BIG").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Extending with ftruncate stores no data, so the 2 GiB file takes up almost no disk space. Its
  // length, 2147483648, is one more than a signed 32-bit number holds.
  ASSERT_EQ(ftruncate(fd, INT64_C(0x80000000)), 0);
  close(fd);
  BlockFile file;
  OpenNamed(file, "BIG");
  EXPECT_EXIT(LengthOf(file, AnySite), ::testing::ExitedWithCode(215), "");
  CloseFile(file, AnySite);

  // One byte less is 2147483647, the largest length that can be returned.
  ASSERT_EQ(truncate(At("BIG").c_str(), INT64_C(0x7FFFFFFF)), 0);
  OpenNamed(file, "BIG");
  EXPECT_EQ(LengthOf(file, AnySite), 2147483647);
  CloseFile(file, AnySite);
}

TEST_F(BlockFileDeathTest, PositionOf2GiBIsAnOverflow) {
  BlockFile file;
  CreateNamed(file, "EDGE");
  SeekTo(file, 2147483647, AnySite);
  EXPECT_EQ(PositionOf(file, AnySite), 2147483647);
  const uint8_t byte = 'x';
  WriteBlock(file, &byte, 1, AnySite);  // the file is sparse: this costs one block
  // The write itself is accepted; only asking for the position, now 2147483648, ends the run.
  EXPECT_EXIT(PositionOf(file, AnySite), ::testing::ExitedWithCode(215), "");
  EXPECT_EXIT(LengthOf(file, AnySite), ::testing::ExitedWithCode(215), "");
  CloseFile(file, AnySite);
}

TEST_F(ProbePathTest, TellsWhenTheFolderHoldsNoMatch) {
  ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(At("empty").c_str(), 0755), 0);
  WriteFile(At("sub/notes.txt"), "");
  WriteFile(At("readme"), "");
  WriteFile(At("ro.dat"), "");
  MakeReadOnly(At("ro.dat"));
  struct {
    const char* path;
    bool noMatch;  // else a match, or no folder to look in
  } const cases[] = {
      {"SUB", false},         {"sub", false},           {"README", false},
      {"RO.DAT", false},      {"SUB/NOTES.TXT", false}, {"SUB\\NOTES.TXT", false},
      {"NOPE", true},         {"SUB\\NOPE", true},      {"*.*", false},
      {"EMPTY\\*.*", true},   {"EMPTY/*", true},        {"SUB\\*.TXT", false},
      {"SUB\\*.DOC", true},   {"R?ADME", false},        {"R?DME", true},
      {"*", false},           {"RE*", false},           {"README.*", false},
      {"SUB/N*S.?XT", false}, {"NODIR\\X", false},      {"NODIR/*.*", false},
      {"README/X", false},    {"S*B/NOTES.TXT", false}, {"C:README", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoEntryMatches(TextOf(c.path)), c.noMatch) << c.path;
  }
}

TEST_F(ProbePathTest, ALongerPathThan79CharactersIsNoPath) {
  WriteFile(At(std::string(79, 'P')), "");
  EXPECT_FALSE(NoEntryMatches(TextOf(std::string(79, 'P'))));
  // No file has this 82-character name, yet the answer is false, because a path over the limit is
  // not looked up as a missing one. The 78-character name below is within the limit and really
  // missing, hence true.
  EXPECT_FALSE(NoEntryMatches(TextOf(std::string(79, 'P') + "XYZ")));
  EXPECT_TRUE(NoEntryMatches(TextOf(std::string(78, 'P'))));
}

TEST_F(TextFileTest, DiskFileIsWrittenIn128BytePieces) {
  TextFile text;
  BindName(text, TextOf("list.txt"), AnySite);
  CreateText(text, NoneRead, AnySite);
  // The length 12 keeps the two NULs, which must reach the file like other bytes.
  const std::string line = std::string("MEMBER.TXT\0\0", 12);
  for (int i = 0; i < 9; ++i)
    WriteLine(text, reinterpret_cast<const uint8_t*>(line.data()), 12, AnySite);
  EXPECT_EQ(FileSize(At("list.txt")), 0);  // 126 bytes wait in the buffer
  WriteLine(text, reinterpret_cast<const uint8_t*>(line.data()), 12, AnySite);
  // Each line takes 14 bytes with its CR and LF. Nine make 126 and stay buffered; the tenth makes
  // 140, so one piece of 128 goes out and 12 bytes wait for CloseText.
  EXPECT_EQ(FileSize(At("list.txt")), 128);
  CloseText(text, AnySite);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += line + "\r\n";
  EXPECT_EQ(ToHex(ReadFile(At("list.txt"))), ToHex(expected));
}

TEST_F(TextFileTest, CreatesUnderTheNameAsGivenAndEmptiesACaseMatch) {
  WriteFile("old.lst", "earlier lines\r\n");
  TextFile text;
  BindName(text, TextOf("OLD.LST"), AnySite);
  CreateText(text, NoneRead, AnySite);
  CloseText(text, AnySite);
  EXPECT_EQ(FileSize(At("old.lst")), 0);
  EXPECT_FALSE(FileExists(At("OLD.LST")));

  // The TextFile is bound to a new name after CloseText; this time nothing matches, so the file
  // gets the name as given.
  BindName(text, TextOf("LIST.TXT"), AnySite);
  CreateText(text, NoneRead, AnySite);
  WriteLine(text, reinterpret_cast<const uint8_t*>("A"), 1, AnySite);
  CloseText(text, AnySite);
  EXPECT_EQ(ReadFile(At("LIST.TXT")), "A\r\n");
}

TEST_F(TextFileTest, APipeGetsEachLineAtOnce) {
  int pipeFds[2];
  // With O_NONBLOCK a read from an empty pipe fails at once; a line held back in the buffer would
  // then fail the test instead of hanging it.
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  {
    StreamSwap swap(STDOUT_FILENO, pipeFds[1]);
    TextFile text;
    BindName(text, TextOf(""), AnySite);
    CreateText(text, NoneRead, AnySite);
    WriteLine(text, reinterpret_cast<const uint8_t*>("ONE"), 3, AnySite);
    char got[16] = {};
    // Read before CloseText, so the 5 bytes, "ONE" with CR and LF, can only have come from
    // WriteLine itself.
    EXPECT_EQ(read(pipeFds[0], got, sizeof got), 5);
    EXPECT_EQ(std::string(got, 5), "ONE\r\n");
    CloseText(text, AnySite);
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output was closed";
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(TextFileDeathTest, MissingDirectoryGives3) {
  TextFile text;
  // Binding runs in the test process and must succeed: the missing folder is noticed only when
  // CreateText makes the file.
  BindName(text, TextOf("NODIR/LIST.TXT"), AnySite);
  EXPECT_EXIT(CreateText(text, NoneRead, AnySite), ::testing::ExitedWithCode(3), "");
}

}  // namespace
