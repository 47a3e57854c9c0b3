// Adds: the archive deqov would make, byte for byte; a new archive whole or not at all; the
// Directory's bounds, damaged slots, the 2 GiB limit, names, and undoing a failed add.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// The program upper-cases the archive name it is given, so made.qov is read back as MADE.QOV. The
// library stores a member name as given unless QOV_ADD_UPPERCASE is set, which is why the first
// add passes the flag and the second passes a name already in capitals.
TEST(Add, MakesTheSameArchiveAsTheProgram) {
  ScratchDir dir;
  const std::string first = Pattern(5000, 1), second = Pattern(2049, 2);
  WriteFile(dir / "notes.txt", first);
  WriteFile(dir / "data.bin", second);
  ASSERT_EQ(RunDeqov({"-a", "made.qov", "notes.txt"}, dir.path()).exitCode, 0);
  ASSERT_EQ(RunDeqov({"-a", "made.qov", "data.bin"}, dir.path()).exitCode, 0);

  Handle handle(dir / "LIB.QOV", QOV_UPDATE | QOV_CREATE);
  ASSERT_EQ(handle.status, QOV_OK);
  qov_entry added;
  ASSERT_EQ(qov_add_path(handle.get(), (dir / "notes.txt").c_str(), "notes.txt", QOV_ADD_UPPERCASE,
                         &added),
            QOV_OK);
  EXPECT_EQ(added.slot, 0u);
  // The Directory takes 150 slots of 22 bytes, 3300 in all, so the first member starts there. The
  // second follows its 5000 bytes at 8300.
  EXPECT_EQ(added.data_offset, 3300u);
  EXPECT_EQ(added.data_size, 5000u);
  EXPECT_STREQ(added.name, "NOTES.TXT");
  ASSERT_EQ(qov_add_path(handle.get(), (dir / "data.bin").c_str(), "DATA.BIN", 0, &added), QOV_OK);
  EXPECT_EQ(added.slot, 1u);
  EXPECT_EQ(added.data_offset, 8300u);
  // The first three slots, two used and one free, are compared in hex beforehand so that a wrong
  // slot field is readable; the comparison of the whole files comes next.
  EXPECT_EQ(ToHex(ReadFile(dir / "LIB.QOV").substr(0, 66)),
            ToHex(ReadFile(dir / "MADE.QOV").substr(0, 66)));
  EXPECT_EQ(ReadFile(dir / "LIB.QOV"), ReadFile(dir / "MADE.QOV"));
  EXPECT_EQ(EntriesOf(handle.get()).size(), 2u);
}

// Whether another open of the archive could take its exclusive lock now.
bool LockFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// A run of adds holds the archive's lock from its beginning, or from the add that makes the
// archive, to its end, and its adds store what single adds store.
TEST(Add, ARunOfAddsHoldsTheLockThroughout) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an archive" : "no archive yet");
    ScratchDir dir;
    if (existing) {
      ASSERT_EQ(qov_create((dir / "RUN.QOV").c_str()), QOV_OK);
    }
    WriteFile(dir / "a", "first");
    WriteFile(dir / "b", "second");
    Handle handle(dir / "RUN.QOV", QOV_UPDATE | QOV_CREATE);
    ASSERT_EQ(handle.status, QOV_OK);
    ASSERT_EQ(qov_add_begin(handle.get()), QOV_OK);
    EXPECT_EQ(qov_add_begin(handle.get()), QOV_EINVAL);
    if (existing) {
      EXPECT_FALSE(LockFree(dir / "RUN.QOV"));
    }
    qov_entry added;
    ASSERT_EQ(qov_add_path(handle.get(), (dir / "a").c_str(), "A", 0, &added), QOV_OK);
    EXPECT_FALSE(LockFree(dir / "RUN.QOV"));
    ASSERT_EQ(qov_add_path(handle.get(), (dir / "b").c_str(), "B", 0, &added), QOV_OK);
    EXPECT_EQ(added.slot, 1u);
    EXPECT_EQ(added.data_offset, 3305u);
    EXPECT_EQ(added.data_size, 6u);
    EXPECT_EQ(qov_add_end(handle.get()), QOV_OK);
    EXPECT_TRUE(LockFree(dir / "RUN.QOV"));
    EXPECT_EQ(qov_add_end(handle.get()), QOV_EINVAL);
    EXPECT_EQ(ToHex(ReadFile(dir / "RUN.QOV")),
              ToHex(Directory({Slot("A", "E4 0C 00 00", "05 00 00 00"),
                               Slot("B", "E9 0C 00 00", "06 00 00 00")}) +
                    "firstsecond"));
    EXPECT_EQ(EntriesOf(handle.get()).size(), 2u);
  }
}

