// The API's answers to wrong use and to failing system calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// These tests pin down the status codes and output values of the QOV library's C interface for
// wrong arguments, failing system calls, damaged archives, code pages and name lookup. Most write
// an archive into a scratch folder, open a handle on it, and compare what calls return with
// figures worked out from its bytes. The shared archive starts with a Directory of 150 slots, 22
// bytes each, so member data begins at 3300, stored low byte first as E4 0C 00 00. A.TXT holds
// "abc" at 3300 and README.TXT holds "de" at 3303, which makes the whole file 3305 bytes long.
const std::string TwoMembers = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                          Slot("README.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                               "abcde";

TEST(Open, RefusesWrongArguments) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  const std::string path = dir / "A.QOV";
  // Starting from a non-null value proves that a refused open writes NULL itself, so a caller who
  // ignores the status is not left with a stale pointer.
  qov_archive* archive = reinterpret_cast<qov_archive*>(&dir);  // must become NULL
  EXPECT_EQ(qov_open(nullptr, path.c_str(), QOV_READ), QOV_EINVAL);
  EXPECT_EQ(qov_open(&archive, nullptr, QOV_READ), QOV_EINVAL);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(qov_open(&archive, path.c_str(), 0x80), QOV_EINVAL);
  // QOV_CREATE is refused without QOV_UPDATE; the two together are a valid mode, as the Identify
  // test uses them.
  EXPECT_EQ(qov_open(&archive, path.c_str(), QOV_CREATE), QOV_EINVAL);
  EXPECT_EQ(qov_open_fd(&archive, -1, QOV_READ), QOV_EINVAL);
  EXPECT_EQ(qov_open_fd(&archive, 0, QOV_CREATE), QOV_EINVAL);
  EXPECT_EQ(archive, nullptr);
  // Closing NULL counts as success, so cleanup code may close a handle whose open failed without
  // testing it first.
  EXPECT_EQ(qov_close(nullptr), QOV_OK);
}

TEST(Open, SystemFailuresKeepTheirErrno) {
  ScratchDir dir;
  qov_archive* archive = nullptr;
  // errno is cleared first because successful calls need not reset it; the ENOENT below must
  // therefore come from this open.
  errno = 0;
  EXPECT_EQ(qov_open(&archive, (dir / "MISSING.QOV").c_str(), QOV_READ), QOV_ENOENT);
  EXPECT_EQ(errno, ENOENT);
  // QOV_CREATE may make a missing archive but not a missing folder, so the absent NO still gives
  // QOV_ENOENT.
  EXPECT_EQ(qov_open(&archive, (dir / "NO/A.QOV").c_str(), QOV_UPDATE | QOV_CREATE), QOV_ENOENT);
  // POSIX lets a folder be opened for reading, and only a writing open fails with EISDIR by
  // itself. Both modes are tried because both must end in the same status.
  EXPECT_EQ(qov_open(&archive, dir.path().c_str(), QOV_READ), QOV_EISDIR);
  EXPECT_EQ(qov_open(&archive, dir.path().c_str(), QOV_UPDATE), QOV_EISDIR);
  EXPECT_EQ(archive, nullptr);
  // A FIFO with no writer: refused at once, never waited on.
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
  // A pipe has no file offsets to read at, hence ESPIPE. There is no status of its own for it
  // here: the caller gets the general QOV_ESYS and finds the detail in errno.
  errno = 0;
  EXPECT_EQ(qov_open(&archive, (dir / "FIFO").c_str(), QOV_READ), QOV_ESYS);
  EXPECT_EQ(errno, ESPIPE);

  WriteFile(dir / "A.QOV", TwoMembers);
  const int fd = open((dir / "A.QOV").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qov_open_fd(&archive, fd, QOV_UPDATE), QOV_ERDONLY);
  close(fd);
  // Linux appends every write on an O_APPEND descriptor, even one made at a given offset, so slots
  // could not be updated in place. Such a descriptor is refused for updating although it is
  // writable.
  const int appending = open((dir / "A.QOV").c_str(), O_RDWR | O_APPEND);
  EXPECT_EQ(qov_open_fd(&archive, appending, QOV_UPDATE), QOV_EINVAL);
  close(appending);
  errno = 0;
  // The number in fd was closed above, and a reuse of it by the second open was closed as well, so
  // it names no open file here. Opening another file before this call could make the number valid
  // again.
  EXPECT_EQ(qov_open_fd(&archive, fd, QOV_READ), QOV_ESYS);
  EXPECT_EQ(errno, EBADF);

  Handle handle(dir / "A.QOV", QOV_UPDATE);
  ASSERT_EQ(handle.status, QOV_OK);
  // A handle starts with error number 0 and keeps the number of a failed system call, so it can be
  // asked for later, apart from the global errno.
  EXPECT_EQ(qov_errno(handle.get()), 0);
  EXPECT_EQ(qov_add_path(handle.get(), (dir / "GONE.TXT").c_str(), "GONE.TXT", 0, nullptr),
            QOV_ENOENT);
  EXPECT_EQ(qov_errno(handle.get()), ENOENT);
}

