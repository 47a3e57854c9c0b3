// Failures at the operating-system boundary, made by the fault shim or by a real file size
// limit, driven through the three commands: the FailureReport, the exit code and what each
// failure leaves on disk.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

constexpr long TwoGiB = 2147483648L;

std::string Pattern(size_t length, unsigned step, unsigned start) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((start + i * step) % 251);
  return bytes;
}

// M.BIN, the file to add: 5000 bytes, two full blocks and a tail of 904.
const std::string Member = Pattern(5000, 7, 3);
// The second member of the fixture archive: 2600 bytes, one full block and a tail of 552.
const std::string MemberB = Pattern(2600, 13, 5);

std::string Slot(const std::string& name, uint32_t offset, uint32_t size) {
  std::string slot = name;
  slot.resize(14, '\0');
  for (uint32_t value : {offset, size}) {
    for (int shift = 0; shift < 32; shift += 8) slot += static_cast<char>(value >> shift & 0xFF);
  }
  return slot;
}

// A.QOV as found on disk: ten members A.TXT ("abc"), B.TXT (2600 bytes), C2.TXT to C9.TXT
// (empty); 5903 bytes.
std::string FixtureArchive() {
  std::string archive = Slot("A.TXT", 3300, 3) + Slot("B.TXT", 3303, 2600);
  for (char digit = '2'; digit <= '9'; ++digit) {
    archive += Slot(std::string("C") + digit + ".TXT", 5903, 0);
  }
  archive.resize(3300, '\0');
  return archive + "abc" + MemberB;
}
const std::string Archive = FixtureArchive();

// A new archive holding M.BIN, cut to `length` bytes.
std::string NewArchive(size_t length) {
  const std::string slot = Hex("4D 2E 42 49 4E 00 00 00 00 00 00 00 00 00 E4 0C 00 00 88 13 00 00");
  return (slot + std::string(3278, '\0') + Member).substr(0, length);
}

// The fixture archive after M.BIN went into slot 10 (DataOffset 5903, DataSize 5000) and
// `copied` of its bytes were appended.
std::string Appended(size_t copied) {
  std::string archive = Archive;
  archive.replace(220, 22,
                  Hex("4D 2E 42 49 4E 00 00 00 00 00 00 00 00 00 0F 17 00 00 88 13 00 00"));
  return archive + Member.substr(0, copied);
}

// The listing of the fixture archive, cut to `length` bytes: ten lines of 14 bytes.
std::string Listing(size_t length) {
  std::string listing;
  const char* names[] = {"A.TXT",  "B.TXT",  "C2.TXT", "C3.TXT", "C4.TXT",
                         "C5.TXT", "C6.TXT", "C7.TXT", "C8.TXT", "C9.TXT"};
  for (const char* name : names) {
    std::string line = name;
    line.resize(12, '\0');
    listing += line + "\r\n";
  }
  return listing.substr(0, length);
}

enum class Scene { NewArchive, Append, List, ExtractAll, ExtractOne };

struct Expected {
  std::string name;
  bool exists = false;
  long size = -1;
  std::string prefix;  // the first bytes; all of them unless the file is sparse
};

Expected Absent(const std::string& name) {
  return {name, false, -1, ""};
}
Expected Holds(const std::string& name, const std::string& bytes) {
  return {name, true, static_cast<long>(bytes.size()), bytes};
}

struct FaultCase {
  std::string name;
  Scene scene;
  Fault fault;
  int code;
  std::vector<Expected> files;
  std::vector<std::string> arguments = {};  // instead of the scene's own
  Fault second = {};
  long fileSizeLimit = -1;
  long sparseMember = -1;    // M.BIN a hole of this many bytes
  long sparseArchive = -1;   // A.QOV extended by a hole to this many bytes
  std::string archive = {};  // A.QOV instead of the fixture
  bool hidden = false;       // the file system has no unnamed files