TEST(Add, ACreateHandleClosedWithoutAnAddLeavesNoFile) {
  ScratchDir dir;
  {
    Handle handle(dir / "NEW.QOV", QOV_UPDATE | QOV_CREATE);
    ASSERT_EQ(handle.status, QOV_OK);
    qov_info info;
    ASSERT_EQ(qov_get_info(handle.get(), &info), QOV_OK);
    EXPECT_EQ(info.exists, 0);
    EXPECT_EQ(info.free_slot, 0);
    // Starts at a value the call must not leave, so a success that stores nothing would be
    // noticed.
    unsigned count = 9;
    EXPECT_EQ(qov_entry_count(handle.get(), &count), QOV_OK);
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
}

TEST(Add, AFailedFirstAddLeavesNoArchiveAndNoTemporaryFile) {
  ScratchDir dir;
  WriteFile(dir / "SRC", "some bytes");
  Handle handle(dir / "NEW.QOV", QOV_UPDATE | QOV_CREATE);
  // Opened for writing only: the first read of its bytes fails, after the Directory is written.
  const int fd = open((dir / "SRC").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qov_add_fd(handle.get(), fd, "SRC", 0, nullptr), QOV_ESYS);
  EXPECT_EQ(qov_errno(handle.get()), EBADF);
  close(fd);
  // A folder as the source is refused with a status of its own, and the listing below covers both
  // failures at once.
  EXPECT_EQ(qov_add_path(handle.get(), dir.path().c_str(), "DIR", 0, nullptr), QOV_EISDIR);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"SRC"});
  // The handle still makes the archive with a later add.
  ASSERT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), "SRC", 0, nullptr), QOV_OK);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"NEW.QOV", "SRC"}));
}

// A failed add tells whether what it was adding or the archive failed; a success or a refused
// name tells neither.
TEST(Add, AFailedAddTellsWhichSideFailed) {
  ScratchDir dir;
  WriteFile(dir / "SRC", "some bytes");
  ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
  Handle handle(dir / "A.QOV", QOV_UPDATE | QOV_CREATE);
  Handle lost(dir / "gone/B.QOV", QOV_UPDATE | QOV_CREATE);
  ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
  const int writeOnly = open((dir / "SRC").c_str(), O_WRONLY);
  ASSERT_GE(writeOnly, 0);
  struct Case {
    const char* what;
    qov_archive* on;
    std::function<int()> add;
    int status;
    int side;
  };
  const Case cases[] = {
      {"a descriptor it cannot read", handle.get(),
       [&] { return qov_add_fd(handle.get(), writeOnly, "SRC", 0, nullptr); }, QOV_ESYS,
       QOV_SIDE_SOURCE},
      {"a missing file", handle.get(),
       [&] { return qov_add_path(handle.get(), (dir / "NONE").c_str(), "NONE", 0, nullptr); },
       QOV_ENOENT, QOV_SIDE_SOURCE},
      {"a folder", handle.get(),
       [&] { return qov_add_path(handle.get(), dir.path().c_str(), "DIR", 0, nullptr); },
       QOV_EISDIR, QOV_SIDE_SOURCE},
      {"an archive whose folder is gone", lost.get(),
       [&] { return qov_add_path(lost.get(), (dir / "SRC").c_str(), "SRC", 0, nullptr); },
       QOV_ENOENT, QOV_SIDE_ARCHIVE},
      {"a name it cannot store", handle.get(),
       [&] { return qov_add_path(handle.get(), (dir / "SRC").c_str(), "A*B", 0, nullptr); },
       QOV_ENAME, 0},
      {"an add that succeeds", handle.get(),
       [&] { return qov_add_path(handle.get(), (dir / "SRC").c_str(), "SRC", 0, nullptr); }, QOV_OK,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.add(), c.status);
    EXPECT_EQ(qov_failed_side(c.on), c.side);
  }
  close(writeOnly);
}

