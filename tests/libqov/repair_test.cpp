// The repair plan of damaged archives, one table: what happens to each slot, and the bytes of the
// archive written from the plan, written out.
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// One expected row of the plan. The test compares it field by field with the qov_repair_item at
// the same position, so rows stand in the order the library returns them.
struct Planned {
  // Index in the damaged archive. Free slots get no row, so these may jump, as from 0 to 2 in the
  // recovered-slot case.
  unsigned slot;
  // Compared as a whole value, so an extra flag fails the test as much as a missing one.
  unsigned changes;
  // Index in the repaired archive, where gaps are closed: old slot 2 after a free slot 1 becomes
  // 1. It is -1 for a slot that is left out.
  int newSlot;
  std::string name;  // in the repaired archive, UTF-8
};

struct RepairCase {
  const char* what;
  // Written to ARC.QOV before the repair and compared with that file again afterwards.
  std::string archive;
  std::vector<Planned> plan;
  std::string repaired;
  // Last and defaulted, so that a row needing no flags can leave it out.
  unsigned flags = 0;
};

// Runs the repair with a callback that gathers the output in memory, so the result can be compared
// without a second file.
std::string Written(qov_archive* archive, const std::vector<qov_repair_item>& items) {
  std::string bytes;
  // The lambda captures nothing, which lets it serve as a plain callback; the string reaches it
  // through the context pointer instead.
  const int status = qov_repair_write(
      archive, items.data(), items.size(),
      [](void* context, const void* data, size_t count) {
        // Appending by count keeps the zero bytes that fill a directory, and joins the output
        // however many pieces it comes in.
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), count);
        // Zero lets the writing go on; a callback returning 1 ends it with QOV_ECANCELED, as the
        // last test shows.
        return 0;
      },
      &bytes);
  EXPECT_EQ(status, QOV_OK);
  return bytes;
}

// Fetches the whole plan, asking a second time when the first array was too small.
std::vector<qov_repair_item> PlanOf(qov_archive* archive, unsigned flags) {
  // Room for four serves the short cases in one call; the case with nine names needs the second
  // call, so both ways are exercised.
  std::vector<qov_repair_item> items(4);
  size_t count = 0;
  EXPECT_EQ(qov_repair_plan(archive, flags, items.data(), items.size(), &count), QOV_OK);
  // A short array is no error: the call still returns QOV_OK, and count tells how many items the
  // full plan has.
  if (count > items.size()) {
    items.resize(count);
    EXPECT_EQ(qov_repair_plan(archive, flags, items.data(), items.size(), &count), QOV_OK);
  }
  // Drops the unused tail, since callers take size() as the number of items: a plan of two leaves
  // two of the four.
  items.resize(count);
  return items;
}

