#pragma once
// One DirectorySlot as bytes, and the view of it that readers take.

#include <cstddef>
#include <cstdint>

#include "format/slot_layout.h"

inline namespace qov_format {

struct DirectorySlot {
  uint8_t bytes[SlotSize] = {};
};

// The 12 name bytes that every reader sees, NUL bytes included.
struct MemberName {
  uint8_t chars[MemberNameLength] = {};
};

struct SlotView {
  MemberName memberName;
  uint32_t dataOffset = 0;  // as stored: the top bit is the caller's business
  uint32_t dataSize = 0;
  bool isFree = false;
};

constexpr bool IsFreeSlot(const uint8_t* slot) {
  return slot[0] == 0 && slot[1] == 0;
}

constexpr MemberName MemberNameOf(const uint8_t* slot) {
  MemberName name;
  for (int32_t i = 0; i < MemberNameLength; ++i) name.chars[i] = slot[i];
  return name;
}

constexpr uint32_t DataOffsetOf(const uint8_t* slot) {
  return DecodeLe32(slot + DataOffsetAt);
}

constexpr uint32_t DataSizeOf(const uint8_t* slot) {
  return DecodeLe32(slot + DataSizeAt);
}

constexpr SlotView ViewSlot(const uint8_t* slot) {
  SlotView view;
  view.memberName = MemberNameOf(slot);
  view.dataOffset = DataOffsetOf(slot);
  view.dataSize = DataSizeOf(slot);
  view.isFree = IsFreeSlot(slot);
  return view;
}

// The slot of a new member: the first 14 bytes of `name` (`length` of them), zero bytes after a
// shorter one, then the two counts.
constexpr void ComposeSlot(const uint8_t* name, size_t length, int32_t dataOffset, int32_t dataSize,
                           uint8_t* slot) {
  for (size_t i = 0; i < static_cast<size_t>(SlotNameSize); ++i) slot[i] = i < length ? name[i] : 0;
  EncodeLe32(dataOffset, slot + DataOffsetAt);
  EncodeLe32(dataSize, slot + DataSizeAt);
}

}  // namespace qov_format