TEST(Add, AFailedAppendLeavesTheArchiveAsItWas) {
  ScratchDir dir;
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc";
  WriteFile(dir / "A.QOV", archive);
  WriteFile(dir / "SRC", Pattern(100000, 3));
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  const int fd = open((dir / "SRC").c_str(), O_WRONLY);
  EXPECT_EQ(qov_add_fd(handle.get(), fd, "SRC", 0, nullptr), QOV_ESYS);
  close(fd);
  // The source cannot be read, as it is open for writing only. Comparing the whole file shows that
  // neither a slot nor bytes after abc were left behind.
  EXPECT_EQ(ReadFile(dir / "A.QOV"), archive);
}

TEST(Add, TwoCreatorsOfOneArchiveLeaveOneArchiveWithBothMembers) {
  ScratchDir dir;
  WriteFile(dir / "ONE", "first");
  WriteFile(dir / "TWO", "second");
  Handle a(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
  Handle b(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
  ASSERT_EQ(qov_add_path(a.get(), (dir / "ONE").c_str(), "ONE", 0, nullptr), QOV_OK);
  // b found no archive when it opened; its add finds a's and appends to it.
  qov_entry added;
  ASSERT_EQ(qov_add_path(b.get(), (dir / "TWO").c_str(), "TWO", 0, &added), QOV_OK);
  EXPECT_EQ(added.slot, 1u);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ONE", "TWO", "X.QOV"}));
  // TWO starts at 3305 (E9 0C), right behind the five bytes of ONE. Had b replaced the archive
  // with a new one, ONE would be lost.
  EXPECT_EQ(ReadFile(dir / "X.QOV"), Directory({Slot("ONE", "E4 0C 00 00", "05 00 00 00"),
                                                Slot("TWO", "E9 0C 00 00", "06 00 00 00")}) +
                                         "firstsecond");
}

// Two runs that each make the archive: the one that ends second appends its members, in their
// order, to the archive of the first; a handle closed inside its run keeps what it added. Before
// it has its name, a run's archive reads as it will be.
TEST(Add, TwoRunsMakingOneArchiveLeaveOneArchiveWithAllMembers) {
  for (const bool endsItsRun : {true, false}) {
    SCOPED_TRACE(endsItsRun ? "run ended" : "handle closed in its run");
    ScratchDir dir;
    WriteFile(dir / "ONE", "first");
    WriteFile(dir / "TWO", "second");
    WriteFile(dir / "SIX", "sixth");
    Handle a(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
    {
      Handle b(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
      ASSERT_EQ(qov_add_begin(a.get()), QOV_OK);
      ASSERT_EQ(qov_add_begin(b.get()), QOV_OK);
      ASSERT_EQ(qov_add_path(a.get(), (dir / "ONE").c_str(), "ONE", 0, nullptr), QOV_OK);
      ASSERT_EQ(qov_add_path(a.get(), (dir / "TWO").c_str(), "TWO", 0, nullptr), QOV_OK);
      ASSERT_EQ(qov_reload(a.get()), QOV_OK);
      EXPECT_EQ(MemberBytes(a.get(), 1), "second");
      ASSERT_EQ(qov_add_path(b.get(), (dir / "SIX").c_str(), "SIX", 0, nullptr), QOV_OK);
      EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ONE", "SIX", "TWO"}));
      if (endsItsRun) {
        EXPECT_EQ(qov_add_end(b.get()), QOV_OK);
      }
    }
    EXPECT_EQ(qov_add_end(a.get()), QOV_OK);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ONE", "SIX", "TWO", "X.QOV"}));
    EXPECT_EQ(ToHex(ReadFile(dir / "X.QOV")),
              ToHex(Directory({Slot("SIX", "E4 0C 00 00", "05 00 00 00"),
                               Slot("ONE", "E9 0C 00 00", "05 00 00 00"),
                               Slot("TWO", "EE 0C 00 00", "06 00 00 00")}) +
                    "sixthfirstsecond"));
    EXPECT_EQ(EntriesOf(a.get()).size(), 3u);
  }
}

TEST(Reload, ACreateHandleFindsTheArchiveMadeMeanwhile) {
  ScratchDir dir;
  WriteFile(dir / "ONE", "first");
  Handle waiting(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
  Handle maker(dir / "X.QOV", QOV_UPDATE | QOV_CREATE);
  ASSERT_EQ(qov_add_path(maker.get(), (dir / "ONE").c_str(), "ONE", 0, nullptr), QOV_OK);
  unsigned count = 9;
  ASSERT_EQ(qov_entry_count(waiting.get(), &count), QOV_OK);
  // The handle goes on showing what it found when it was opened; the other handle's archive
  // appears only after qov_reload.
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(qov_reload(waiting.get()), QOV_OK);
  ASSERT_EQ(qov_entry_count(waiting.get(), &count), QOV_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(MemberBytes(waiting.get(), 0), "first");
}

TEST(Add, FromAPipeStoresWhatCameAndItsCount) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({}));
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "piped bytes", 11), 11);
  // The write end is closed before the add, which reads until the end of the input and would
  // otherwise wait forever. Eleven bytes fit in the pipe's buffer, so no second process is needed.
  close(ends[1]);
  qov_entry added;
  ASSERT_EQ(qov_add_fd(handle.get(), ends[0], "PIPE", 0, &added), QOV_OK);
  close(ends[0]);
  // A pipe has no length to ask for, so the stored size of 11 (0B) has to come from counting the
  // bytes read.
  EXPECT_EQ(ReadFile(dir / "A.QOV"),
            Directory({Slot("PIPE", "E4 0C 00 00", "0B 00 00 00")}) + "piped bytes");
}

// As deqov does: the slot goes in with its DataSize before the copy takes the archive in.
TEST(Add, TheArchiveAddedToItselfTakesInItsNewSlot) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc");
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  const int fd = open((dir / "A.QOV").c_str(), O_RDONLY);
  ASSERT_EQ(qov_add_fd(handle.get(), fd, "SELF", 0, nullptr), QOV_OK);
  close(fd);
  const std::string withSlot = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                          Slot("SELF", "E7 0C 00 00", "E7 0C 00 00")}) +
                               "abc";
  EXPECT_TRUE(ReadFile(dir / "A.QOV") == withSlot + withSlot);
}