TEST(OpenFd, WorksOnADuplicateAndLeavesTheCallersDescriptorOpen) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  const int fd = open((dir / "A.QOV").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A duplicated descriptor shares its file offset with the original. Parking the offset at 100
  // would reveal any seek or plain read the library did through its duplicate.
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  qov_archive* archive = nullptr;
  ASSERT_EQ(qov_open_fd(&archive, fd, QOV_READ), QOV_OK);
  unsigned count = 0;
  EXPECT_EQ(qov_entry_count(archive, &count), QOV_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(MemberBytes(archive, 1), "de");
  EXPECT_EQ(qov_close(archive), QOV_OK);
  // Reads at offsets use no file position: the caller's stays where it was.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 100);
  // A result of 0 shows that the descriptor was still open after qov_close; had the library closed
  // it, this would fail with EBADF.
  EXPECT_EQ(close(fd), 0);
}

TEST(Handle, RefusesNullAndIndexesOutOfRange) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  Handle handle(dir / "A.QOV", QOV_READ);
  ASSERT_EQ(handle.status, QOV_OK);
  qov_archive* a = handle.get();
  qov_entry entry;
  unsigned count = 0;
  size_t got = 0;
  char byte;
  EXPECT_EQ(qov_entry_count(nullptr, &count), QOV_EINVAL);
  EXPECT_EQ(qov_entry_count(a, nullptr), QOV_EINVAL);
  EXPECT_EQ(qov_get_entry(a, 0, nullptr), QOV_EINVAL);
  // qov_get_entry counts only the entries in use, here 0 and 1, whereas qov_get_slot below reaches
  // all 150 slots, free ones included.
  EXPECT_EQ(qov_get_entry(a, 2, &entry), QOV_ERANGE);
  EXPECT_EQ(qov_get_slot(a, 149, &entry), QOV_OK);      // free, but whole in the file
  EXPECT_EQ(qov_get_slot(a, 150, &entry), QOV_ERANGE);  // the member data, not a whole slot
  EXPECT_EQ(qov_read(a, 0, 0, nullptr, 1, &got), QOV_EINVAL);
  EXPECT_EQ(qov_read(a, 0, 0, &byte, 1, nullptr), QOV_EINVAL);
  EXPECT_EQ(qov_read(a, 151, 0, &byte, 1, &got), QOV_ERANGE);
  EXPECT_EQ(qov_extract_fd(a, 0, -1), QOV_EINVAL);
  EXPECT_EQ(qov_find(a, nullptr, 0, &entry), QOV_EINVAL);
  EXPECT_EQ(qov_find(a, "A", 0x8, &entry), QOV_EINVAL);
  // A null array is refused when its capacity is given as 1, since there would be nowhere to store
  // a problem.
  EXPECT_EQ(qov_check(a, nullptr, 1, reinterpret_cast<size_t*>(&got)), QOV_EINVAL);
  EXPECT_EQ(qov_get_info(a, nullptr), QOV_EINVAL);
  EXPECT_EQ(qov_set_codepage(nullptr, "CP437"), QOV_EINVAL);
  // The handle was opened with QOV_READ, so adding is refused by mode, with QOV_ERDONLY rather
  // than QOV_EINVAL.
  EXPECT_EQ(qov_add_fd(a, 0, "X", 0, nullptr), QOV_ERDONLY);
  EXPECT_EQ(qov_add_path(a, "/dev/null", "X", 0, nullptr), QOV_ERDONLY);
}