  FaultCase Args(std::vector<std::string> words) const {
    FaultCase c = *this;
    c.arguments = std::move(words);
    return c;
  }
  FaultCase And(const Fault& other) const {
    FaultCase c = *this;
    c.second = other;
    return c;
  }
  FaultCase Limit(long bytes) const {
    FaultCase c = *this;
    c.fileSizeLimit = bytes;
    return c;
  }
  FaultCase SparseMember(long bytes) const {
    FaultCase c = *this;
    c.sparseMember = bytes;
    return c;
  }
  FaultCase SparseArchive(long bytes) const {
    FaultCase c = *this;
    c.sparseArchive = bytes;
    return c;
  }
  FaultCase WithArchive(std::string bytes) const {
    FaultCase c = *this;
    c.archive = std::move(bytes);
    return c;
  }
  FaultCase Hidden() const {
    FaultCase c = *this;
    c.hidden = true;
    return c;
  }
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

// Every open of a path holding `path` fails.
Fault Open(const char* path, int error) {
  return {"open", 1, 0, error, nullptr, path};
}
// The `at`th call of `call` fails.
Fault Nth(const char* call, int at, int error) {
  return {call, at, 1, error, nullptr, nullptr};
}
// The `at`th write (and the `times` - 1 after it; 0 for all) moves only "half" or "zero".
Fault ShortWrite(int at, const char* part, int times = 1) {
  return {"write", at, times, 0, part, nullptr};
}
const Fault None = {};

std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Reading a slot counts as one read, a block or tail of member data as one more. A new
// archive opens an unnamed file in the folder (tmpfile 1; with no unnamed files, the hidden
// ".deqov-" file instead) and M.BIN (fstat 1), writes the slot (write 1), the free slots (write
// 2), then M.BIN (reads 1 to 3, writes 3 to 5), closes M.BIN (close 1), names the archive (link
// 1; rename 1 for the hidden file) and closes it (close 2). Appending opens and locks A.QOV
// (fstat 1 and 2, flock 1), reads slots 0 to 10 (reads 1 to 11), seeks to slot 10 (seek 1),
// writes it (write 1), seeks to the end (seek 2), then copies M.BIN (reads 12 to 14, writes 2
// to 4). A listing reads slot 0, then slots 0 to 10 (reads 1 to 12), and flushes its
// buffer at line 10 (write 1) and on closing (write 2, close 1). "*.*" restores A.TXT (seek 2,
// read 3, write 1, close 1), then B.TXT (seek 4, reads 5 and 6, writes 2 and 3, close 2).
std::vector<FaultCase> Cases() {
  const std::string abc = "abc";
  const Expected noArchive = Absent("A.QOV");
  const Expected unchanged = Holds("A.QOV", Archive);
  const Expected noListing = Absent("L.TXT");
  const Expected emptyListing = Holds("L.TXT", "");
  const Expected firstRestored = Holds("A.TXT", abc);
  const Scene New = Scene::NewArchive, Append = Scene::Append, List = Scene::List,
              All = Scene::ExtractAll, One = Scene::ExtractOne;
  // clang-format off
  return {
      // A new archive, made unnamed and named once complete: a run that fails before leaves
      // none, and no temporary file either.
      {"NewCreateArchiveEacces", New, Nth("tmpfile", 1, EACCES), 5, {noArchive}},
      {"NewCreateArchiveEperm", New, Nth("tmpfile", 1, EPERM), 5, {noArchive}},
      {"NewCreateArchiveEmfile", New, Nth("tmpfile", 1, EMFILE), 4, {noArchive}},
      {"NewCreateArchiveErofs", New, Nth("tmpfile", 1, EROFS), 150, {noArchive}},
      {"NewCreateArchiveEnxio", New, Nth("tmpfile", 1, ENXIO), 152, {noArchive}},
      {"NewCreateArchiveEnotdir", New, Nth("tmpfile", 1, ENOTDIR), 3, {noArchive}},
      {"NewCreateArchiveEnoent", New, Nth("tmpfile", 1, ENOENT), 3, {noArchive}},
      {"NewCreateArchiveEnospc", New, Nth("tmpfile", 1, ENOSPC), 101, {noArchive}},
      FaultCase{"NewArchiveDirectoryMissing", New, None, 3, {noArchive, Absent("NODIR")}}
          .Args({"-a", "nodir/a.qov", "m.bin"}),
      FaultCase{"NewMemberMissing", New, None, 2, {noArchive}}
          .Args({"-a", "a.qov", "nofile.bin"}),
      {"NewOpenMemberEnoent", New, Open("M.BIN", ENOENT), 2, {noArchive}},
      {"NewOpenMemberEnfile", New, Open("M.BIN", ENFILE), 4, {noArchive}},
      {"NewOpenMemberEacces", New, Open("M.BIN", EACCES), 5, {noArchive}},
      {"NewFstatMemberEio", New, Nth("fstat", 1, EIO), 162, {noArchive}},
      {"NewWriteSlotEnospc", New, Nth("write", 1, ENOSPC), 101, {noArchive}},
      {"NewWriteDirectoryEio", New, Nth("write", 2, EIO), 160, {noArchive}},
      {"NewWriteFirstBlockEdquot", New, Nth("write", 3, EDQUOT), 101, {noArchive}},
      {"NewWriteSecondBlockNoProgress", New, ShortWrite(4, "zero"), 101, {noArchive}},
      {"NewWriteSecondBlockHalving", New, ShortWrite(4, "half", 0), 101, {noArchive}},
      {"NewWriteBlockHalfOnceCompletes", New, ShortWrite(3, "half"), 0,
       {Holds("A.QOV", NewArchive(8300))}},
      {"NewReadFirstBlockEio", New, Nth("read", 1, EIO), 161, {noArchive}},
      {"NewReadTailEio", New, Nth("read", 3, EIO), 161, {noArchive}},
      {"NewCloseMemberEio", New, Nth("close", 1, EIO), 162, {noArchive}},
      {"NewNameArchiveEio", New, Nth("link", 1, EIO), 162, {noArchive}},
      {"NewNameArchiveEnospc", New, Nth("link", 1, ENOSPC), 101, {noArchive}},
      // The archive has its name, complete, before it is closed.
      {"NewCloseArchiveUnknownErrno", New, Nth("close", 2, ESTALE), 162,
       {Holds("A.QOV", NewArchive(8300))}},
      FaultCase{"NewMemberOf2GiB", New, None, 215, {noArchive}}.SparseMember(TwoGiB),
      FaultCase{"NewFullDisk", New, None, 101, {noArchive}}.Limit(4300),
      FaultCase{"NewComplete", New, None, 0, {Holds("A.QOV", NewArchive(8300))}},

      // The same where the file system has no unnamed files: a hidden temporary file, renamed.
      FaultCase{"HiddenCreateEacces", New, Open(".deqov-", EACCES), 5, {noArchive}}.Hidden(),
      FaultCase{"HiddenCreateErofs", New, Open(".deqov-", EROFS), 150, {noArchive}}.Hidden(),
      FaultCase{"HiddenMemberMissing", New, None, 2, {noArchive}}
          .Args({"-a", "a.qov", "nofile.bin"}).Hidden(),
      FaultCase{"HiddenMemberNameTooLong", New, None, 3, {noArchive}}
          .Args({"-a", "a.qov", std::string(76, 'm') + ".bin"}).Hidden(),
      FaultCase{"HiddenWriteSlotEnospc", New, Nth("write", 1, ENOSPC), 101, {noArchive}}.Hidden(),
      FaultCase{"HiddenReadTailEio", New, Nth("read", 3, EIO), 161, {noArchive}}.Hidden(),
      FaultCase{"HiddenCloseMemberEio", New, Nth("close", 1, EIO), 162, {noArchive}}.Hidden(),
      FaultCase{"HiddenRenameEio", New, Nth("rename", 1, EIO), 162, {noArchive}}.Hidden(),
      // Without RENAME_NOREPLACE the file gets its name as a second link.
      FaultCase{"HiddenRenameUnsupported", New, Nth("rename", 1, EINVAL), 0,
                {Holds("A.QOV", NewArchive(8300))}}.Hidden(),
      FaultCase{"HiddenRenameAndLinkUnsupported", New, Nth("rename", 1, EINVAL), 5, {noArchive}}
          .And(Nth("link", 1, EPERM)).Hidden(),
      FaultCase{"HiddenMemberOf2GiB", New, None, 215, {noArchive}}.SparseMember(TwoGiB).Hidden(),
      FaultCase{"HiddenFullDisk", New, None, 101, {noArchive}}.Limit(4300).Hidden(),
      FaultCase{"HiddenComplete", New, None, 0, {Holds("A.QOV", NewArchive(8300))}}.Hidden(),
      // A kernel that knows no O_TMPFILE opens the folder, which it then refuses to write.
      {"NewUnnamedRefusedEisdir", New, Nth("tmpfile", 1, EISDIR), 0,
       {Holds("A.QOV", NewArchive(8300))}},

      // Appending to the fixture archive.
      {"AppendOpenArchiveEacces", Append, Open("A.QOV", EACCES), 5, {unchanged}},
      {"AppendOpenArchiveEnodev", Append, Open("A.QOV", ENODEV), 152, {unchanged}},
      {"AppendOpenMemberEnoent", Append, Open("M.BIN", ENOENT), 2, {unchanged}},
      {"AppendOpenMemberEmfile", Append, Open("M.BIN", EMFILE), 4, {unchanged}},
      {"AppendFstatArchiveEio", Append, Nth("fstat", 1, EIO), 162, {unchanged}},
      {"AppendReadSlotEio", Append, Nth("read", 5, EIO), 161, {unchanged}},
      {"AppendSeekSlotEio", Append, Nth("lseek", 1, EIO), 162, {unchanged}},
      {"AppendWriteSlotErofs", Append, Nth("write", 1, EROFS), 150, {unchanged}},
      {"AppendWriteSlotNoProgress", Append, ShortWrite(1, "zero"), 101, {unchanged}},
      {"AppendSeekDataEio", Append, Nth("lseek", 2, EIO), 162, {Holds("A.QOV", Appended(0))}},
      {"AppendWriteFirstBlockEnospc", Append, Nth("write", 2, ENOSPC), 101,
       {Holds("A.QOV", Appended(0))}},
      {"AppendWriteSecondBlockEio", Append, Nth("write", 3, EIO), 160,
       {Holds("A.QOV", Appended(2048))}},
      {"AppendReadSecondBlockEio", Append, Nth("read", 13, EIO), 161,
       {Holds("A.QOV", Appended(2048))}},
      {"AppendWriteTailUnknownErrno", Append, Nth("write", 4, EBADMSG), 162,
       {Holds("A.QOV", Appended(4096))}},
      // Where the file system keeps no locks, the add goes on without one.
      {"AppendLockEnolck", Append, Nth("flock", 1, ENOLCK), 0, {Holds("A.QOV", Appended(5000))}},
      {"AppendLockEopnotsupp", Append, Nth("flock", 1, EOPNOTSUPP), 0,
       {Holds("A.QOV", Appended(5000))}},
      {"AppendLockEnomem", Append, Nth("flock", 1, ENOMEM), 162, {unchanged}},
      {"AppendMeasureLockedEio", Append, Nth("fstat", 2, EIO), 162, {unchanged}},
      FaultCase{"AppendArchiveOf2GiB", Append, None, 215, {{"A.QOV", true, TwoGiB, Archive}}}
          .SparseArchive(TwoGiB),
      FaultCase{"AppendFullDisk", Append, None, 101, {Holds("A.QOV", Appended(7000 - 5903))}}
          .Limit(7000),

      // Listing the fixture archive into L.TXT.
      FaultCase{"ListArchiveMissing", List, None, 2, {noListing}}
          .Args({"-l", "nofile.qov", "l.txt"}),
      FaultCase{"ListListingDirectoryMissing", List, None, 3, {noListing, Absent("NODIR")}}
          .Args({"-l", "a.qov", "nodir/l.txt"}),
      {"ListOpenArchiveEmfile", List, Open("A.QOV", EMFILE), 4, {noListing}},
      {"ListFstatArchiveEio", List, Nth("fstat", 1, EIO), 162, {noListing}},
      {"ListLockEnolck", List, Nth("flock", 1, ENOLCK), 0, {Holds("L.TXT", Listing(140))}},
      {"ListLockEnomem", List, Nth("flock", 1, ENOMEM), 162, {noListing}},
      {"ListCreateListingEacces", List, Open("L.TXT", EACCES), 5, {noListing}},
      {"ListCreateListingEnxio", List, Open("L.TXT", ENXIO), 152, {noListing}},
      {"ListCreateListingErofs", List, Open("L.TXT", EROFS), 150, {noListing}},
      {"ListReadSlotEio", List, Nth("read", 5, EIO), 161, {emptyListing}},
      {"ListSeekEio", List, Nth("lseek", 1, EIO), 162, {emptyListing}},
      {"ListFullBufferEnospc", List, Nth("write", 1, ENOSPC), 101, {emptyListing}},
      {"ListFullBufferNoProgress", List, ShortWrite(1, "zero"), 101, {emptyListing}},
      {"ListFullBufferHalfOnceCompletes", List, ShortWrite(1, "half"), 0,
       {Holds("L.TXT", Listing(140))}},
      {"ListReadAfterFlushEio", List, Nth("read", 12, EIO), 161, {Holds("L.TXT", Listing(128))}},
      {"ListFinalFlushEio", List, Nth("write", 2, EIO), 160, {Holds("L.TXT", Listing(128))}},
      {"ListFinalFlushNoProgress", List, ShortWrite(2, "zero"), 101,
       {Holds("L.TXT", Listing(128))}},
      {"ListCloseListingEio", List, Nth("close", 1, EIO), 162, {Holds("L.TXT", Listing(140))}},
      // Both steps of closing the listing fail: the close's code wins.
      FaultCase{"ListFinalFlushAndCloseFail", List, Nth("write", 2, EIO), 152,
                {Holds("L.TXT", Listing(128))}}
          .And(Nth("close", 1, ENXIO)),
      {"ListCloseArchiveEio", List, Nth("close", 2, EIO), 162, {Holds("L.TXT", Listing(140))}},
      FaultCase{"ListDirectoryEndTopBit", List, None, 215, {noListing}}
          .WithArchive(WithByte(Archive, 17, '\x80')),
      FaultCase{"ListFullDiskAtFullBuffer", List, None, 101, {Holds("L.TXT", Listing(100))}}
          .Limit(100),
      FaultCase{"ListFullDiskAtClose", List, None, 101, {Holds("L.TXT", Listing(130))}}
          .Limit(130),

      // Restoring every member of the fixture archive.
      FaultCase{"ExtractArchiveMissing", All, None, 2, {Absent("A.TXT")}}
          .Args({"-e", "nofile.qov", "*.*"}),
      {"ExtractOpenArchiveEacces", All, Open("A.QOV", EACCES), 5, {Absent("A.TXT")}},
      {"ExtractLockEopnotsupp", All, Nth("flock", 1, EOPNOTSUPP), 0,
       {firstRestored, Holds("B.TXT", MemberB)}},
      {"ExtractLockEnomem", All, Nth("flock", 1, ENOMEM), 162, {Absent("A.TXT")}},
      {"ExtractCreateSecondEacces", All, Open("B.TXT", EACCES), 5,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondErofs", All, Open("B.TXT", EROFS), 150,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondEmfile", All, Open("B.TXT", EMFILE), 4,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondUnknownErrno", All, Open("B.TXT", ETXTBSY), 162,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractWriteFirstEnospc", All, Nth("write", 1, ENOSPC), 101,
       {Holds("A.TXT", ""), Absent("B.TXT")}},
      {"ExtractSeekDataEio", All, Nth("lseek", 4, EIO), 162, {firstRestored, Holds("B.TXT", "")}},
      {"ExtractReadBlockEio", All, Nth("read", 5, EIO), 161, {firstRestored, Holds("B.TXT", "")}},
      {"ExtractReadTailEio", All, Nth("read", 6, EIO), 161,
       {firstRestored, Holds("B.TXT", MemberB.substr(0, 2048))}},
      {"ExtractWriteBlockEio", All, Nth("write", 2, EIO), 160,
       {firstRestored, Holds("B.TXT", "")}},
      {"ExtractWriteTailHalving", All, ShortWrite(3, "half", 0), 101,
       {firstRestored, Holds("B.TXT", MemberB.substr(0, 2048 + 551))}},
      {"ExtractCloseSecondEio", All, Nth("close", 2, EIO), 162,
       {firstRestored, Holds("B.TXT", MemberB), Absent("C2.TXT")}},
      FaultCase{"ExtractDataSizeTopBit", All, None, 215, {firstRestored, Absent("B.TXT")}}
          .WithArchive(WithByte(Archive, 43, '\x80')),
      FaultCase{"ExtractFullDisk", All, None, 101,
                {firstRestored, Holds("B.TXT", MemberB.substr(0, 1000))}}
          .Limit(1000),
      // The archive ends 697 bytes into B.TXT, whose output is then extended to 2600 bytes.
      FaultCase{"ExtractFullDiskExtendingShortMember", All, None, 101,
                {firstRestored, Holds("B.TXT", MemberB.substr(0, 697))}}
          .WithArchive(Archive.substr(0, 4000)).Limit(1000),
      FaultCase{"ExtractExtendingShortMemberEio", All, Nth("ftruncate", 1, EIO), 160,
                {firstRestored, Holds("B.TXT", MemberB.substr(0, 697))}}
          .WithArchive(Archive.substr(0, 4000)),

      // Restoring B.TXT alone.
      {"ExtractOneReadSlotEio", One, Nth("read", 2, EIO), 161, {Absent("B.TXT")}},
      {"ExtractOneCreateEacces", One, Open("B.TXT", EACCES), 5, {Absent("B.TXT")}},
  };
  // clang-format on
}

std::vector<std::string> ArgumentsOf(const FaultCase& c) {
  if (!c.arguments.empty()) return c.arguments;
  switch (c.scene) {
    case Scene::NewArchive:
    case Scene::Append:
      return {"-a", "a.qov", "m.bin"};
    case Scene::List:
      return {"-l", "a.qov", "l.txt"};
    case Scene::ExtractAll:
      return {"-e", "a.qov", "*.*"};
    case Scene::ExtractOne:
      return {"-e", "a.qov", "b"};
  }
  return {};
}

void MakeSparse(const std::string& path, long length) {
  ASSERT_EQ(truncate(path.c_str(), length), 0) << path;
}

std::string ReadPrefix(const std::string& path, size_t length) {
  std::string bytes(length, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "";
  const ssize_t got = pread(fd, bytes.data(), length, 0);
  close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// "Runtime error NNN at 0000:XXXX." CR LF, 33 bytes, with upper-case hex digits.
void ExpectFailureReport(const std::string& out, int code) {
  ASSERT_EQ(out.size(), 33u) << ToHex(out);
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", code);
  EXPECT_EQ(out.substr(0, 26), std::string("Runtime error ") + digits + " at 0000:");
  for (size_t i = 26; i < 30; ++i) {
    EXPECT_TRUE((out[i] >= '0' && out[i] <= '9') || (out[i] >= 'A' && out[i] <= 'F')) << out;
  }
  EXPECT_EQ(out.substr(30), ".\r\n");
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ReportsCodeAndLeavesWhatWasWritten) {
  const FaultCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "M.BIN", Member);
  if (c.sparseMember >= 0) MakeSparse(dir / "M.BIN", c.sparseMember);
  const bool archiveExists = c.scene != Scene::NewArchive;
  const std::string archive = c.archive.empty() ? Archive : c.archive;
  if (archiveExists) WriteFile(dir / "A.QOV", archive);
  if (c.sparseArchive >= 0) MakeSparse(dir / "A.QOV", c.sparseArchive);

  RunOptions options;
  options.environment = FaultEnvironment(c.fault, c.second);
  if (c.hidden) options.environment.push_back("DEQOV_FAULT_NO_TMPFILE=1");
  options.fileSizeLimit = c.fileSizeLimit;
  const RunResult run = RunDeqov(ArgumentsOf(c), dir.path(), options);

  EXPECT_EQ(run.exitCode, c.code);
  if (c.code == 0) {
    EXPECT_EQ(run.out, "");
  } else {
    ExpectFailureReport(run.out, c.code);
  }
  EXPECT_EQ(run.err, "") << "a failure shows no text but its report";

  for (const Expected& file : c.files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir / file.name;
    ASSERT_EQ(FileExists(path), file.exists);
    if (!file.exists) continue;
    EXPECT_EQ(FileSize(path), file.size);
    const std::string bytes = ReadPrefix(path, file.prefix.size());
    EXPECT_TRUE(bytes == file.prefix)
        << "first difference at byte " << FirstDifference(bytes, file.prefix);
  }
  // An add leaves nothing in the folder but the archive: no temporary file.
  if (c.scene == Scene::NewArchive || c.scene == Scene::Append) {
    std::vector<std::string> expected = {"M.BIN"};
    if (FileExists(dir / "A.QOV")) expected.push_back("A.QOV");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir.path()), expected);
  }
  // A run never changes the file it only reads.
  if (c.sparseMember < 0) {
    EXPECT_TRUE(ReadFile(dir / "M.BIN") == Member);
  }
  if (c.scene == Scene::List || c.scene == Scene::ExtractAll || c.scene == Scene::ExtractOne) {
    if (c.arguments.empty() || c.arguments[1] == "a.qov") {
      EXPECT_TRUE(ReadFile(dir / "A.QOV") == archive);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

}  // namespace