TEST(Add, FromTheDescriptorsPosition) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({}));
  WriteFile(dir / "SRC", "skipKEPT");
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  const int fd = open((dir / "SRC").c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  ASSERT_EQ(qov_add_fd(handle.get(), fd, "SRC", 0, nullptr), QOV_OK);
  close(fd);
  // The add starts at offset 4 and does not rewind, so skip is left out of the member.
  EXPECT_EQ(MemberBytes(handle.get(), 0), "KEPT");
}

// What the caller measured is what the library adds by: the bytes from the position, at most
// the size given, and the archive itself known by its device and inode.
TEST(Add, MeasuredByTheCaller) {
  ScratchDir dir;
  const std::string old = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc";
  WriteFile(dir / "A.QOV", old);
  WriteFile(dir / "SRC", "skipKEPTmore");
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  int fd = open((dir / "SRC").c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  qov_source source{4, info.st_dev, info.st_ino};
  EXPECT_EQ(qov_add_measured(handle.get(), fd, nullptr, "SRC", 0, nullptr), QOV_EINVAL);
  ASSERT_EQ(qov_add_measured(handle.get(), fd, &source, "SRC", 0, nullptr), QOV_OK);
  close(fd);
  const std::string withSrc = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                         Slot("SRC", "E7 0C 00 00", "04 00 00 00")}) +
                              "abcKEPT";
  EXPECT_EQ(ToHex(ReadFile(dir / "A.QOV")), ToHex(withSrc));

  fd = open((dir / "A.QOV").c_str(), O_RDONLY);
  ASSERT_EQ(fstat(fd, &info), 0);
  source = {static_cast<uint64_t>(info.st_size), info.st_dev, info.st_ino};
  ASSERT_EQ(qov_add_measured(handle.get(), fd, &source, "SELF", 0, nullptr), QOV_OK);
  close(fd);
  const std::string withSelf = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                          Slot("SRC", "E7 0C 00 00", "04 00 00 00"),
                                          Slot("SELF", "EB 0C 00 00", "EB 0C 00 00")}) +
                               "abcKEPT";
  EXPECT_EQ(ToHex(ReadFile(dir / "A.QOV")), ToHex(withSelf + withSelf));
}

