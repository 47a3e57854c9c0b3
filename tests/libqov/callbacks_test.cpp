// Archives read through a read-at function instead of a file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// These tests run the library on an archive that it reads through a caller's function, and check
// that it behaves as it does on a file. A Source holds the bytes and the faults to inject,
// ReadSource serves them, and CallbackHandle ties a Source to an open archive. The archive keeps a
// pointer to its Source, so the Source must outlive it, and tests can alter the Source between
// calls to change what later reads see. The member data again starts at 3300, with "abc" for slot
// 0 and "de" for slot 1.
const std::string TwoMembers = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                          Slot("README.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                               "abcde";

// An archive in memory, handed out at most `piece` bytes a call; from offset `failAt` on, and
// from call number `failFromCall` on, every read fails with `error`.
struct Source {
  std::string bytes;
  size_t piece = SIZE_MAX;
  // The field order matters, since tests fill a Source by position: bytes, piece, failAt, error.
  // The defaults of the two limits are out of reach, so a plain Source does not fail.
  uint64_t failAt = UINT64_MAX;
  int error = 0;
  unsigned calls = 0;
  unsigned failFromCall = UINT_MAX;
};

// Returns 0 or an errno value, and stores the number of bytes handed out in got. With pieces of 7
// and 3305 bytes held, a request for 10 at 3300 yields 5, as that is all that is left.
int ReadSource(void* context, uint64_t offset, void* buffer, size_t count, size_t* got) {
  Source& source = *static_cast<Source*>(context);
  ++source.calls;
  // The whole range asked for is judged, not the part that would be delivered: with failAt 3301, a
  // read of 3 bytes at 3300 fails although its first byte lies before the limit. Calls are counted
  // from 1, before this test.
  if (offset + count > source.failAt || source.calls >= source.failFromCall) return source.error;
  *got = 0;
  // The end of the data is success with 0 bytes. Returning here also keeps the unsigned
  // subtraction below from wrapping round.
  if (offset >= source.bytes.size()) return 0;
  *got = std::min({count, source.piece, static_cast<size_t>(source.bytes.size() - offset)});
  std::memcpy(buffer, source.bytes.data() + offset, *got);
  return 0;
}

class CallbackHandle {
 public:
  explicit CallbackHandle(Source& source) {
    // The length is fixed at opening; changing source.bytes later does not tell the archive of a
    // new size.
    status = qov_open_callbacks(&archive, ReadSource, source.bytes.size(), &source, QOV_READ);
  }
  // Runs after a failed open too, which works because archive is then NULL and qov_close accepts
  // that.
  ~CallbackHandle() { qov_close(archive); }
  qov_archive* archive = nullptr;
  int status = QOV_OK;
};

TEST(OpenCallbacks, ReadsMembersInPiecesAsTheyComeBack) {
  // A short read is not the end of the data: the library must keep asking until it has everything,
  // even at one byte a call.
  for (const size_t piece : {SIZE_MAX, size_t{7}, size_t{1}}) {
    Source source{TwoMembers, piece};
    CallbackHandle handle(source);
    ASSERT_EQ(handle.status, QOV_OK) << piece;
    const std::vector<qov_entry> entries = EntriesOf(handle.archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].name, "A.TXT");
    EXPECT_STREQ(entries[1].name, "README.TXT");
    EXPECT_EQ(MemberBytes(handle.archive, 0, 2), "abc");
    EXPECT_EQ(MemberBytes(handle.archive, 1), "de");
    qov_info info;
    ASSERT_EQ(qov_get_info(handle.archive, &info), QOV_OK);
    EXPECT_EQ(info.length, 3305u);
    EXPECT_EQ(info.free_slot, 2);
  }
}