TEST(Status, EveryCodeHasItsOwnText) {
  std::set<std::string> texts;
  // Status codes run downwards from QOV_OK without gaps, and QOV_ENOTARCHIVE is taken as the
  // lowest. A code added below it needs this bound moved, or it goes untested.
  for (int status = QOV_OK; status >= QOV_ENOTARCHIVE; --status) {
    const std::string text = qov_strerror(status);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "unknown status") << status;
    texts.insert(text);
  }
  // The set drops repeated texts, so its size matches the number of codes only if no two share
  // one. Were the lowest code -9, ten texts would be expected, 0 included.
  EXPECT_EQ(texts.size(), static_cast<size_t>(1 - QOV_ENOTARCHIVE));
  EXPECT_STREQ(qov_strerror(-1000), "unknown status");
  EXPECT_STREQ(qov_strerror(1), "unknown status");
  std::set<std::string> problems;
  for (int kind = QOV_PROBLEM_NOT_ARCHIVE; kind <= QOV_PROBLEM_INTERRUPTED_ADD; ++kind) {
    problems.insert(qov_problem_text(kind));
  }
  // Twelve distinct texts are needed from the consecutive kinds; a new kind changes this number as
  // well as the loop's upper bound.
  EXPECT_EQ(problems.size(), 12u);
  EXPECT_EQ(problems.count("unknown problem"), 0u);
  EXPECT_STREQ(qov_problem_text(0), "unknown problem");
}

// Any file opens; qov_identify tells an archive from the rest, and leaves the handle usable.
TEST(Identify, TellsAnArchiveFromOtherFiles) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  WriteFile(dir / "notes.txt", "Plain text,\nline by line,\nno archive at all.\n");
  Handle archive(dir / "A.QOV", QOV_READ);
  Handle text(dir / "notes.txt", QOV_UPDATE);
  // With QOV_CREATE a file that does not exist yet opens, and it identifies as an archive rather
  // than as a foreign file.
  Handle missing(dir / "NEW.QOV", QOV_UPDATE | QOV_CREATE);
  ASSERT_EQ(archive.status, QOV_OK);
  ASSERT_EQ(text.status, QOV_OK);
  ASSERT_EQ(missing.status, QOV_OK);
  EXPECT_EQ(qov_identify(archive.get()), QOV_OK);
  EXPECT_EQ(qov_identify(text.get()), QOV_ENOTARCHIVE);
  EXPECT_EQ(qov_identify(missing.get()), QOV_OK);
  EXPECT_EQ(qov_identify(nullptr), QOV_EINVAL);
  EXPECT_STREQ(qov_strerror(QOV_ENOTARCHIVE), "not a QOV archive");
  EXPECT_EQ(EntriesOf(archive.get()).size(), 2u);
}

// The header and the library tell the same version, the project's.
TEST(Version, HeaderAndLibraryAgree) {
  EXPECT_STREQ(qov_version(), "2.1.0");
  EXPECT_EQ(std::to_string(QOV_VERSION_MAJOR) + "." + std::to_string(QOV_VERSION_MINOR) + "." +
                std::to_string(QOV_VERSION_PATCH),
            qov_version());
  // The number packs the parts as major * 1000000 + minor * 1000 + patch, so 2.1.0 gives 2001000.
  // A new version must change this figure and the text above together.
  EXPECT_EQ(QOV_VERSION_NUMBER, 2001000);
}