struct FullCase {
  const char* what;
  std::string archive;
  int status;
};

TEST(Add, RefusedWhereTheProgramSaysFullOrOverflows) {
  std::string used;
  for (int i = 0; i < 150; ++i) used += Slot("M", "E4 0C 00 00", "00 00 00 00");
  const FullCase cases[] = {
      {"150 members", used + "x", QOV_EFULL},
      {"149 empty members in exactly 3300 bytes", used.substr(0, 3278) + Zeros(22), QOV_EFULL},
      {"an empty file", "", QOV_EFULL},
      {"DirectoryEnd 44 with two members",
       Slot("A", "2C 00 00 00", "00 00 00 00") + Slot("B", "2C 00 00 00", "00 00 00 00") +
           Zeros(99),
       QOV_EFULL},
      {"slot 0's DataOffset with its top bit", Directory({Slot("A", "00 00 00 80", "00 00 00 00")}),
       QOV_ECOUNT},
      {"a used slot claiming past 2^31", Directory({Slot("A", "E4 0C 00 00", "FF FF FF 7F")}),
       QOV_ETOOBIG},
      // The new slot would be written over a member's bytes.
      {"DirectoryEnd 30: slot 1 lies inside slot 0's member",
       Slot("A", "1E 00 00 00", "14 00 00 00") + Zeros(8) + Pattern(20, 1), QOV_EFULL},
      {"slot 1's member stands where slot 2 is",
       Directory(
           {Slot("A", "E4 0C 00 00", "01 00 00 00"), Slot("B", "2C 00 00 00", "16 00 00 00")}) +
           "a",
       QOV_EFULL},
  };
  ScratchDir dir;
  WriteFile(dir / "SRC", "x");
  for (const FullCase& c : cases) {
    WriteFile(dir / "A.QOV", c.archive);
    Handle handle(dir / "A.QOV", QOV_UPDATE);
    ASSERT_EQ(handle.status, QOV_OK) << c.what;
    EXPECT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), "SRC", 0, nullptr), c.status)
        << c.what;
    EXPECT_EQ(ReadFile(dir / "A.QOV"), c.archive) << c.what;
  }
}

