#pragma once
// The QOV archive: no header, signature or checksum. A Directory of 150 slots of 22 bytes, then
// the members' bytes back to back in the order they were added.
//
//   slot k, at offset 22*k:
//     bytes  0-13  SlotName    the name, one CP866 byte per character, zero-padded; cut at 14
//     bytes 14-17  DataOffset  little-endian, top bit clear: where the member's bytes begin
//     bytes 18-21  DataSize    little-endian, top bit clear: how many there are
//
// Readers see only the first 12 name bytes (the MemberName). A slot whose bytes 0 and 1 are both
// zero is a FreeSlot. DirectoryEnd, the bound of every walk, is the DataOffset of slot 0.

#include <cstdint>

#include "platform/run_end.h"
#include "platform/text.h"

inline constexpr int32_t SlotSize = 22;
inline constexpr int32_t SlotNameSize = 14;
inline constexpr int32_t MemberNameLength = 12;
inline constexpr int32_t SlotCount = 150;
inline constexpr int32_t DirectorySize = SlotCount * SlotSize;  // 3300, 0x0CE4

inline constexpr int32_t DataOffsetAt = 14;
inline constexpr int32_t DataSizeAt = 18;

struct DirectorySlot {
  uint8_t bytes[SlotSize] = {};
};

// Counts are stored least significant byte first. Only 0 to 2^31 - 1 is ever encoded.
inline void EncodeLe32(int32_t count, uint8_t* out) {
  const uint32_t value = static_cast<uint32_t>(count);
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

// A stored count with its top bit set is 2^31 or more: an arithmetic overflow, which ends the
// run with 215 at the caller's site.
inline int32_t DecodeLe32(const uint8_t* in, const CheckSite& site = CheckSite::current()) {
  if (in[3] >= 0x80) FailRun(ArithmeticOverflow, site);
  return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                              static_cast<uint32_t>(in[2]) << 16 |
                              static_cast<uint32_t>(in[3]) << 24);
}

// Writes the slot of a new member into `slot` (22 bytes).
void ComposeSlot(const Text& name, int32_t dataOffset, int32_t dataSize, uint8_t* slot);

// The 12 characters of slot bytes 0 to 11, NUL characters included.
Text MemberNameOf(const uint8_t* slot);

inline bool IsFreeSlot(const uint8_t* slot) {
  return slot[0] == 0 && slot[1] == 0;
}