// Offsets are little-endian and count from the start of the file. The directory takes 150 slots of
// 22 bytes, 3300 or 0xCE4, so A.TXT begins there with "abc" and B.TXT three bytes later, at 0xCE7,
// with "de".
const std::string Sound = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                     Slot("B.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                          "abcde";

// Two rows need arithmetic. Overlap: A reads "abcd" at 0xCE4 and B "cdef" at 0xCE6; written one
// after the other, B moves to 0xCE8 and "cd" appears twice. A is flagged as moved too, though its
// offset stays. Inside the directory: B claims 6 bytes at offset 16, which are the last two bytes
// of slot 0's offset and its four size bytes, hence 00 00 01 00 00 00. In the file cut at 60
// bytes, both slots survive whole (44 bytes) but no data does, so both sizes become 0.
const RepairCase RepairCases[] = {
    {"sound: copied byte for byte", Sound, {{0, 0, 0, "A.TXT"}, {1, 0, 1, "B.TXT"}}, Sound},
    {"a member cut short keeps the bytes held",
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("CUT.BIN", "E7 0C 00 00", "64 00 00 00")}) +
         "abcxy",
     {{0, 0, 0, "A.TXT"}, {1, QOV_REPAIR_CUT_SHORT, 1, "CUT.BIN"}},
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("CUT.BIN", "E7 0C 00 00", "02 00 00 00")}) +
         "abcxy"},
    {"a used slot after a free one is recovered",
     Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"), Zeros(22),
                Slot("C", "E5 0C 00 00", "01 00 00 00")}) +
         "ac",
     {{0, 0, 0, "A"}, {2, QOV_REPAIR_HIDDEN, 1, "C"}},
     Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"), Slot("C", "E5 0C 00 00", "01 00 00 00")}) +
         "ac"},
    {"overlapping members are copied as they read",
     Directory({Slot("A", "E4 0C 00 00", "04 00 00 00"), Slot("B", "E6 0C 00 00", "04 00 00 00")}) +
         "abcdef",
     {{0, QOV_REPAIR_MOVED, 0, "A"}, {1, QOV_REPAIR_MOVED, 1, "B"}},
     Directory({Slot("A", "E4 0C 00 00", "04 00 00 00"), Slot("B", "E8 0C 00 00", "04 00 00 00")}) +
         "abcdcdef"},
    {"a member inside the directory takes the directory's bytes",
     Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"), Slot("B", "10 00 00 00", "06 00 00 00")}) +
         "a",
     {{0, 0, 0, "A"}, {1, QOV_REPAIR_MOVED, 1, "B"}},
     Directory({Slot("A", "E4 0C 00 00", "01 00 00 00"), Slot("B", "E5 0C 00 00", "06 00 00 00")}) +
         "a" + Hex("00 00 01 00 00 00")},
    {"names that an earlier member has, or that cannot be extracted, get others",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("a.txt", "E5 0C 00 00", "01 00 00 00"),
                Slot("..\\X", "E6 0C 00 00", "01 00 00 00"),
                Slot("C:\\D\\Y.TXT", "E7 0C 00 00", "01 00 00 00"),
                Slot("A\x01*B", "E8 0C 00 00", "01 00 00 00"),
                Slot(Hex("00") + "Q", "E9 0C 00 00", "01 00 00 00"),
                Slot("DIR\\", "EA 0C 00 00", "01 00 00 00"),
                Slot("LONGNAME.TXT", "EB 0C 00 00", "01 00 00 00"),
                Slot("longname.txt", "EC 0C 00 00", "01 00 00 00")}) +
         "123456789",
     {{0, 0, 0, "A.TXT"},
      {1, QOV_REPAIR_RENAMED, 1, "a~1.txt"},
      {2, QOV_REPAIR_RENAMED, 2, "X"},
      {3, QOV_REPAIR_RENAMED, 3, "D\\Y.TXT"},
      {4, QOV_REPAIR_RENAMED, 4, "A__B"},
      {5, QOV_REPAIR_RENAMED, 5, "SLOT005"},
      {6, QOV_REPAIR_RENAMED, 6, "DIR"},
      {7, 0, 7, "LONGNAME.TXT"},
      {8, QOV_REPAIR_RENAMED, 8, "longna~1.txt"}},
     Directory(
         {Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
          Slot("a~1.txt", "E5 0C 00 00", "01 00 00 00"), Slot("X", "E6 0C 00 00", "01 00 00 00"),
          Slot("D\\Y.TXT", "E7 0C 00 00", "01 00 00 00"),
          Slot("A__B", "E8 0C 00 00", "01 00 00 00"), Slot("SLOT005", "E9 0C 00 00", "01 00 00 00"),
          Slot("DIR", "EA 0C 00 00", "01 00 00 00"),
          Slot("LONGNAME.TXT", "EB 0C 00 00", "01 00 00 00"),
          Slot("longna~1.txt", "EC 0C 00 00", "01 00 00 00")}) +
         "123456789"},
    {"an interrupted add is left out",
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("B.TXT", "E7 0C 00 00", "00 00 00 00")}) +
         "abcpartial",
     {{0, 0, 0, "A.TXT"}, {1, QOV_REPAIR_INTERRUPTED, -1, "B.TXT"}},
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc"},
    {"or kept empty when asked",
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("B.TXT", "E7 0C 00 00", "00 00 00 00")}) +
         "abcpartial",
     {{0, 0, 0, "A.TXT"}, {1, QOV_REPAIR_INTERRUPTED, 1, "B.TXT"}},
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("B.TXT", "E7 0C 00 00", "00 00 00 00")}) +
         "abc",
     QOV_REPAIR_KEEP_EMPTY},
    {"a count of 2 GiB or more cannot be read",
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                Slot("HUGE", "E5 0C 00 00", "00 00 00 80")}) +
         "a",
     {{0, 0, 0, "A.TXT"}, {1, QOV_REPAIR_UNREADABLE, -1, "HUGE"}},
     Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a"},
    {"claims near 2 GiB shrink to the bytes held",
     Directory({Slot("BIG", "E4 0C 00 00", "F0 FF FF 7F")}) + "big",
     {{0, QOV_REPAIR_CUT_SHORT, 0, "BIG"}},
     Directory({Slot("BIG", "E4 0C 00 00", "03 00 00 00")}) + "big"},
    {"a file cut inside the directory",
     Directory(
         {Slot("A.TXT", "E4 0C 00 00", "02 00 00 00"), Slot("B.TXT", "E6 0C 00 00", "01 00 00 00")})
         .substr(0, 60),
     {{0, QOV_REPAIR_CUT_SHORT, 0, "A.TXT"}, {1, QOV_REPAIR_CUT_SHORT, 1, "B.TXT"}},
     Directory({Slot("A.TXT", "E4 0C 00 00", "00 00 00 00"),
                Slot("B.TXT", "E4 0C 00 00", "00 00 00 00")})},
};