// The new member goes behind every claim a walk sees once its slot is used; the damaged member
// gets its own bytes and zero bytes, never the new one's.
TEST(Add, ADamagedSlotsClaimIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::string archive;
    unsigned slot;         // the new member's
    uint32_t dataOffset;   // its
    unsigned damaged;      // the slot that claims past the end
    std::string restored;  // its bytes
    long length;           // of the archive afterwards
  } const cases[] = {
      // B claims 1000 bytes from 3310, but the archive ends at 3320.
      {"a slot before the free one",
       Directory(
           {Slot("A", "E4 0C 00 00", "0A 00 00 00"), Slot("B", "EE 0C 00 00", "E8 03 00 00")}) +
           Pattern(20, 4),
       2, 4310, 1, Pattern(20, 4).substr(10) + std::string(990, '\0'), 4320},
      // Once the new member is in slot 1, every walk sees slot 2; its claim counts.
      {"a slot after the free one",
       Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"), Zeros(22),
                  Slot("B", "E5 0C 00 00", "03 00 00 00")}) +
           "a",
       1, 3304, 2, std::string(3, '\0'), 3314},
      // DirectoryEnd 3322: once slot 149 is used, every walk sees slot 150 too.
      {"a slot past the 150",
       ThroughSlot150(Slot("A", "FA 0C 00 00", "01 00 00 00"), Zeros(22),
                      Slot("Z", "FB 0C 00 00", "04 00 00 00")),
       149, 3327, 150, Zeros(4), 3337},
      // The new member's DataOffset becomes DirectoryEnd, past every slot the file holds.
      {"a slot past the 150, slot 0 free",
       ThroughSlot150(Zeros(22), Slot("B", "FA 0C 00 00", "00 00 00 00"),
                      Slot("Z", "FB 0C 00 00", "04 00 00 00")),
       0, 3327, 150, Zeros(4), 3337},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "A.QOV", c.archive);
    WriteFile(dir / "SRC", "new member");
    Handle handle(dir / "A.QOV", QOV_UPDATE);
    qov_entry added;
    ASSERT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), "C", 0, &added), QOV_OK);
    EXPECT_EQ(added.slot, c.slot);
    EXPECT_EQ(added.data_offset, c.dataOffset);
    EXPECT_EQ(MemberBytes(handle.get(), c.damaged), c.restored);
    EXPECT_EQ(MemberBytes(handle.get(), c.slot), "new member");
    EXPECT_EQ(FileSize(dir / "A.QOV"), c.length);
  }
}

// A FreeSlot needs only its first two bytes zero; the others come back as they were.
TEST(Add, AFailedAppendPutsTheFreeSlotsOwnBytesBack) {
  ScratchDir dir;
  const std::string archive =
      Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"), Hex("00 00") + Pattern(20, 2)}) +
      "abc";
  WriteFile(dir / "A.QOV", archive);
  WriteFile(dir / "SRC", Pattern(100000, 3));
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  const int fd = open((dir / "SRC").c_str(), O_WRONLY);
  EXPECT_EQ(qov_add_fd(handle.get(), fd, "SRC", 0, nullptr), QOV_ESYS);
  close(fd);
  EXPECT_EQ(ToHex(ReadFile(dir / "A.QOV").substr(0, 66)), ToHex(archive.substr(0, 66)));
  EXPECT_TRUE(ReadFile(dir / "A.QOV") == archive);
}

// A file whose length reads 0, as those of /proc do, is read to its end.
TEST(Add, AFileWhoseLengthReadsZeroGivesWhatItHolds) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({}));
  const std::string version = ReadFile("/proc/version");
  ASSERT_GT(version.size(), 0u);
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  qov_entry added;
  ASSERT_EQ(qov_add_path(handle.get(), "/proc/version", "VERSION", 0, &added), QOV_OK);
  EXPECT_EQ(added.data_size, version.size());
  EXPECT_TRUE(ReadFile(dir / "A.QOV") ==
              Directory({Slot("VERSION", 3300, static_cast<uint32_t>(version.size()))}) + version);
}

TEST(Add, APipeWithMoreThanTheLimitAllowsLeavesTheArchiveAsItWas) {
  ScratchDir dir;
  // B claims up to 2^31 - 12 bytes, so a new member there has room for 11.
  const std::string archive = Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"),
                                         Slot("B", "E4 0C 00 00", "10 F3 FF 7F")}) +
                              "a";
  WriteFile(dir / "A.QOV", archive);
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "0123456789AB", 12), 12);
  close(ends[1]);
  EXPECT_EQ(qov_add_fd(handle.get(), ends[0], "PIPE", 0, nullptr), QOV_ETOOBIG);
  close(ends[0]);
  EXPECT_EQ(ToHex(ReadFile(dir / "A.QOV")), ToHex(archive));
}

