#pragma once
// The QOV archive: no header, signature or checksum. A Directory of 150 slots of 22 bytes, then
// the members' bytes back to back in the order they were added.
//
//   slot k, at offset 22*k:
//     bytes  0-13  SlotName    the name, one CP866 byte per character, zero-padded; cut at 14
//     bytes 14-17  DataOffset  little-endian: where the member's bytes begin
//     bytes 18-21  DataSize    little-endian: how many there are
//
// Writers keep the top bit of both counts clear. Readers see only the first 12 name bytes (the
// MemberName). A slot whose bytes 0 and 1 are both zero is a FreeSlot. DirectoryEnd, the bound
// of every walk, is the DataOffset of slot 0.
//
// Nothing here does I/O or ends the run: what a count with its top bit set means is the
// caller's decision.

#include <cstdint>

// The rules live in an inline namespace: callers name them plainly, and their symbols never
// meet those of older copies of the same rules that a program may still link.
inline namespace qov_format {

inline constexpr int32_t SlotSize = 22;
inline constexpr int32_t SlotNameSize = 14;
inline constexpr int32_t MemberNameLength = 12;
inline constexpr int32_t SlotCount = 150;
inline constexpr int32_t DirectorySize = SlotCount * SlotSize;  // 3300, 0x0CE4

inline constexpr int32_t DataOffsetAt = 14;
inline constexpr int32_t DataSizeAt = 18;

// The largest count a slot holds, and so the largest member and archive.
inline constexpr int64_t CountLimit = 0x7FFFFFFF;

// Least significant byte first. Only 0 to 2^31 - 1 is ever written.
constexpr void EncodeLe32(int32_t count, uint8_t* out) {
  const uint32_t value = static_cast<uint32_t>(count);
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

constexpr uint32_t DecodeLe32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// A decoded count of 2^31 or more: no writer makes one, and the program's 32-bit counts cannot
// hold it.
constexpr bool HasTopBit(uint32_t count) {
  return count > static_cast<uint32_t>(CountLimit);
}

}  // namespace qov_format
