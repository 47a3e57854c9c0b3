/*
 * Pins the 22-byte slot down to its bytes: 14 for the name, then DataOffset and DataSize as four
 * bytes each, lowest byte first. One table of counts serves both decoding and encoding; composed
 * slots are compared whole, and views are taken from slots written out in hex.
 */
#include <gtest/gtest.h>

#include <string>

#include "format/slot_view.h"
#include "support/scratch.h"

namespace {

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// `value` is unsigned so that the table can hold counts with their top bit set.
struct CountCase {
  uint32_t value;
  const char* bytes;
  bool topBit;
};

// For example 3300 is 0x0CE4: E4 is 228, and 0C in the second byte adds 12 * 256 = 3072.
const CountCase CountCases[] = {
    {0, "00 00 00 00", false},          {3300, "E4 0C 00 00", false},
    {2048, "00 08 00 00", false},       {70000, "70 11 01 00", false},
    {2147483647, "FF FF FF 7F", false}, {0x01020304, "04 03 02 01", false},
    {0x80000000u, "00 00 00 80", true}, {0xFFFFFFFFu, "FF FF FF FF", true},
    {0x800000FFu, "FF 00 00 80", true},
};

// Decoding hands back 0x80000000 and above unchanged and signals nothing; a caller has to ask
// HasTopBit itself.
TEST(SlotCodec, DecodeIsPureAndLeavesTheTopBitToTheCaller) {
  for (const CountCase& c : CountCases) {
    const std::string bytes = Hex(c.bytes);
    EXPECT_EQ(DecodeLe32(Bytes(bytes)), c.value) << c.bytes;
    EXPECT_EQ(HasTopBit(DecodeLe32(Bytes(bytes))), c.topBit) << c.bytes;
  }
}

TEST(SlotCodec, EncodeWritesLeastSignificantByteFirst) {
  for (const CountCase& c : CountCases) {
    // EncodeLe32 takes an int32_t, which cannot hold these values as positive numbers.
    if (c.topBit) continue;
    // The CC filling would show up in the comparison if a byte were left unwritten.
    uint8_t out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    EncodeLe32(static_cast<int32_t>(c.value), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), Hex(c.bytes)) << c.value;
  }
}

struct ComposeCase {
  std::string name;
  int32_t offset, size;
  const char* slot;
};

const ComposeCase ComposeCases[] = {
    {"README.TXT", 3300, 2048,
     "52 45 41 44 4D 45 2E 54 58 54 00 00 00 00  E4 0C 00 00  00 08 00 00"},
    {"A", 3300, 0, "41 00 00 00 00 00 00 00 00 00 00 00 00 00  E4 0C 00 00  00 00 00 00"},
    // 12 characters: no NUL in the MemberName, bytes 12 and 13 zero.
    {"ABCDEFGH.TXT", 70000, 1,
     "41 42 43 44 45 46 47 48 2E 54 58 54 00 00  70 11 01 00  01 00 00 00"},
    // 13: the 13th in byte 12.
    {"SUB\\NOTES.TXT", 3313, 10,
     "53 55 42 5C 4E 4F 54 45 53 2E 54 58 54 00  F1 0C 00 00  0A 00 00 00"},
    // 20: the first 14 only; the counts are not overwritten by characters 15 to 20.
    {"ABCDEFGHIJKLMNOPQRST", 2147483647, 2147483647,
     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E  FF FF FF 7F  FF FF FF 7F"},
};

// The name field takes up to 14 bytes, two more than a MemberName holds. Shorter names are filled
// with zeros up to byte 13, and longer ones are cut so that they cannot run into DataOffset at
// byte 14.
TEST(ComposeSlot, NameCutAtFourteenZeroPaddedCountsBehind) {
  for (const ComposeCase& c : ComposeCases) {
    uint8_t slot[SlotSize];
    for (uint8_t& b : slot) b = 0xCC;  // whatever was there before must not show through
    ComposeSlot(Bytes(c.name), c.name.size(), c.offset, c.size, slot);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(slot), SlotSize)), ToHex(Hex(c.slot)))
        << c.name;
  }
}

// The slot stores all 14 characters of SUB/NOTES1.TXT, but the view keeps 12 and drops "XT". The
// size comes through as 0x8000000A, top bit included, without an error.
TEST(SlotView, TakesTwelveNameBytesAndBothCountsAsStored) {
  const std::string slot =
      Hex("53 55 42 2F 4E 4F 54 45 53 31 2E 54 58 54  F1 0C 00 00  0A 00 00 80");
  const SlotView view = ViewSlot(Bytes(slot));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.memberName.chars), 12), "SUB/NOTES1.T");
  EXPECT_EQ(view.dataOffset, 3313u);
  EXPECT_EQ(view.dataSize, 0x8000000Au);
  EXPECT_FALSE(view.isFree);
}

TEST(SlotView, FreeMeansBytesZeroAndOneZeroWhateverFollows) {
  struct {
    const char* first;
    bool free;
  } cases[] = {
      {"00 00 41 41", true}, {"00 41 00 00", false}, {"41 00 00 00", false}, {"00 00 00 00", true}};
  for (const auto& c : cases) {
    std::string slot = Hex(c.first);
    // Fills bytes 4 to 21 with 7F, so a slot that counts as free does so by its first bytes and
    // not because the rest is zero.
    slot.resize(SlotSize, '\x7F');
    // IsFreeSlot and the view's isFree must give the same answer, since callers may use either.
    EXPECT_EQ(IsFreeSlot(Bytes(slot)), c.free) << c.first;
    EXPECT_EQ(ViewSlot(Bytes(slot)).isFree, c.free) << c.first;
  }
}

}  // namespace