TEST(Add, TheTwoGibibyteLimit) {
  ScratchDir dir;
  // A sparse archive whose end is 10 bytes short of 2^31.
  const std::string directory = Directory({Slot("A", "E4 0C 00 00", "00 00 00 00")});
  WriteFile(dir / "A.QOV", directory);
  SetLength(dir / "A.QOV", (INT64_C(1) << 31) - 10);
  WriteFile(dir / "TEN", "0123456789");
  WriteFile(dir / "NINE", "012345678");
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  // The end is at 2147483638. Ten more bytes would make 2147483648, one past the largest signed
  // 32-bit number; the nine of the next add just fit.
  EXPECT_EQ(qov_add_path(handle.get(), (dir / "TEN").c_str(), "TEN", 0, nullptr), QOV_ETOOBIG);
  EXPECT_EQ(FileSize(dir / "A.QOV"), (INT64_C(1) << 31) - 10);
  // Only the first three slots are read back, since the whole file is almost 2 GiB long.
  EXPECT_EQ(ReadRange(dir / "A.QOV", 0, 66), directory.substr(0, 66));
  qov_entry added;
  ASSERT_EQ(qov_add_path(handle.get(), (dir / "NINE").c_str(), "NINE", 0, &added), QOV_OK);
  EXPECT_EQ(added.data_offset, 2147483638u);
  EXPECT_EQ(FileSize(dir / "A.QOV"), (INT64_C(1) << 31) - 1);

  // A file to add of 2^31 - 3300 bytes does not fit even a new archive.
  SetLength(dir / "BIG", (INT64_C(1) << 31) - 3300);
  Handle fresh(dir / "B.QOV", QOV_UPDATE | QOV_CREATE);
  // Behind the 3300 bytes of the Directory this source would end at exactly 2^31, so it fails by a
  // single byte.
  EXPECT_EQ(qov_add_path(fresh.get(), (dir / "BIG").c_str(), "BIG", 0, nullptr), QOV_ETOOBIG);
  EXPECT_FALSE(FileExists(dir / "B.QOV"));
}

struct NameCase {
  std::string name;
  unsigned flags;
  int status;
  std::string stored;  // the 14 bytes of SlotName on success
};

TEST(Add, NamesStoredOrRefused) {
  const NameCase cases[] = {
      {"notes.txt", 0, QOV_OK, std::string("notes.txt\0\0\0\0\0", 14)},
      {"notes.txt", QOV_ADD_UPPERCASE, QOV_OK, std::string("NOTES.TXT\0\0\0\0\0", 14)},
      {"\xD0\xBF\xD1\x80\xD0\xB8.txt", 0, QOV_OK,  // "при.txt" as it is
       std::string("\xAF\xE0\xA8.txt\0\0\0\0\0\0\0", 14)},
      {"\xD0\xBF\xD1\x80\xD0\xB8.txt", QOV_ADD_UPPERCASE, QOV_OK,  // "ПРИ.TXT"
       std::string("\x8F\x90\x88.TXT\0\0\0\0\0\0\0", 14)},
      // а п р я ё є ї ў, and the capitals and box drawing that stay.
      {"\xA0\xAF\xE0\xEF\xF1\xF3\xF5\xF7\x80\x9F\xB0\xF0", QOV_NAME_RAW | QOV_ADD_UPPERCASE, QOV_OK,
       std::string("\x80\x8F\x90\x9F\xF0\xF2\xF4\xF6\x80\x9F\xB0\xF0\0\0", 14)},
      {"SUB\\NOTES1.TXT", 0, QOV_OK, "SUB\\NOTES1.TXT"},
      {"SUB\\NOTES12.TXT", 0, QOV_ENAME, ""},
      {"", 0, QOV_ENAME, ""},
      {"..\\X", 0, QOV_ENAME, ""},
      {"C:X", 0, QOV_ENAME, ""},
      {"/X", 0, QOV_ENAME, ""},
      {"A*", 0, QOV_ENAME, ""},
      {"A\x01", 0, QOV_ENAME, ""},
      {"\xE6\x97\xA5", 0, QOV_ENAME, ""},
      {"..\\X", QOV_ADD_ANY_NAME, QOV_OK, std::string("..\\X\0\0\0\0\0\0\0\0\0\0", 14)},
      {"SUB\\", 0, QOV_ENAME, ""},
      {"SUB/.", 0, QOV_ENAME, ""},
      {".", 0, QOV_ENAME, ""},
      {"SUB\\", QOV_ADD_ANY_NAME, QOV_OK, std::string("SUB\\\0\0\0\0\0\0\0\0\0\0", 14)},
      // What readers see are 12 bytes: a 13th that would be a wildcard does not count.
      {"ABCDEFGHIJKL*", 0, QOV_OK, std::string("ABCDEFGHIJKL*\0", 14)},
      {"\x80\xFF", QOV_NAME_RAW, QOV_OK, std::string("\x80\xFF\0\0\0\0\0\0\0\0\0\0\0\0", 14)},
  };
  for (const NameCase& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "A.QOV", Directory({}));
    WriteFile(dir / "SRC", "");
    Handle handle(dir / "A.QOV", QOV_UPDATE);
    EXPECT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), c.name.c_str(), c.flags, nullptr),
              c.status)
        << c.name;
    const std::string slot = ReadFile(dir / "A.QOV").substr(0, 14);
    EXPECT_EQ(ToHex(slot), ToHex(c.status == QOV_OK ? c.stored : Zeros(14))) << c.name;
  }
}