class RepairPlan : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairPlan, SaysWhatHappensToEachSlotAndWritesTheArchive) {
  const RepairCase& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", c.archive);
  Handle archive(dir / "ARC.QOV", QOV_READ);
  ASSERT_EQ(archive.status, QOV_OK);
  const std::vector<qov_repair_item> items = PlanOf(archive.get(), c.flags);
  // Must stop here on a mismatch, because the loop indexes both vectors with the same i.
  ASSERT_EQ(items.size(), c.plan.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(items[i].slot, c.plan[i].slot);
    EXPECT_EQ(items[i].changes, c.plan[i].changes);
    EXPECT_EQ(items[i].new_slot, c.plan[i].newSlot);
    EXPECT_EQ(std::string(items[i].name), c.plan[i].name);
  }
  // The items go back unaltered, as the library made them. Hex keeps a mismatch readable despite
  // the zero bytes.
  EXPECT_EQ(ToHex(Written(archive.get(), items)), ToHex(c.repaired));
  // Repair writes only through the callback; the damaged file must stay as it was.
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"), c.archive);
}

// Cases are named by index, since the descriptions hold spaces and punctuation that test names may
// not. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Damage, RepairPlan, ::testing::ValuesIn(RepairCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(RepairPlan, TellsTheOtherSlotOfADuplicateAndWhyANameChanged) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                        Slot("a.txt", "E5 0C 00 00", "01 00 00 00"),
                                        Slot("..\\A.TXT", "E6 0C 00 00", "01 00 00 00")}) +
                                 "abc");
  Handle archive(dir / "ARC.QOV", QOV_READ);
  const std::vector<qov_repair_item> items = PlanOf(archive.get(), 0);
  ASSERT_EQ(items.size(), 3u);
  // Names are compared without regard to case, so a.txt collides with A.TXT.
  EXPECT_EQ(items[1].name_flags, QOV_ENTRY_DUPLICATE);
  EXPECT_EQ(items[1].other, 0);
  // Made safe, the name is A.TXT, which slot 0 has.
  EXPECT_EQ(items[2].name_flags, QOV_ENTRY_UNSAFE_NAME | QOV_ENTRY_DUPLICATE);
  // The slot named is the first holder, 0, and not slot 1, whose stored name differs only in case.
  EXPECT_EQ(items[2].other, 0);
  // The suffix is the next free number, not the slot's: a~1.txt is already taken by slot 1, again
  // whatever the case.
  EXPECT_STREQ(items[2].name, "A~2.TXT");
}

TEST(RepairPlan, RefusesWhatIsNoPlanOfTheHandle) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Sound);
  Handle archive(dir / "ARC.QOV", QOV_READ);
  std::vector<qov_repair_item> items = PlanOf(archive.get(), 0);
  size_t count = 0;
  EXPECT_EQ(qov_repair_plan(archive.get(), 0x80, items.data(), items.size(), &count), QOV_EINVAL);
  EXPECT_EQ(qov_repair_plan(nullptr, 0, items.data(), items.size(), &count), QOV_EINVAL);
  // One field is spoiled at a time and put back before the next, so each refusal has a single
  // cause.
  items[1].data_offset += 1;
  // Never stops the writing itself, so the error can only come from the check of the items.
  const auto ignore = [](void*, const void*, size_t) { return 0; };
  EXPECT_EQ(qov_repair_write(archive.get(), items.data(), items.size(), ignore, nullptr),
            QOV_EINVAL);
  items[1].data_offset -= 1;
  items[1].data_size = 9;  // more than the member has
  EXPECT_EQ(qov_repair_write(archive.get(), items.data(), items.size(), ignore, nullptr),
            QOV_EINVAL);
  // The plan is valid again, which leaves the callback's return value as the only reason for the
  // next call to fail.
  items[1].data_size = 2;
  const auto stop = [](void*, const void*, size_t) { return 1; };
  EXPECT_EQ(qov_repair_write(archive.get(), items.data(), items.size(), stop, nullptr),
            QOV_ECANCELED);
}

}  // namespace
