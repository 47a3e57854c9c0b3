#pragma once
// The builders of archives written out by hand, and the member bytes put into them.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch.h"

// A count as a slot stores it: four bytes, least significant first.
inline std::string Le32(uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xFF);
  return bytes;
}

// One 22-byte slot: `name` padded with zero bytes to 14, then DataOffset and DataSize as the
// little-endian hex bytes written out by the caller ("E4 0C 00 00").
inline std::string Slot(const std::string& name, const std::string& dataOffset,
                        const std::string& dataSize) {
  if (name.size() > 14) throw std::invalid_argument("a SlotName holds 14 bytes");
  std::string slot = name;
  slot.resize(14, '\0');
  slot += Hex(dataOffset) + Hex(dataSize);
  if (slot.size() != 22) throw std::invalid_argument("a slot is 22 bytes");
  return slot;
}

// The same with counts that a test computes, for archives made in a loop.
inline std::string Slot(const std::string& name, uint32_t dataOffset, uint32_t dataSize) {
  if (name.size() > 14) throw std::invalid_argument("a SlotName holds 14 bytes");
  std::string slot = name;
  slot.resize(14, '\0');
  return slot + Le32(dataOffset) + Le32(dataSize);
}

inline std::string Zeros(size_t count) {
  return std::string(count, '\0');
}

// A Directory of 3300 bytes: `slots` first, zero bytes after them.
// `count` slots named PREFIX000, PREFIX001, ..., each with the same counts.
inline std::vector<std::string> NumberedSlots(int count, const char* prefix,
                                              const std::string& dataOffset,
                                              const std::string& dataSize) {
  std::vector<std::string> slots;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    slots.push_back(Slot(prefix + std::string(number), dataOffset, dataSize));
  }
  return slots;
}

inline std::string Directory(const std::vector<std::string>& slots) {
  std::string directory;
  for (const std::string& slot : slots) directory += slot;
  if (directory.size() > 3300) throw std::invalid_argument("a Directory is 3300 bytes");
  directory.resize(3300, '\0');
  return directory;
}

// Slots 0 to 150, for an archive whose DirectoryEnd lies past 3300: `first`, empty members E1 to
// E148, `at149` and `at150`; then the byte "a" at 3322, so that the file holds 3323 bytes.
inline std::string ThroughSlot150(const std::string& first, const std::string& at149,
                                  const std::string& at150) {
  std::string archive = first;
  for (int i = 1; i < 149; ++i) {
    archive += Slot("E" + std::to_string(i), "FA 0C 00 00", "00 00 00 00");
  }
  return archive + at149 + at150 + "a";
}

// `count` bytes that differ from block to block and from `seed` to seed, none of them zero, so
// that a misplaced, repeated or zero-filled block shows.
inline std::string Pattern(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>(1 + (i * 7 + i / 251 + seed * 31) % 255);
  }
  return bytes;
}