// A name is judged as the handle's code page reads its stored bytes, as its entry will be.
TEST(Add, NamesJudgedInTheCodePage) {
  const struct {
    const char* codepage;
    std::string name;
    unsigned flags;
    int status;
    std::string stored;
  } cases[] = {
      {"IBM037", "../X", 0, QOV_ENAME, ""},
      {"IBM037", "../X", QOV_ADD_ANY_NAME, QOV_OK,
       std::string("\x4B\x4B\x61\xE7\0\0\0\0\0\0\0\0\0\0", 14)},
      // Stored as they are, these bytes read as control characters.
      {"IBM037", "../X", QOV_NAME_RAW, QOV_ENAME, ""},
      {"IBM037", "AB", 0, QOV_OK, std::string("\xC1\xC2\0\0\0\0\0\0\0\0\0\0\0\0", 14)},
      {"ISO-8859-1", "A\xC2\x85", 0, QOV_ENAME, ""},
      {"ISO-8859-1", "1:A", 0, QOV_OK, std::string("1:A\0\0\0\0\0\0\0\0\0\0\0", 14)},
      // á is A0 in CP437, where CP866 has а: only a to z are upper-cased there.
      {"CP437", "\xC3\xA1.txt", QOV_ADD_UPPERCASE, QOV_OK,
       std::string("\xA0.TXT\0\0\0\0\0\0\0\0\0", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.name);
    ScratchDir dir;
    WriteFile(dir / "A.QOV", Directory({}));
    WriteFile(dir / "SRC", "");
    Handle handle(dir / "A.QOV", QOV_UPDATE);
    ASSERT_EQ(qov_set_codepage(handle.get(), c.codepage), QOV_OK);
    EXPECT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), c.name.c_str(), c.flags, nullptr),
              c.status);
    const std::string slot = ReadFile(dir / "A.QOV").substr(0, 14);
    EXPECT_EQ(ToHex(slot), ToHex(c.status == QOV_OK ? c.stored : Zeros(14)));
  }
}

TEST(Create, AnEmptyArchiveThatTheProgramAddsTo) {
  ScratchDir dir;
  ASSERT_EQ(qov_create((dir / "E.QOV").c_str()), QOV_OK);
  // A new archive is nothing but its Directory, with all 150 slots zero and therefore free.
  EXPECT_EQ(ReadFile(dir / "E.QOV"), Zeros(3300));
  EXPECT_EQ(qov_create((dir / "E.QOV").c_str()), QOV_EEXIST);
  EXPECT_EQ(qov_create((dir / "NO/E.QOV").c_str()), QOV_ENOENT);
  EXPECT_EQ(qov_create(nullptr), QOV_EINVAL);
  // None of the refused calls may leave a file behind or disturb the one that exists.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"E.QOV"});
  WriteFile(dir / "x.txt", "hello");
  // The program upper-cases e.qov and so finds the library's E.QOV. It takes the first free slot
  // and puts the data at 3300.
  ASSERT_EQ(RunDeqov({"-a", "e.qov", "x.txt"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "E.QOV"),
            Directory({Slot("X.TXT", "E4 0C 00 00", "05 00 00 00")}) + "hello");
}

}  // namespace