TEST(Info, TellsLengthBoundMembersAndNextSlot) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_info info;
  ASSERT_EQ(qov_get_info(handle.get(), &info), QOV_OK);
  // 3300 bytes of Directory plus members of 3 and 2 bytes make 3305. Slots 0 and 1 are taken, so
  // the next free one is 2.
  EXPECT_EQ(info.length, 3305u);
  EXPECT_EQ(info.directory_end, 3300u);
  EXPECT_EQ(info.entries, 2u);
  EXPECT_EQ(info.free_slot, 2);
  EXPECT_EQ(info.exists, 1);
}

TEST(CodePage, NamesInUtf8ThroughTheChosenCodePage) {
  ScratchDir dir;
  // 0x80 is "А" in CP866, "Ç" in CP437 and CP850; 0x81 is no character in CP1252.
  WriteFile(dir / "A.QOV", Directory({Slot("\x80\x9B.TXT", "E4 0C 00 00", "00 00 00 00"),
                                      Slot("\x81", "E4 0C 00 00", "00 00 00 00")}));
  // No code page is set before the first lookup, so the names checked first show the default,
  // CP866.
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_archive* a = handle.get();
  qov_entry entry;
  ASSERT_EQ(qov_get_entry(a, 0, &entry), QOV_OK);
  EXPECT_STREQ(entry.name, "\xD0\x90\xD0\xAB.TXT");  // "АЫ.TXT"
  // The length is 6 although the UTF-8 text takes 8 bytes: two letters of two bytes each, then
  // ".TXT". It must not be used as the byte length of entry.name.
  EXPECT_EQ(entry.name_length, 6u);
  EXPECT_EQ(entry.flags & QOV_ENTRY_NAME_LOSSY, 0u);

  // Changing the code page takes effect on the open handle without a reload, but the entry has to
  // be fetched again to get the new text.
  ASSERT_EQ(qov_set_codepage(a, "CP437"), QOV_OK);
  ASSERT_EQ(qov_get_entry(a, 0, &entry), QOV_OK);
  EXPECT_STREQ(entry.name, "\xC3\x87\xC2\xA2.TXT");  // "Ç¢.TXT"
  // The UTF-8 name sought is turned back into stored bytes through the current page, so the same
  // slot is found under a different spelling.
  EXPECT_EQ(qov_find(a, "\xC3\x87\xC2\xA2.TXT", 0, &entry), QOV_OK);
  ASSERT_EQ(qov_set_codepage(a, "CP850"), QOV_OK);
  ASSERT_EQ(qov_get_entry(a, 0, &entry), QOV_OK);
  EXPECT_STREQ(entry.name, "\xC3\x87\xC3\xB8.TXT");  // "Çø.TXT"

  ASSERT_EQ(qov_set_codepage(a, "CP1252"), QOV_OK);
  ASSERT_EQ(qov_get_entry(a, 1, &entry), QOV_OK);
  // A byte without a character becomes U+FFFD, and the lossy flag tells the caller that this text
  // cannot stand for the stored name.
  EXPECT_STREQ(entry.name, "\xEF\xBF\xBD");
  EXPECT_NE(entry.flags & QOV_ENTRY_NAME_LOSSY, 0u);

  EXPECT_EQ(qov_set_codepage(a, "NO-SUCH-PAGE"), QOV_ECODEPAGE);
  ASSERT_EQ(qov_set_codepage(a, "cp866"), QOV_OK);
  ASSERT_EQ(qov_get_entry(a, 0, &entry), QOV_OK);
  EXPECT_STREQ(entry.name, "\xD0\x90\xD0\xAB.TXT");
  // The page is moved away from CP866 first; otherwise the null argument, which restores the
  // default, would seem to work even if it did nothing.
  ASSERT_EQ(qov_set_codepage(a, "CP437"), QOV_OK);
  ASSERT_EQ(qov_set_codepage(a, nullptr), QOV_OK);
  ASSERT_EQ(qov_get_entry(a, 0, &entry), QOV_OK);
  EXPECT_STREQ(entry.name, "\xD0\x90\xD0\xAB.TXT");
}

