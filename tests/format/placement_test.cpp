// Where an add puts a new member, over archives laid out byte by byte and read one slot at a
// time, short at the end of the file.
#include "format/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/archive_bytes.h"

namespace {

// Slot and offset keep -1 unless the member is placed, so an expected {PlaceStep::Full} also
// demands that neither is set.
struct Outcome {
  PlaceStep step = PlaceStep::ReadNext;
  int32_t slot = -1;
  int64_t dataOffset = -1;
};

// Feeds the placement the slot it asks for until it gives an answer. The reading goes on behind
// the first free slot, since later claims still decide the offset.
Outcome Place(const std::string& archive) {
  Placement placement = BeginPlacement(static_cast<int64_t>(archive.size()));
  for (;;) {
    // Fresh in each round, so bytes missing from a short read are zeros, not those of the slot
    // before.
    uint8_t buffer[SlotSize] = {};
    const int64_t position = PlacementPositionOf(placement);
    const int64_t left = static_cast<int64_t>(archive.size()) - position;
    const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(left, 0, SlotSize));
    if (count > 0) std::memcpy(buffer, archive.data() + position, count);
    const PlaceStep step = FeedPlacement(placement, buffer, count);
    if (step == PlaceStep::ReadNext) continue;
    if (step != PlaceStep::Placed) return {step};
    return {step, placement.slot, placement.dataOffset};
  }
}

// A slot that claims no bytes; by default its DataOffset is 3300, the end of a full Directory.
std::string Empty(const std::string& name, const std::string& dataOffset = "E4 0C 00 00") {
  return Slot(name, dataOffset, "00 00 00 00");
}

struct PlaceCase {
  const char* what;
  std::string archive;
  Outcome expected;
};