TEST(OpenCallbacks, FindsWhatOpeningTheFileFinds) {
  // The cuts fall at telling places. 3303 bytes leave README.TXT with no data at all, and 50 bytes
  // hold two whole slots (44 bytes) and 6 bytes of a third. X claims position 16, inside the
  // Directory. In the last case a.txt starts at 3301, within A.TXT, and its name differs only in
  // case.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sound", TwoMembers},
      {"a member cut short", TwoMembers.substr(0, 3303)},
      {"cut in the Directory", TwoMembers.substr(0, 50)},
      {"empty", ""},
      {"no archive", Directory({Slot("X", "10 00 00 00", "02 00 00 00")})},
      {"overlap and duplicate", Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                           Slot("a.txt", "E5 0C 00 00", "02 00 00 00")}) +
                                    "abc"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "A.QOV", c.bytes);
    Handle file(dir / "A.QOV", QOV_READ);
    ASSERT_EQ(file.status, QOV_OK) << c.what;
    Source source{c.bytes};
    CallbackHandle handle(source);
    ASSERT_EQ(handle.status, QOV_OK) << c.what;

    const std::vector<qov_entry> fromFile = EntriesOf(file.get());
    const std::vector<qov_entry> fromCallbacks = EntriesOf(handle.archive);
    ASSERT_EQ(fromCallbacks.size(), fromFile.size()) << c.what;
    for (size_t i = 0; i < fromFile.size(); ++i) {
      // Comparing raw memory covers the bytes of the structure that carry no value too, so both
      // ways of opening must fill them alike.
      EXPECT_EQ(std::memcmp(&fromCallbacks[i], &fromFile[i], sizeof(qov_entry)), 0)
          << c.what << ", entry " << i;
      EXPECT_EQ(MemberBytes(handle.archive, i), MemberBytes(file.get(), i)) << c.what;
    }
    qov_problem expected[8], problems[8];
    size_t expectedCount = 0, count = 0;
    ASSERT_EQ(qov_check(file.get(), expected, 8, &expectedCount), QOV_OK);
    ASSERT_EQ(qov_check(handle.archive, problems, 8, &count), QOV_OK);
    ASSERT_EQ(count, expectedCount) << c.what;
    // The count is compared in full above, but only 8 problems fit in the arrays, so the loop is
    // bounded by both.
    for (size_t i = 0; i < count && i < 8; ++i) {
      EXPECT_EQ(problems[i].kind, expected[i].kind) << c.what;
      EXPECT_EQ(problems[i].slot, expected[i].slot) << c.what;
      EXPECT_EQ(problems[i].other, expected[i].other) << c.what;
    }
  }
}

TEST(OpenCallbacks, TheLengthGivenBoundsTheArchive) {
  // The source holds more than the length says: a member past the length is cut short, and
  // reads as if the rest were not there.
  Source source{TwoMembers};
  qov_archive* archive = nullptr;
  ASSERT_EQ(qov_open_callbacks(&archive, ReadSource, 3304, &source, QOV_READ), QOV_OK);
  qov_entry entry;
  ASSERT_EQ(qov_get_entry(archive, 1, &entry), QOV_OK);
  // README.TXT starts at 3303 and the archive ends at 3304, so one of its two bytes is held.
  EXPECT_EQ(entry.held, 1u);
  EXPECT_EQ(entry.flags & QOV_ENTRY_PAST_END, QOV_ENTRY_PAST_END);
  // The missing byte reads as zero. The explicit length 2 is needed, since a plain literal would
  // end at that zero.
  EXPECT_EQ(MemberBytes(archive, 1), std::string("d\0", 2));
  EXPECT_EQ(qov_close(archive), QOV_OK);
}

TEST(OpenCallbacks, AFailedReadFailsTheCallWithItsError) {
  {
    // With failAt 0 any read of at least one byte fails, so the open cannot get its Directory.
    Source source{TwoMembers, SIZE_MAX, 0, EIO};
    qov_archive* archive = reinterpret_cast<qov_archive*>(&source);  // must become NULL
    EXPECT_EQ(qov_open_callbacks(&archive, ReadSource, 3305, &source, QOV_READ), QOV_ESYS);
    EXPECT_EQ(archive, nullptr);
  }
  Source source{TwoMembers, SIZE_MAX, UINT64_MAX, EIO};
  CallbackHandle handle(source);
  ASSERT_EQ(handle.status, QOV_OK);
  EXPECT_EQ(qov_errno(handle.archive), 0);
  // The limit is set only after opening. It lies just past the Directory's end at 3300, so member
  // reads fail while a reload still succeeds.
  source.failAt = 3301;
  char bytes[3];
  // The odd starting value shows that a failed read sets the count to 0 instead of leaving it
  // alone.
  size_t got = 99;
  EXPECT_EQ(qov_read(handle.archive, 0, 0, bytes, 3, &got), QOV_ESYS);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(qov_errno(handle.archive), EIO);
  // ENOMEM has a status of its own, while EIO falls under the general QOV_ESYS; qov_errno gives
  // the function's own value in both cases.
  source.error = ENOMEM;
  EXPECT_EQ(qov_read(handle.archive, 1, 0, bytes, 2, &got), QOV_ENOMEM);
  EXPECT_EQ(qov_errno(handle.archive), ENOMEM);
  EXPECT_EQ(qov_reload(handle.archive), QOV_OK);  // the Directory still reads
}