TEST(NameFlags, WhyANameCannotBeExtractedInTheCodePage) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({}));
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_archive* a = handle.get();
  // Each row gives a code page (null for the default), a name, how to read it, and the flags
  // expected. Flaws add up: "c:\..\X" has both a drive and a parent step, while "1:A" has none
  // because a digit is no drive letter. The rules apply to the characters, not the bytes: in
  // IBM037 the raw bytes 4B 4B 61 E7 spell "../X" and are flagged just like the UTF-8 form.
  struct {
    const char* codepage;
    const char* name;
    unsigned flags;
    unsigned entryFlags, flaws;
  } cases[] = {
      {nullptr, "README.TXT", 0, 0, 0},
      {nullptr, "1:A", 0, 0, 0},
      {nullptr, "c:\\..\\X", 0, QOV_ENTRY_UNSAFE_NAME, QOV_FLAW_DRIVE | QOV_FLAW_PARENT},
      {nullptr, "/X", 0, QOV_ENTRY_UNSAFE_NAME, QOV_FLAW_ABSOLUTE},
      {nullptr, "", 0, QOV_ENTRY_BAD_NAME, QOV_FLAW_EMPTY},
      {nullptr, "A\tB", 0, QOV_ENTRY_BAD_NAME, QOV_FLAW_CONTROL},
      {nullptr, "A\xFF", 0, QOV_ENTRY_BAD_NAME, QOV_FLAW_CONTROL},  // not UTF-8
      {nullptr, "A?", 0, QOV_ENTRY_BAD_NAME, QOV_FLAW_WILDCARD},
      {nullptr, "SUB\\", 0, QOV_ENTRY_FOLDER_NAME, QOV_FLAW_FOLDER},
      // Only the first 12 stored bytes count.
      {nullptr, "ABCDEFGHIJKL*", 0, 0, 0},
      // Stored bytes: 85 is "Е" in CP866, a C1 control character in ISO-8859-1.
      {nullptr, "A\x85", QOV_NAME_RAW, 0, 0},
      {"ISO-8859-1", "A\x85", QOV_NAME_RAW, QOV_ENTRY_BAD_NAME, QOV_FLAW_CONTROL},
      {"ISO-8859-1", "A\xC2\x85", 0, QOV_ENTRY_BAD_NAME, QOV_FLAW_CONTROL},
      // In IBM037 4B is "." and 61 "/".
      {"IBM037", "\x4B\x4B\x61\xE7", QOV_NAME_RAW, QOV_ENTRY_UNSAFE_NAME, QOV_FLAW_PARENT},
      {"IBM037", "../X", 0, QOV_ENTRY_UNSAFE_NAME, QOV_FLAW_PARENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qov_set_codepage(a, c.codepage), QOV_OK);
    // All bits are set beforehand, so an output the call fails to write cannot pass for the
    // expected 0.
    unsigned entryFlags = ~0u, flaws = ~0u;
    ASSERT_EQ(qov_name_flags(a, c.name, c.flags, &entryFlags, &flaws), QOV_OK);
    EXPECT_EQ(entryFlags, c.entryFlags);
    EXPECT_EQ(flaws, c.flaws);
    EXPECT_EQ(qov_name_flags(a, c.name, c.flags, &entryFlags, nullptr), QOV_OK);
    EXPECT_EQ(entryFlags, c.entryFlags);
  }
  // The last row left IBM037 in force; the next check needs CP866, which has no "ü".
  ASSERT_EQ(qov_set_codepage(a, nullptr), QOV_OK);
  unsigned entryFlags = 0;
  // A valid character that the page lacks fails the call, whereas the malformed UTF-8 in the table
  // succeeds and is reported as a flaw.
  EXPECT_EQ(qov_name_flags(a, "\xC3\xBC", 0, &entryFlags, nullptr), QOV_ENAME);  // no "ü" in CP866
  EXPECT_EQ(qov_name_flags(nullptr, "A", 0, &entryFlags, nullptr), QOV_EINVAL);
  EXPECT_EQ(qov_name_flags(a, nullptr, 0, &entryFlags, nullptr), QOV_EINVAL);
  // The entry flags output is required; only the flaws output may be null.
  EXPECT_EQ(qov_name_flags(a, "A", 0, nullptr, nullptr), QOV_EINVAL);
  EXPECT_EQ(qov_name_flags(a, "A", QOV_FIND_PREFIX, &entryFlags, nullptr), QOV_EINVAL);
}