// The new data goes at the larger of the archive's size and the furthest end claimed by a slot
// that counts. In the damaged case B claims 3310 + 1000, so the offset is 4310 though the file
// ends at 3320. A slot of size 0 claims nothing, and sizes are unsigned, so FF FF FF FF adds
// 4294967295.
TEST(Placement, FirstFreeSlotAndBehindEveryClaimAWalkCouldReach) {
  std::string emptyMembers;
  for (int i = 0; i < 149; ++i) emptyMembers += Empty("M" + std::to_string(i));
  emptyMembers = Directory({emptyMembers});                       // 3300 bytes, slot 149 free
  const std::string a = Slot("A", "E4 0C 00 00", "01 00 00 00");  // 3300..3300
  // Used as slot 150, which lies at 3300, behind a full Directory. It counts when DirectoryEnd is
  // above 3300, and also when slot 0 is free, because the new member's own offset then becomes
  // DirectoryEnd. Otherwise the data goes at the file's end, 3323, instead of 3327.
  const std::string z = Slot("Z", "FB 0C 00 00", "04 00 00 00");  // 3323..3326, past the end
  const PlaceStep Placed = PlaceStep::Placed;
  // The overlap cases turn on ranges whose end is not included. Slot 2 covers 44 up to 66: a
  // member of 30 bytes from 14 ends at 44 and leaves it alone, as does one from 66, but one from
  // 44 covers it. Slot 1 covers 22 up to 44, so a member of 2 bytes from 43 reaches into it. No
  // later free slot is tried then; the answer is Full.
  const PlaceCase cases[] = {
      {"two members",
       Directory(
           {Slot("A", "E4 0C 00 00", "03 00 00 00"), Slot("B", "E7 0C 00 00", "02 00 00 00")}) +
           "abcde",
       {Placed, 2, 3305}},
      {"slot 0 free", Directory({}), {Placed, 0, 3300}},
      {"slot 0 free, top-bit DataOffset: never decoded",
       Empty("", "00 00 00 80") + Zeros(50),
       {Placed, 0, 72}},
      {"slot 0 used, top-bit DataOffset",
       Empty("A", "00 00 00 80") + Zeros(50),
       {PlaceStep::Overflow}},
      {"149 empty members in 3300 bytes: slot 149 reaches the end",
       emptyMembers,
       {PlaceStep::Full}},
      {"the same with one byte more", emptyMembers + "x", {Placed, 149, 3301}},
      {"DirectoryEnd 45: slot 2 is within",
       Empty("A", "2D 00 00 00") + Empty("B") + Zeros(100),
       {Placed, 2, 144}},
      {"a damaged slot claims past the end",
       Directory(
           {Slot("A", "E4 0C 00 00", "0A 00 00 00"), Slot("B", "EE 0C 00 00", "E8 03 00 00")}) +
           Zeros(20),
       {Placed, 2, 4310}},
      {"an empty member's DataOffset past the end claims nothing",
       Directory({Slot("A", "E4 0C 00 00", "0A 00 00 00"), Empty("B", "00 50 00 00")}) + Zeros(10),
       {Placed, 2, 3310}},
      {"a DataSize with its top bit set claims past the limit",
       Directory({Empty("A"), Slot("B", "E4 0C 00 00", "FF FF FF FF")}),
       {Placed, 2, 3300 + INT64_C(0xFFFFFFFF)}},
      // Once slot 1 is used, every walk sees slot 2 and its claim.
      {"a used slot after the FreeSlot claims the furthest",
       Directory({a, Zeros(22), Slot("B", "E5 0C 00 00", "03 00 00 00")}) + "a",
       {Placed, 1, 3304}},
      {"slot 0 free: all 150 slots count",
       Directory({Zeros(22 * 149) + Slot("Z", "88 13 00 00", "0A 00 00 00")}),
       {Placed, 0, 5010}},
      // A DirectoryEnd past 3300 shows the slots after the 150 to every walk once slot 149
      // is used.
      {"DirectoryEnd 3322: slot 150 claims past the end",
       ThroughSlot150(Slot("A", "FA 0C 00 00", "01 00 00 00"), Zeros(22), z),
       {Placed, 149, 3327}},
      {"DirectoryEnd 65536, the file ends in slot 151: slot 150 claims past the end",
       ThroughSlot150(Empty("A", "00 00 01 00"), Zeros(22), z),
       {Placed, 149, 3327}},
      {"DirectoryEnd 3300: slot 150 counts for nothing",
       ThroughSlot150(Empty("A"), Zeros(22), z),
       {Placed, 149, 3323}},
      {"slot 0 free: slot 150 counts too",
       ThroughSlot150(Zeros(22), Empty("B"), z),
       {Placed, 0, 3327}},
      {"the member of slot 150 reaches into the FreeSlot",
       ThroughSlot150(Empty("A", "00 00 01 00"), Zeros(22),
                      Slot("Z", "DA 0C 00 00", "14 00 00 00")),
       {PlaceStep::Full}},
      {"a slot at or past DirectoryEnd 45 counts for nothing",
       Empty("A", "2D 00 00 00") + Zeros(22) + Slot("B", "00 01 00 00", "10 00 00 00") +
           Slot("C", "00 50 00 00", "10 00 00 00") + Zeros(112),
       {Placed, 1, 272}},
      {"a slot the file does not hold whole counts for nothing",
       Empty("A") + Zeros(22) + Slot("B", "00 50 00 00", "10 00 00 00").substr(0, 10),
       {Placed, 1, 54}},
      // The new slot would land on a member's bytes.
      {"DirectoryEnd 30: slot 1 lies inside slot 0's member",
       Slot("A", "1E 00 00 00", "14 00 00 00") + Zeros(8) + Pattern(20, 1),
       {PlaceStep::Full}},
      {"the member of slot 1 stands where slot 2 is",
       Directory({a, Slot("B", "2C 00 00 00", "16 00 00 00")}) + "a",
       {PlaceStep::Full}},
      {"the member of a later slot reaches into the FreeSlot",
       Directory({a, Zeros(22), Slot("C", "2B 00 00 00", "02 00 00 00")}) + "a",
       {PlaceStep::Full}},
      {"a claim that ends where the FreeSlot begins leaves it alone",
       Directory({a, Slot("B", "0E 00 00 00", "1E 00 00 00")}) + "a",
       {Placed, 2, 3301}},
      {"a claim that begins where the FreeSlot ends leaves it alone",
       Directory({a, Slot("B", "42 00 00 00", "0A 00 00 00")}) + "a",
       {Placed, 2, 3301}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Place(c.archive);
    EXPECT_EQ(outcome.step, c.expected.step);
    EXPECT_EQ(outcome.slot, c.expected.slot);
    EXPECT_EQ(outcome.dataOffset, c.expected.dataOffset);
  }
}

}  // namespace
