#pragma once
// How every reader and the add walk the Directory: one set of rules, three variants. The caller
// reads the slots (one read each, a seek between them, or the whole Directory at once) and
// feeds each one to the walk, which says what to do next.
//
//   ListAll (list, extract all): DirectoryEnd comes from a first read of slot 0, the bytes the
//     file lacks taken as zero (TakeDirectoryEnd). Then from slot 0: an incomplete slot or a
//     FreeSlot ends the walk, any other slot is a member, and the walk ends after the slot whose
//     end is at or past DirectoryEnd.
//   FindOne (extract one name): the same, but DirectoryEnd is decoded from slot 0 only once the
//     caller has compared its name, when it passes the slot.
//   FreeSlotSearch (add): a slot read that reaches the archive's end ends the search as full,
//     even a whole FreeSlot; else the first FreeSlot is the one sought. DirectoryEnd comes from
//     slot 0 as in FindOne, and the search never goes beyond the 150 slots of a Directory.
//     Where the new member goes is format/placement.h's decision, which runs this search.
//
// A loop over it:
//   DirectoryWalk walk = BeginWalk(rule, archiveLength);
//   [ListAll: read slot 0; if (!TakeDirectoryEnd(walk, slot0)) -> DirectoryEnd has its top bit]
//   for (;;) {
//     read up to 22 bytes at SlotPositionOf(walk) into `slot`, `count` of them
//     step = FeedSlot(walk, slot, count)
//     Member: list, restore or compare the member; then step = PassSlot(walk)
//     Free: the search found SlotPositionOf(walk)
//     End: done; Overflow: DirectoryEnd has its top bit
//   }

#include <cstdint>

#include "format/slot_layout.h"

inline namespace qov_format {

enum class WalkRule : uint8_t { ListAll, FindOne, FreeSlotSearch };

enum class WalkStep : uint8_t {
  Member,    // FeedSlot: the slot is a member; PassSlot: go on with the next slot
  Free,      // FreeSlotSearch: the slot fed is the FreeSlot sought
  End,       // no more members, or (FreeSlotSearch) no room: the archive is full
  Overflow,  // DirectoryEnd has its top bit set
};

struct DirectoryWalk {
  WalkRule rule = WalkRule::ListAll;
  int32_t slot = 0;           // the slot that the next FeedSlot examines
  uint32_t directoryEnd = 0;  // valid once directoryEndKnown
  bool directoryEndKnown = false;
  int64_t archiveLength = 0;   // FreeSlotSearch: the archive's length as measured
  uint32_t fedDataOffset = 0;  // the counts of the slot last fed, for PassSlot and placement
  uint32_t fedDataSize = 0;
};

// `archiveLength` matters to FreeSlotSearch only.
DirectoryWalk BeginWalk(WalkRule rule, int64_t archiveLength = 0);

// ListAll: DirectoryEnd from the 22 bytes of the first read of slot 0, those the file does not
// hold being zero. False when it has its top bit set.
bool TakeDirectoryEnd(DirectoryWalk& walk, const uint8_t* slot0);

// Where the slot to read next begins: 22 times its index.
constexpr int64_t SlotPositionOf(const DirectoryWalk& walk) {
  return static_cast<int64_t>(walk.slot) * SlotSize;
}

// The slot at SlotPositionOf(walk), of which the read delivered `count` bytes (0 to 22); bytes
// past `count` are not looked at.
WalkStep FeedSlot(DirectoryWalk& walk, const uint8_t* slot, int32_t count);

// Moves past the member just fed: Member to go on with the next slot, End or Overflow.
WalkStep PassSlot(DirectoryWalk& walk);

}  // namespace qov_format
