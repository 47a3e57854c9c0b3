#pragma once
// What a read of the archive gets: of a slot, and of a member's bytes. A reader takes what the
// archive holds; the bytes of a member's range that the archive does not hold read as zero bytes,
// so that a member always gives its DataSize.

#include <cstdint>

#include "format/slot_layout.h"

inline namespace qov_format {

// The furthest byte of an archive that a read can get: the end of a member whose DataOffset and
// DataSize are each the largest count a reader takes. Bytes past it are never read.
inline constexpr int64_t ReachLimit = CountLimit + CountLimit;

// How many of the 22 bytes of the slot at `position` a read from `first` that delivered
// `delivered` bytes holds (0 to 22).
constexpr int32_t SlotBytesHeld(int64_t first, int64_t delivered, int64_t position) {
  const int64_t left = first + delivered - position;
  return static_cast<int32_t>(left < 0 ? 0 : left < SlotSize ? left : SlotSize);
}

// The bytes that a read of up to `length` at `offset` of a member of `dataSize` bytes gets: none
// from its end on.
constexpr uint64_t MemberBytesFor(uint32_t dataSize, uint64_t offset, uint64_t length) {
  if (offset >= dataSize) return 0;
  return dataSize - offset < length ? dataSize - offset : length;
}

// The bytes of a member at `dataOffset` that an archive of `archiveLength` bytes holds.
constexpr uint64_t MemberBytesHeld(uint32_t dataOffset, uint32_t dataSize, int64_t archiveLength) {
  const uint64_t length = archiveLength < 0 ? 0 : static_cast<uint64_t>(archiveLength);
  if (dataOffset >= length) return 0;
  return length - dataOffset < dataSize ? length - dataOffset : dataSize;
}

}  // namespace qov_format