TEST(OpenCallbacks, AReloadThatFailsKeepsTheDirectoryItHad) {
  // The new Directory comes in pieces, and the first of them has come when a read fails.
  Source source{TwoMembers, 7};
  CallbackHandle handle(source);
  ASSERT_EQ(handle.status, QOV_OK);
  // The replacement is also 3305 bytes long, so it fits the length given at opening and only the
  // injected failure can stop the reload.
  source.bytes = Directory({Slot("B.TXT", "E4 0C 00 00", "05 00 00 00")}) + "abcde";
  // The reload's first call succeeds and brings 7 bytes; its second fails. Were the Directory
  // overwritten as pieces arrive, the old entries would already be damaged by then.
  source.failFromCall = source.calls + 2;
  source.error = EIO;
  EXPECT_EQ(qov_reload(handle.archive), QOV_ESYS);
  const std::vector<qov_entry> entries = EntriesOf(handle.archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].name, "A.TXT");
  EXPECT_STREQ(entries[1].name, "README.TXT");
}

// Breaks the contract by reporting one byte more than asked for, and the library must treat that
// as a failed read instead of believing the count.
int ClaimsTooMuch(void*, uint64_t, void*, size_t count, size_t* got) {
  *got = count + 1;
  return 0;
}

TEST(OpenCallbacks, RefusesWrongArgumentsAndAdds) {
  Source source{TwoMembers};
  qov_archive* archive = reinterpret_cast<qov_archive*>(&source);
  EXPECT_EQ(qov_open_callbacks(nullptr, ReadSource, 3305, &source, QOV_READ), QOV_EINVAL);
  EXPECT_EQ(qov_open_callbacks(&archive, nullptr, 3305, &source, QOV_READ), QOV_EINVAL);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(qov_open_callbacks(&archive, ReadSource, 3305, &source, QOV_UPDATE), QOV_EINVAL);
  EXPECT_EQ(qov_open_callbacks(&archive, ReadSource, 3305, &source, 0x80), QOV_EINVAL);
  EXPECT_EQ(qov_open_callbacks(&archive, ReadSource, UINT64_MAX, &source, QOV_READ), QOV_EINVAL);
  // Wrong arguments are refused before the source is touched, so the function has not been called
  // once.
  EXPECT_EQ(source.calls, 0u);
  EXPECT_EQ(qov_open_callbacks(&archive, ClaimsTooMuch, 3305, nullptr, QOV_READ), QOV_ESYS);
  EXPECT_EQ(archive, nullptr);

  CallbackHandle handle(source);
  ASSERT_EQ(handle.status, QOV_OK);
  // An archive behind a read function has no way to write, so adding is refused as on a read-only
  // file.
  EXPECT_EQ(qov_add_fd(handle.archive, 0, "X", 0, nullptr), QOV_ERDONLY);
  EXPECT_EQ(qov_add_path(handle.archive, "/dev/null", "X", 0, nullptr), QOV_ERDONLY);
}

TEST(OpenCallbacks, ExtractsToADescriptor) {
  ScratchDir dir;
  Source source{TwoMembers.substr(0, 3304)};
  CallbackHandle handle(source);
  ASSERT_EQ(handle.status, QOV_OK);
  const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Extracting a member that is cut short still succeeds and writes its full length of 2, with a
  // zero for the lost byte. The descriptor stays open for the caller to close.
  EXPECT_EQ(qov_extract_fd(handle.archive, 1, fd), QOV_OK);
  EXPECT_EQ(close(fd), 0);
  EXPECT_EQ(ReadFile(dir / "OUT"), std::string("d\0", 2));
}

}  // namespace
