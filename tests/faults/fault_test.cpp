// Failures at the operating-system boundary, planned in the seam of deqov_faulty or made by a
// real file size limit, driven through the three commands: the FailureReport, the exit code and
// what each failure leaves on disk.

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
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

constexpr long TwoGiB = 2147483648L;

// M.BIN, the file to add: 5000 bytes, two full blocks and a tail of 904.
const std::string Member = Pattern(5000, 3);
// The second member of the fixture archive: 2600 bytes, one full block and a tail of 552.
const std::string MemberB = Pattern(2600, 5);

// A.QOV as found on disk: ten members A.TXT ("abc"), B.TXT (2600 bytes), C2.TXT to C9.TXT
// (empty); 5903 bytes.
std::string FixtureArchive() {
  std::vector<std::string> slots = {Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                    Slot("B.TXT", "E7 0C 00 00", "28 0A 00 00")};
  for (char digit = '2'; digit <= '9'; ++digit) {
    slots.push_back(Slot(std::string("C") + digit + ".TXT", "0F 17 00 00", "00 00 00 00"));
  }
  return Directory(slots) + "abc" + MemberB;
}
const std::string Archive = FixtureArchive();

// A new archive holding M.BIN, cut to `length` bytes.
std::string NewArchive(size_t length) {
  return (Directory({Slot("M.BIN", "E4 0C 00 00", "88 13 00 00")}) + Member).substr(0, length);
}

