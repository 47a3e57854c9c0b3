#pragma once
// Where an add puts a new member: which FreeSlot gets its slot, and where its bytes go. The
// caller reads the slots as it likes and feeds them one by one, in order from slot 0, as for a
// walk; they may lie past the 3300 bytes of the Directory.
//
// The slot is the first FreeSlot that FreeSlotSearch finds, which stops at slot 150. Once it is
// used, the slots after it become visible to every walk, and a walk that lists or restores goes
// on until DirectoryEnd, past slot 150 when that lies beyond 3300. So the claims that count are
// those of every used slot with bytes that a walk could then reach: each slot the file holds
// whole below DirectoryEnd, whatever its index, the ones past the FreeSlot included. Where the
// FreeSlot is slot 0, the new member's DataOffset becomes DirectoryEnd and lies past every slot
// the file holds, so all of them count. The new bytes go behind the furthest of those claims,
// or at the archive's end when that lies further. A FreeSlot whose 22 bytes lie inside a
// claimed range is not used: the add ends as with a full Directory, since its slot would change
// a member's bytes.
//
// A loop over it:
//   Placement placement = BeginPlacement(archiveLength);
//   for (;;) {
//     read up to 22 bytes at PlacementPositionOf(placement) into `slot`, `count` of them
//     step = FeedPlacement(placement, slot, count)
//     ReadNext: go on; Placed: placement.slot and placement.dataOffset tell;
//     Full: no slot to use; Overflow: slot 0's DataOffset has its top bit set
//   }
//
// A run of adds that holds the archive for itself may place its next member by walking on from
// the slot just used (ResumePlacement) instead of from slot 0: no slot before it changed, so
// that walk is the same, and the slots surveyed past it that claimed nothing still claim
// nothing and are passed over.

#include <cstdint>

#include "format/directory_walk.h"
#include "format/slot_layout.h"

inline namespace qov_format {

enum class PlaceStep : uint8_t { ReadNext, Placed, Full, Overflow };

// The bytes a used slot claims: its DataSize from its DataOffset.
struct Claim {
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
};

struct Placement {
  DirectoryWalk search;    // FreeSlotSearch, until it finds the FreeSlot
  bool surveying = false;  // past the FreeSlot, taking the claims of the slots after it
  int32_t next = 0;        // the slot that the next FeedPlacement is given
  int32_t reach = 0;       // surveying: the first slot that no walk reaches
  int32_t slot = -1;       // the FreeSlot, once found; Placed: the one that gets the new slot
  int64_t dataOffset = 0;  // Placed: where the new bytes go; may pass CountLimit
  int32_t claimCount = 0;  // the claims of the members before the FreeSlot
  Claim claims[SlotCount] = {};
  // Of those claims that claim a byte: the lowest DataOffset and the furthest end.
  int64_t claimsStart = INT64_MAX;
  int64_t claimsEnd = 0;
  // Surveying: the slots from the FreeSlot's next one up to this one were held whole and
  // claimed nothing.
  int32_t claimlessTo = 0;
};

Placement BeginPlacement(int64_t archiveLength);

constexpr int64_t PlacementPositionOf(const Placement& placement) {
  return static_cast<int64_t>(placement.next) * SlotSize;
}

// The slot at PlacementPositionOf(placement), of which the read delivered `count` bytes (0 to
// 22); bytes past `count` are not looked at.
PlaceStep FeedPlacement(Placement& placement, const uint8_t* slot, int32_t count);

// Turns a Placed placement, whose FreeSlot an add has just used, the archive now `archiveLength`
// bytes long, into the one to feed that slot and the ones after it to for the next add, when no
// other slot changed and no byte the file held before.
void ResumePlacement(Placement& placement, int64_t archiveLength);

}  // namespace qov_format
