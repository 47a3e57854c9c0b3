#include "format/placement.h"

#include "format/slot_view.h"

inline namespace qov_format {

namespace {

void NoteClaim(Placement& placement, uint32_t dataOffset, uint32_t dataSize) {
  // An empty member claims no byte, wherever its DataOffset points.
  if (dataSize == 0) return;
  placement.claims[placement.claimCount++] = {dataOffset, dataSize};
}

PlaceStep Decide(Placement& placement) {
  const int64_t slotStart = static_cast<int64_t>(placement.slot) * SlotSize;
  int64_t furthest = placement.search.archiveLength;
  for (int32_t i = 0; i < placement.claimCount; ++i) {
    const Claim& claim = placement.claims[i];
    const int64_t end = static_cast<int64_t>(claim.dataOffset) + claim.dataSize;
    if (claim.dataOffset < slotStart + SlotSize && slotStart < end) return PlaceStep::Full;
    if (end > furthest) furthest = end;
  }
  placement.dataOffset = furthest;
  return PlaceStep::Placed;
}

// From the FreeSlot on: the slots that a walk reaches once it is used. A used slot 0 bounds them
// by its DataOffset; a free one gets the new member's, which lies past every slot the file holds.
PlaceStep StartSurvey(Placement& placement) {
  const DirectoryWalk& search = placement.search;
  placement.slot = search.slot;
  placement.surveying = true;
  placement.next = search.slot + 1;
  placement.reach = SlotCount;
  if (search.slot > 0) {
    const int64_t bySlot0 = (static_cast<int64_t>(search.directoryEnd) + SlotSize - 1) / SlotSize;
    if (bySlot0 < placement.reach) placement.reach = static_cast<int32_t>(bySlot0);
  }
  return placement.next < placement.reach ? PlaceStep::ReadNext : Decide(placement);
}

}  // namespace

Placement BeginPlacement(int64_t archiveLength) {
  Placement placement;
  placement.search = BeginWalk(WalkRule::FreeSlotSearch, archiveLength);
  return placement;
}

PlaceStep FeedPlacement(Placement& placement, const uint8_t* slot, int32_t count) {
  if (placement.surveying) {
    // A slot the file does not hold whole is no member to any walk, and nor is any after it.
    if (count < SlotSize) return Decide(placement);
    if (!IsFreeSlot(slot)) NoteClaim(placement, DataOffsetOf(slot), DataSizeOf(slot));
    ++placement.next;
    return placement.next < placement.reach ? PlaceStep::ReadNext : Decide(placement);
  }
  DirectoryWalk& search = placement.search;
  WalkStep step = FeedSlot(search, slot, count);
  if (step == WalkStep::Free) return StartSurvey(placement);
  if (step == WalkStep::Member) {
    NoteClaim(placement, search.fedDataOffset, search.fedDataSize);
    step = PassSlot(search);
  }
  placement.next = search.slot;
  if (step == WalkStep::Member) return PlaceStep::ReadNext;
  return step == WalkStep::Overflow ? PlaceStep::Overflow : PlaceStep::Full;
}

}  // namespace qov_format
