#pragma once
// The Directory walks as docs/FORMAT.md tells them, written out plainly and apart from the
// program's code, so that a fault in the program's walk shows up against them. Nothing here
// may include a header of src/.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace plain {

constexpr int64_t SlotBytes = 22;
constexpr int64_t Slots = 150;
constexpr int64_t NameBytes = 12;
constexpr int64_t TopBit = int64_t{1} << 31;

// A count of 4 bytes at `at`, least significant first.
int64_t Count(const uint8_t* at);
int64_t OffsetOf(const uint8_t* slot);  // bytes 14 to 17
int64_t SizeOf(const uint8_t* slot);    // bytes 18 to 21
bool IsFree(const uint8_t* slot);
// DataOffset or DataSize has its top bit set.
bool HugeCounts(const uint8_t* slot);
// The slot an add writes: the name's first 14 bytes, zero after a shorter one, then the counts.
Bytes SlotOf(const char* name, int64_t dataOffset, int64_t dataSize);

// What listing and extracting all see: the positions of the member slots in order, or that
// DirectoryEnd has its top bit set.
struct Listing {
  bool overflow = false;
  std::vector<int64_t> slots;
};
Listing ListAll(const Bytes& archive);

// Extracting one name: the first member whose 12 name bytes begin with `prefix`.
struct Search {
  bool overflow = false;  // DirectoryEnd has its top bit set, seen before a match
  int64_t found = -1;     // the slot's position, -1 when no member matches
};
Search FindFirst(const Bytes& archive, const Bytes& prefix);

// Where an add goes: the FreeSlot, the offset of the new member's bytes, and the members with
// bytes that a walk sees once the FreeSlot is used.
struct AddPlace {
  bool overflow = false;  // DirectoryEnd has its top bit set
  int64_t freeSlot = -1;  // -1: the archive is full
  int64_t dataOffset = 0;
  std::vector<int64_t> passed;
};
AddPlace PlaceAdd(const Bytes& archive);

}  // namespace plain