// The fixture archive after M.BIN went into slot 10 (DataOffset 5903, DataSize 5000) and
// `copied` of its bytes were appended.
std::string Appended(size_t copied) {
  std::string archive = Archive;
  archive.replace(220, 22, Slot("M.BIN", "0F 17 00 00", "88 13 00 00"));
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

// A damaged archive whose DirectoryEnd (3322) lies past its 150 slots, N000 to N149: the walk
// reads slot 150, X.TXT, beyond the first 3300 bytes.
std::string LongDirectory() {
  std::vector<std::string> slots;
  char name[8];
  for (int i = 0; i < 150; ++i) {
    std::snprintf(name, sizeof name, "N%03d", i);
    slots.push_back(Slot(name, 3322, 0));
  }
  return Directory(slots) + Slot("X.TXT", 3322, 0);
}

// Its listing, cut to `length` bytes: N000 to N149, then X.TXT.
std::string LongListing(size_t length) {
  std::string listing;
  char name[8];
  for (int i = 0; i < 150; ++i) {
    std::snprintf(name, sizeof name, "N%03d", i);
    listing += name + std::string(8, '\0') + "\r\n";
  }
  return (listing + "X.TXT" + std::string(7, '\0') + "\r\n").substr(0, length);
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

const Fault None = {};

std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Each fault is planned on what it hits: the kind of call, the file, and for a transfer the byte
// it moves. A.QOV's slots are 22 bytes each from 0, its members' data from 3300; a new archive
// is written from 0 (slot 0, then the free slots from 22, then M.BIN's blocks from 3300); an
// append writes the slot at 220 and M.BIN from 5903; "*.*" restores A.TXT, then B.TXT from 3303.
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
      {"NewCreateArchiveEacces", New, First("tmpfile", EACCES), 5, {noArchive}},
      {"NewCreateArchiveEperm", New, First("tmpfile", EPERM), 5, {noArchive}},
      {"NewCreateArchiveEmfile", New, First("tmpfile", EMFILE), 4, {noArchive}},
      {"NewCreateArchiveErofs", New, First("tmpfile", EROFS), 150, {noArchive}},
      {"NewCreateArchiveEnxio", New, First("tmpfile", ENXIO), 152, {noArchive}},
      {"NewCreateArchiveEnotdir", New, First("tmpfile", ENOTDIR), 3, {noArchive}},
      {"NewCreateArchiveEnoent", New, First("tmpfile", ENOENT), 3, {noArchive}},
      {"NewCreateArchiveEnospc", New, First("tmpfile", ENOSPC), 101, {noArchive}},
      FaultCase{"NewArchiveDirectoryMissing", New, None, 3, {noArchive, Absent("NODIR")}}
          .Args({"-a", "nodir/a.qov", "m.bin"}),
      FaultCase{"NewMemberMissing", New, None, 2, {noArchive}}
          .Args({"-a", "a.qov", "nofile.bin"}),
      {"NewOpenMemberEnoent", New, EveryOpen("M.BIN", ENOENT), 2, {noArchive}},
      {"NewOpenMemberEnfile", New, EveryOpen("M.BIN", ENFILE), 4, {noArchive}},
      {"NewOpenMemberEacces", New, EveryOpen("M.BIN", EACCES), 5, {noArchive}},
      {"NewFstatMemberEio", New, On("fstat", "M.BIN", EIO), 162, {noArchive}},
      {"NewWriteSlotEnospc", New, Covering("write", nullptr, 0, ENOSPC), 101, {noArchive}},
      {"NewWriteDirectoryEio", New, Covering("write", nullptr, 22, EIO), 160, {noArchive}},
      {"NewWriteFirstBlockEdquot", New, Covering("write", nullptr, 3300, EDQUOT), 101, {noArchive}},
      {"NewWriteSecondBlockNoProgress", New, ShortWrite(nullptr, 5348, "zero"), 101, {noArchive}},
      {"NewWriteSecondBlockHalving", New, ShortWrite(nullptr, 5348, "half", 0), 101, {noArchive}},
      {"NewWriteBlockHalfOnceCompletes", New, ShortWrite(nullptr, 3300, "half"), 0,
       {Holds("A.QOV", NewArchive(8300))}},
      {"NewReadFirstBlockEio", New, Covering("read", "M.BIN", 0, EIO), 161, {noArchive}},
      {"NewReadTailEio", New, Covering("read", "M.BIN", 4096, EIO), 161, {noArchive}},
      {"NewCloseMemberEio", New, On("close", "M.BIN", EIO), 162, {noArchive}},
      {"NewNameArchiveEio", New, First("link", EIO), 162, {noArchive}},
      {"NewNameArchiveEnospc", New, First("link", ENOSPC), 101, {noArchive}},
      // The archive has its name, complete, before it is closed.
      {"NewCloseArchiveUnknownErrno", New, On("close", "A.QOV", ESTALE), 162,
       {Holds("A.QOV", NewArchive(8300))}},
      FaultCase{"NewMemberOf2GiB", New, None, 215, {noArchive}}.SparseMember(TwoGiB),
      FaultCase{"NewFullDisk", New, None, 101, {noArchive}}.Limit(4300),
      FaultCase{"NewComplete", New, None, 0, {Holds("A.QOV", NewArchive(8300))}},

      // The same where the file system has no unnamed files: a hidden temporary file, renamed.
      FaultCase{"HiddenCreateEacces", New, EveryOpen(".deqov-", EACCES), 5, {noArchive}}.Hidden(),
      FaultCase{"HiddenCreateErofs", New, EveryOpen(".deqov-", EROFS), 150, {noArchive}}.Hidden(),
      FaultCase{"HiddenMemberMissing", New, None, 2, {noArchive}}
          .Args({"-a", "a.qov", "nofile.bin"}).Hidden(),
      FaultCase{"HiddenMemberNameTooLong", New, None, 3, {noArchive}}
          .Args({"-a", "a.qov", std::string(76, 'm') + ".bin"}).Hidden(),
      FaultCase{"HiddenWriteSlotEnospc", New, Covering("write", nullptr, 0, ENOSPC), 101, {noArchive}}.Hidden(),
      FaultCase{"HiddenReadTailEio", New, Covering("read", "M.BIN", 4096, EIO), 161, {noArchive}}.Hidden(),
      FaultCase{"HiddenCloseMemberEio", New, On("close", "M.BIN", EIO), 162, {noArchive}}.Hidden(),
      FaultCase{"HiddenRenameEio", New, First("rename", EIO), 162, {noArchive}}.Hidden(),
      // Without RENAME_NOREPLACE the file gets its name as a second link.
      FaultCase{"HiddenRenameUnsupported", New, First("rename", EINVAL), 0,
                {Holds("A.QOV", NewArchive(8300))}}.Hidden(),
      FaultCase{"HiddenRenameAndLinkUnsupported", New, First("rename", EINVAL), 5, {noArchive}}
          .And(First("link", EPERM)).Hidden(),
      FaultCase{"HiddenMemberOf2GiB", New, None, 215, {noArchive}}.SparseMember(TwoGiB).Hidden(),
      FaultCase{"HiddenFullDisk", New, None, 101, {noArchive}}.Limit(4300).Hidden(),
      FaultCase{"HiddenComplete", New, None, 0, {Holds("A.QOV", NewArchive(8300))}}.Hidden(),
      // A kernel that knows no O_TMPFILE opens the folder, which it then refuses to write.
      {"NewUnnamedRefusedEisdir", New, First("tmpfile", EISDIR), 0,
       {Holds("A.QOV", NewArchive(8300))}},

      // Appending to the fixture archive.
      {"AppendOpenArchiveEacces", Append, EveryOpen("A.QOV", EACCES), 5, {unchanged}},
      {"AppendOpenArchiveEnodev", Append, EveryOpen("A.QOV", ENODEV), 152, {unchanged}},
      {"AppendOpenMemberEnoent", Append, EveryOpen("M.BIN", ENOENT), 2, {unchanged}},
      {"AppendOpenMemberEmfile", Append, EveryOpen("M.BIN", EMFILE), 4, {unchanged}},
      {"AppendFstatArchiveEio", Append, On("fstat", "A.QOV", EIO), 162, {unchanged}},
      {"AppendReadSlotEio", Append, Covering("read", "A.QOV", 88, EIO), 161, {unchanged}},
      {"AppendSeekSlotEio", Append, Covering("seek", "A.QOV", 220, EIO), 162, {unchanged}},
      {"AppendWriteSlotErofs", Append, Covering("write", "A.QOV", 220, EROFS), 150, {unchanged}},
      {"AppendWriteSlotNoProgress", Append, ShortWrite("A.QOV", 220, "zero"), 101, {unchanged}},
      // Once the slot is written, a failure undoes the append: the slot as it was, the archive
      // cut back to its old length.
      {"AppendSeekDataEio", Append, Covering("seek", "A.QOV", 5903, EIO), 162, {unchanged}},
      {"AppendWriteFirstBlockEnospc", Append, Covering("write", "A.QOV", 5903, ENOSPC), 101,
       {unchanged}},
      {"AppendWriteSecondBlockEio", Append, Covering("write", "A.QOV", 7951, EIO), 160, {unchanged}},
      {"AppendReadSecondBlockEio", Append, Covering("read", "M.BIN", 2048, EIO), 161, {unchanged}},
      {"AppendWriteTailUnknownErrno", Append, Covering("write", "A.QOV", 9999, EBADMSG), 162,
       {unchanged}},
      {"AppendSeekDataSizeEio", Append, Covering("seek", "A.QOV", 238, EIO), 162, {unchanged}},
      // The second write of byte 238, after the slot's: the DataSize once the bytes are in.
      {"AppendWriteDataSizeEnospc", Append, {"write", "A.QOV", 238, 2, 1, ENOSPC, nullptr}, 101,
       {unchanged}},
      // Where the file system keeps no locks, the add goes on without one.
      {"AppendLockEnolck", Append, First("flock", ENOLCK), 0, {Holds("A.QOV", Appended(5000))}},
      {"AppendLockEopnotsupp", Append, First("flock", EOPNOTSUPP), 0,
       {Holds("A.QOV", Appended(5000))}},
      {"AppendLockEnomem", Append, First("flock", ENOMEM), 162, {unchanged}},
      {"AppendMeasureLockedEio", Append, On("fstat", "A.QOV", EIO, 2), 162, {unchanged}},
      FaultCase{"AppendArchiveOf2GiB", Append, None, 215, {{"A.QOV", true, TwoGiB, Archive}}}
          .SparseArchive(TwoGiB),
      FaultCase{"AppendFullDisk", Append, None, 101, {unchanged}}.Limit(7000),

      // Listing the fixture archive into L.TXT.
      FaultCase{"ListArchiveMissing", List, None, 2, {noListing}}
          .Args({"-l", "nofile.qov", "l.txt"}),
      FaultCase{"ListListingDirectoryMissing", List, None, 3, {noListing, Absent("NODIR")}}
          .Args({"-l", "a.qov", "nodir/l.txt"}),
      {"ListOpenArchiveEmfile", List, EveryOpen("A.QOV", EMFILE), 4, {noListing}},
      {"ListFstatArchiveEio", List, On("fstat", "A.QOV", EIO), 162, {noListing}},
      {"ListLockEnolck", List, First("flock", ENOLCK), 0, {Holds("L.TXT", Listing(140))}},
      {"ListLockEnomem", List, First("flock", ENOMEM), 162, {noListing}},
      {"ListCreateListingEacces", List, EveryOpen("L.TXT", EACCES), 5, {noListing}},
      {"ListCreateListingEnxio", List, EveryOpen("L.TXT", ENXIO), 152, {noListing}},
      {"ListCreateListingErofs", List, EveryOpen("L.TXT", EROFS), 150, {noListing}},
      {"ListReadSlotEio", List, Covering("read", "A.QOV", 66, EIO), 161, {emptyListing}},
      {"ListSeekEio", List, Covering("seek", "A.QOV", 0, EIO), 162, {emptyListing}},
      {"ListFullBufferEnospc", List, Covering("write", "L.TXT", 0, ENOSPC), 101, {emptyListing}},
      {"ListFullBufferNoProgress", List, ShortWrite("L.TXT", 0, "zero"), 101, {emptyListing}},
      {"ListFullBufferHalfOnceCompletes", List, ShortWrite("L.TXT", 0, "half"), 0,
       {Holds("L.TXT", Listing(140))}},
      // The Directory is read before the first line is written; only a walk past its 150 slots
      // reads again, after the full buffers of their lines went out.
      FaultCase{"ListReadAfterFlushEio", List, Covering("read", "A.QOV", 3300, EIO), 161,
                {Holds("L.TXT", LongListing(2048))}}
          .WithArchive(LongDirectory()),
      FaultCase{"ListPastTheDirectory", List, None, 0, {Holds("L.TXT", LongListing(2114))}}
          .WithArchive(LongDirectory()),
      {"ListFinalFlushEio", List, Covering("write", "L.TXT", 128, EIO), 160, {Holds("L.TXT", Listing(128))}},
      {"ListFinalFlushNoProgress", List, ShortWrite("L.TXT", 128, "zero"), 101,
       {Holds("L.TXT", Listing(128))}},
      {"ListCloseListingEio", List, On("close", "L.TXT", EIO), 162, {Holds("L.TXT", Listing(140))}},
      // Both steps of closing the listing fail: the close's code wins.
      FaultCase{"ListFinalFlushAndCloseFail", List, Covering("write", "L.TXT", 128, EIO), 152,
                {Holds("L.TXT", Listing(128))}}
          .And(On("close", "L.TXT", ENXIO)),
      {"ListCloseArchiveEio", List, On("close", "A.QOV", EIO), 162, {Holds("L.TXT", Listing(140))}},
      FaultCase{"ListDirectoryEndTopBit", List, None, 215, {noListing}}
          .WithArchive(WithByte(Archive, 17, '\x80')),
      FaultCase{"ListFullDiskAtFullBuffer", List, None, 101, {Holds("L.TXT", Listing(100))}}
          .Limit(100),
      FaultCase{"ListFullDiskAtClose", List, None, 101, {Holds("L.TXT", Listing(130))}}
          .Limit(130),

      // Restoring every member of the fixture archive.
      FaultCase{"ExtractArchiveMissing", All, None, 2, {Absent("A.TXT")}}
          .Args({"-e", "nofile.qov", "*.*"}),
      {"ExtractOpenArchiveEacces", All, EveryOpen("A.QOV", EACCES), 5, {Absent("A.TXT")}},
      {"ExtractLockEopnotsupp", All, First("flock", EOPNOTSUPP), 0,
       {firstRestored, Holds("B.TXT", MemberB)}},
      {"ExtractLockEnomem", All, First("flock", ENOMEM), 162, {Absent("A.TXT")}},
      {"ExtractCreateSecondEacces", All, EveryOpen("B.TXT", EACCES), 5,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondErofs", All, EveryOpen("B.TXT", EROFS), 150,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondEmfile", All, EveryOpen("B.TXT", EMFILE), 4,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractCreateSecondUnknownErrno", All, EveryOpen("B.TXT", ETXTBSY), 162,
       {firstRestored, Absent("B.TXT")}},
      {"ExtractWriteFirstEnospc", All, On("write", "A.TXT", ENOSPC), 101,
       {Holds("A.TXT", ""), Absent("B.TXT")}},
      // A member's bytes are read where they are, with no seek to them that could fail.
      {"ExtractSeeksNoData", All, Covering("seek", "A.QOV", 3303, EIO), 0,
       {firstRestored, Holds("B.TXT", MemberB)}},
      {"ExtractReadBlockEio", All, Covering("read", "A.QOV", 3303, EIO), 161, {firstRestored, Holds("B.TXT", "")}},
      {"ExtractReadTailEio", All, Covering("read", "A.QOV", 5351, EIO), 161,
       {firstRestored, Holds("B.TXT", MemberB.substr(0, 2048))}},
      {"ExtractWriteBlockEio", All, Covering("write", "B.TXT", 0, EIO), 160,
       {firstRestored, Holds("B.TXT", "")}},
      {"ExtractWriteTailHalving", All, ShortWrite("B.TXT", 2048, "half", 0), 101,
       {firstRestored, Holds("B.TXT", MemberB.substr(0, 2048 + 551))}},
      {"ExtractCloseSecondEio", All, On("close", "B.TXT", EIO), 162,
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
      FaultCase{"ExtractExtendingShortMemberEio", All, First("truncate", EIO), 160,
                {firstRestored, Holds("B.TXT", MemberB.substr(0, 697))}}
          .WithArchive(Archive.substr(0, 4000)),

      // Restoring B.TXT alone.
      {"ExtractOneReadSlotEio", One, Covering("read", "A.QOV", 22, EIO), 161, {Absent("B.TXT")}},
      {"ExtractOneCreateEacces", One, EveryOpen("B.TXT", EACCES), 5, {Absent("B.TXT")}},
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

size_t FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ReportsCodeAndLeavesWhatWasWritten) {
  const FaultCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "M.BIN", Member);
  if (c.sparseMember >= 0) SetLength(dir / "M.BIN", c.sparseMember);
  const bool archiveExists = c.scene != Scene::NewArchive;
  const std::string archive = c.archive.empty() ? Archive : c.archive;
  if (archiveExists) WriteFile(dir / "A.QOV", archive);
  if (c.sparseArchive >= 0) SetLength(dir / "A.QOV", c.sparseArchive);

  RunOptions options = FaultOptions(c.fault, c.second);
  if (c.hidden) options.environment.push_back("DEQOV_FAULT_NO_TMPFILE=1");
  options.fileSizeLimit = c.fileSizeLimit;
  const RunResult run = RunDeqov(ArgumentsOf(c), dir.path(), options);

  EXPECT_EQ(run.exitCode, c.code);
  if (c.code == 0) {
    EXPECT_EQ(run.out, "");
  } else {
    char code[4];
    std::snprintf(code, sizeof code, "%03d", c.code);
    EXPECT_TRUE(IsFailureReport(run.out, code)) << ToHex(run.out);
  }
  EXPECT_EQ(run.err, "") << "a failure shows no text but its report";

  for (const Expected& file : c.files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir / file.name;
    ASSERT_EQ(FileExists(path), file.exists);
    if (!file.exists) continue;
    EXPECT_EQ(FileSize(path), file.size);
    const std::string bytes = ReadRange(path, 0, file.prefix.size());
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