TEST(Find, ExactNameOrTheProgramsBeginningRule) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", TwoMembers);
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_archive* a = handle.get();
  qov_entry entry;
  ASSERT_EQ(qov_find(a, "README.TXT", 0, &entry), QOV_OK);
  EXPECT_EQ(entry.slot, 1u);
  EXPECT_EQ(qov_find(a, "README", 0, &entry), QOV_ENOTFOUND);
  EXPECT_EQ(qov_find(a, "readme.txt", 0, &entry), QOV_ENOTFOUND);
  ASSERT_EQ(qov_find(a, "R", QOV_FIND_PREFIX, &entry), QOV_OK);
  EXPECT_EQ(entry.slot, 1u);
  // Every name begins with the empty string, so the first slot wins.
  ASSERT_EQ(qov_find(a, "", QOV_FIND_PREFIX, &entry), QOV_OK);
  EXPECT_EQ(entry.slot, 0u);
  // The stored name must begin with the text sought, not the other way round, so a longer text
  // never matches a shorter name.
  EXPECT_EQ(qov_find(a, "README.TXT.X", QOV_FIND_PREFIX, &entry), QOV_ENOTFOUND);
  EXPECT_EQ(qov_find(a, "\xE6\x97\xA5", 0, &entry), QOV_ENAME);  // no CP866 byte for it
  EXPECT_EQ(qov_find(a, "\xFF", 0, &entry), QOV_ENAME);          // not UTF-8
  ASSERT_EQ(qov_find(a, "A.TXT", QOV_NAME_RAW, &entry), QOV_OK);
  EXPECT_EQ(entry.slot, 0u);
}

TEST(Find, SlotZerosTopBitOnlyCountsWhenItsNameDidNotMatch) {
  ScratchDir dir;
  // Stored low byte first, 00 00 00 80 is 0x80000000, a position with only its top bit set. In
  // slot 0 this spoils the entry count, so counting and indexed access give QOV_ECOUNT.
  WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "00 00 00 80", "01 00 00 00"),
                                      Slot("B.TXT", "E4 0C 00 00", "01 00 00 00")}));
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_entry entry;
  unsigned count = 7;
  EXPECT_EQ(qov_entry_count(handle.get(), &count), QOV_ECOUNT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(qov_get_entry(handle.get(), 0, &entry), QOV_ECOUNT);
  // The name is compared before the position is judged, so A.TXT is still found, with a flag as
  // warning. Seeking B.TXT has to go past slot 0 and stops there with QOV_ECOUNT, although slot 1
  // would match.
  ASSERT_EQ(qov_find(handle.get(), "A.TXT", 0, &entry), QOV_OK);
  EXPECT_NE(entry.flags & QOV_ENTRY_HUGE_COUNT, 0u);
  char byte;
  size_t got = 0;
  EXPECT_EQ(qov_read(handle.get(), 0, 0, &byte, 1, &got), QOV_ECOUNT);
  EXPECT_EQ(qov_find(handle.get(), "B.TXT", 0, &entry), QOV_ECOUNT);
}

}  // namespace
