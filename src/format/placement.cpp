#include "format/placement.h"

#include <algorithm>

#include "format/slot_view.h"

inline namespace qov_format {

namespace {

// Whether a claim leaves the FreeSlot's 22 bytes alone; the furthest claim sets where the new
// bytes go.
bool TakeClaim(Placement& placement, uint32_t dataOffset, uint32_t dataSize) {
  // An empty member claims no byte, wherever its DataOffset points.
  if (dataSize == 0) return true;
  const int64_t slotStart = static_cast<int64_t>(placement.slot) * SlotSize;
  const int64_t end = static_cast<int64_t>(dataOffset) + dataSize;
  if (dataOffset < slotStart + SlotSize && slotStart < end) return false;
  placement.dataOffset = std::max(placement.dataOffset, end);
  return true;
}

// From the FreeSlot on: the slots that a walk reaches once it is used, whatever their index. A
// used slot 0 bounds them by its DataOffset; a free one gets the new member's, which lies past
// every slot the file holds, so that all of those count. Past 2^31 bytes no add is made, so
// no slot there is looked at.
PlaceStep StartSurvey(Placement& placement) {
  const DirectoryWalk& search = placement.search;
  placement.slot = search.slot;
  placement.surveying = true;
  placement.next = search.slot + 1;
  placement.dataOffset = search.archiveLength;
  // Where no claim before the FreeSlot begins before the slot's end, none lies on it, and only
  // the furthest of them counts.
  if (placement.claimsStart >= static_cast<int64_t>(search.slot + 1) * SlotSize) {
    placement.dataOffset = std::max(placement.dataOffset, placement.claimsEnd);
  } else {
    for (int32_t i = 0; i < placement.claimCount; ++i) {
      if (!TakeClaim(placement, placement.claims[i].dataOffset, placement.claims[i].dataSize)) {
        return PlaceStep::Full;
      }
    }
  }
  placement.reach =
      static_cast<int32_t>(std::min<int64_t>(search.archiveLength, CountLimit) / SlotSize);
  if (search.slot > 0) {
    const int64_t bySlot0 = (static_cast<int64_t>(search.directoryEnd) + SlotSize - 1) / SlotSize;
    if (bySlot0 < placement.reach) placement.reach = static_cast<int32_t>(bySlot0);
  }
  // What the survey of a run's last add found claiming nothing past its FreeSlot, which lies
  // before this one, is as it was, and within what the survey reaches now, which is no less.
  placement.next = std::max(placement.next, placement.claimlessTo);
  placement.claimlessTo = placement.next;
  return placement.next < placement.reach ? PlaceStep::ReadNext : PlaceStep::Placed;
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
    if (count < SlotSize) return PlaceStep::Placed;
    const bool claims = !IsFreeSlot(slot) && DataSizeOf(slot) != 0;
    if (claims && !TakeClaim(placement, DataOffsetOf(slot), DataSizeOf(slot))) {
      return PlaceStep::Full;
    }
    if (!claims && placement.claimlessTo == placement.next) ++placement.claimlessTo;
    ++placement.next;
    return placement.next < placement.reach ? PlaceStep::ReadNext : PlaceStep::Placed;
  }
  DirectoryWalk& search = placement.search;
  WalkStep step = FeedSlot(search, slot, count);
  if (step == WalkStep::Free) return StartSurvey(placement);
  if (step == WalkStep::Member) {
    // The FreeSlot is not known yet: the claim is weighed once it is.
    placement.claims[placement.claimCount++] = {search.fedDataOffset, search.fedDataSize};
    if (search.fedDataSize != 0) {
      placement.claimsStart = std::min<int64_t>(placement.claimsStart, search.fedDataOffset);
      placement.claimsEnd = std::max(
          placement.claimsEnd, static_cast<int64_t>(search.fedDataOffset) + search.fedDataSize);
    }
    step = PassSlot(search);
  }
  placement.next = search.slot;
  if (step == WalkStep::Member) return PlaceStep::ReadNext;
  return step == WalkStep::Overflow ? PlaceStep::Overflow : PlaceStep::Full;
}

void ResumePlacement(Placement& placement, int64_t archiveLength) {
  // The search as it stood at the FreeSlot, with the claims before it; the survey's findings
  // kept in claimlessTo.
  placement.search.archiveLength = archiveLength;
  placement.surveying = false;
  placement.next = placement.search.slot;
  placement.reach = 0;
  placement.slot = -1;
  placement.dataOffset = 0;
}

}  // namespace qov_format
