#include "plain_walk.h"

#include <algorithm>

namespace plain {

int64_t Count(const uint8_t* at) {
  return int64_t{at[0]} | int64_t{at[1]} << 8 | int64_t{at[2]} << 16 | int64_t{at[3]} << 24;
}

int64_t OffsetOf(const uint8_t* slot) {
  return Count(slot + 14);
}

int64_t SizeOf(const uint8_t* slot) {
  return Count(slot + 18);
}

bool IsFree(const uint8_t* slot) {
  return slot[0] == 0 && slot[1] == 0;
}

bool HugeCounts(const uint8_t* slot) {
  return OffsetOf(slot) >= TopBit || SizeOf(slot) >= TopBit;
}

Bytes SlotOf(const char* name, int64_t dataOffset, int64_t dataSize) {
  Bytes slot(SlotBytes, 0);
  for (size_t i = 0; i < 14 && name[i] != '\0'; ++i) slot[i] = static_cast<uint8_t>(name[i]);
  for (int i = 0; i < 4; ++i) {
    slot[14 + i] = static_cast<uint8_t>(dataOffset >> (8 * i));
    slot[18 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
  }
  return slot;
}

Listing ListAll(const Bytes& archive) {
  Listing listing;
  const int64_t length = static_cast<int64_t>(archive.size());
  // DirectoryEnd comes from slot 0 as read, the bytes the file lacks being zero.
  uint8_t first[SlotBytes] = {};
  std::copy_n(archive.begin(), std::min<int64_t>(length, SlotBytes), first);
  const int64_t directoryEnd = OffsetOf(first);
  if (directoryEnd >= TopBit) {
    listing.overflow = true;
    return listing;
  }
  for (int64_t at = 0; at + SlotBytes <= length; at += SlotBytes) {
    if (IsFree(archive.data() + at)) break;
    listing.slots.push_back(at);
    if (at + SlotBytes >= directoryEnd) break;
  }
  return listing;
}

Search FindFirst(const Bytes& archive, const Bytes& prefix) {
  Search search;
  const int64_t length = static_cast<int64_t>(archive.size());
  int64_t directoryEnd = 0;
  for (int64_t at = 0; at + SlotBytes <= length; at += SlotBytes) {
    const uint8_t* slot = archive.data() + at;
    if (IsFree(slot)) break;
    if (static_cast<int64_t>(prefix.size()) <= NameBytes &&
        std::equal(prefix.begin(), prefix.end(), slot)) {
      search.found = at;
      return search;
    }
    // Slot 0's name is compared before its DataOffset is taken as DirectoryEnd.
    if (at == 0) directoryEnd = OffsetOf(slot);
    if (directoryEnd >= TopBit) {
      search.overflow = true;
      return search;
    }
    if (at + SlotBytes >= directoryEnd) break;
  }
  return search;
}

AddPlace PlaceAdd(const Bytes& archive) {
  AddPlace place;
  const int64_t length = static_cast<int64_t>(archive.size());
  int64_t directoryEnd = 0;
  int64_t at = 0;
  for (;; at += SlotBytes) {
    if (at >= Slots * SlotBytes) return place;
    // A slot that the file does not hold whole, or whose last byte is the file's last, is
    // never used: the archive is full.
    if (at + SlotBytes >= length) return place;
    const uint8_t* slot = archive.data() + at;
    if (IsFree(slot)) break;
    if (at == 0) directoryEnd = OffsetOf(slot);
    if (directoryEnd >= TopBit) {
      place.overflow = true;
      return place;
    }
    if (at + SlotBytes >= directoryEnd) return place;
  }
  // With the FreeSlot used, a walk sees every slot before DirectoryEnd, past slot 150 too, and a
  // free slot 0 takes DirectoryEnd from the new member, past every slot the file holds. Each of
  // those that the file holds whole, used and not empty, claims its bytes.
  const int64_t end = at == 0 ? length : directoryEnd;
  int64_t furthestClaim = 0;
  for (int64_t other = 0; other < end && other + SlotBytes <= length; other += SlotBytes) {
    const uint8_t* slot = archive.data() + other;
    if (other == at || IsFree(slot) || SizeOf(slot) == 0) continue;
    const int64_t start = OffsetOf(slot);
    const int64_t stop = start + SizeOf(slot);
    // The new slot would change this member's bytes.
    if (start < at + SlotBytes && at < stop) {
      place.passed.clear();
      return place;
    }
    furthestClaim = std::max(furthestClaim, stop);
    place.passed.push_back(other);
  }
  place.freeSlot = at;
  place.dataOffset = std::max(length, furthestClaim);
  return place;
}

}  // namespace plain
