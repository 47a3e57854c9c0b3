/*
 * Steps through the Directory without reading anything itself. FeedSlot judges the slot the caller
 * read and keeps its counts; PassSlot uses them to learn DirectoryEnd, then advances. So PassSlot
 * may follow only a FeedSlot that gave Member.
 */
#include "format/directory_walk.h"

#include "format/slot_view.h"

inline namespace qov_format {

DirectoryWalk BeginWalk(WalkRule rule, int64_t archiveLength) {
  DirectoryWalk walk;
  walk.rule = rule;
  walk.archiveLength = archiveLength;
  return walk;
}

bool TakeDirectoryEnd(DirectoryWalk& walk, const uint8_t* slot0) {
  walk.directoryEnd = DataOffsetOf(slot0);
  walk.directoryEndKnown = true;
  return !HasTopBit(walk.directoryEnd);
}

WalkStep FeedSlot(DirectoryWalk& walk, const uint8_t* slot, int32_t count) {
  if (walk.rule == WalkRule::FreeSlotSearch) {
    // Tested before the slot is looked at: a slot whose last byte is the file's last byte is
    // never used, free or not.
    if (SlotPositionOf(walk) + count >= walk.archiveLength) return WalkStep::End;
    if (IsFreeSlot(slot)) return WalkStep::Free;
  } else {
    if (count < SlotSize) return WalkStep::End;
    if (IsFreeSlot(slot)) return WalkStep::End;
  }
  walk.fedDataOffset = DataOffsetOf(slot);
  walk.fedDataSize = DataSizeOf(slot);
  return WalkStep::Member;
}

WalkStep PassSlot(DirectoryWalk& walk) {
  // True only at slot 0, and not at all after TakeDirectoryEnd.
  if (!walk.directoryEndKnown) {
    walk.directoryEnd = walk.fedDataOffset;
    walk.directoryEndKnown = true;
    if (HasTopBit(walk.directoryEnd)) return WalkStep::Overflow;
  }
  ++walk.slot;
  // With DirectoryEnd 50 the slots at 0, 22 and 44 are fed, and position 66 ends the walk.
  if (SlotPositionOf(walk) >= walk.directoryEnd) return WalkStep::End;
  // The other rules are bounded by DirectoryEnd alone.
  if (walk.rule == WalkRule::FreeSlotSearch && walk.slot >= SlotCount) return WalkStep::End;
  return WalkStep::Member;
}

}  // namespace qov_format
