/*
 * Pins the bytes of an archive's directory slots: the name in bytes 0 to 13, the offset in 14 to
 * 17 and the size in 18 to 21, both counts with the low byte first. The expected bytes stand in
 * tables as hex text, which Hex turns into raw bytes and ToHex prints again when a comparison
 * fails. CountCases serves both encoding and decoding, and SlotCases both composing a slot and
 * reading its name, so a new row is tested in both directions.
 */
#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/scratch.h"

namespace {

// The length is passed along with the pointer, so the end of the name does not depend on a
// terminating NUL.
Text TextOf(const std::string& s) {
  return MakeText(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string SlotBytes(const std::string& name, int32_t offset, int32_t size) {
  uint8_t slot[SlotSize];
  std::memset(slot, 0xCC, sizeof slot);  // whatever was there before must not show through
  ComposeSlot(TextOf(name), offset, size, slot);
  // The explicit size matters: built from the pointer alone, the string would end at the first
  // zero byte of the slot.
  return std::string(reinterpret_cast<char*>(slot), SlotSize);
}

TEST(ComposeSlot, ReadmeTxtIsZeroPaddedWithCountsBehind) {
  // The length is given because the literal contains zero bytes: 10 characters, 4 of padding and
  // two counts of 4 make 22. 3300 is 0x0CE4, hence E4 0C, and 2048 is 0x0800, hence 00 08.
  const std::string expected(
      "README.TXT\0\0\0\0"
      "\xE4\x0C\x00\x00"
      "\x00\x08\x00\x00",
      22);
  EXPECT_EQ(SlotBytes("README.TXT", 3300, 2048), expected);
}

// The numbers depend on each other: 14 for the name and twice 4 for the counts give 22, and 150
// slots of 22 bytes give 3300.
TEST(ArchiveLayout, ConstantsAreThoseOfTheFormat) {
  EXPECT_EQ(SlotSize, 22);
  EXPECT_EQ(SlotNameSize, 14);
  EXPECT_EQ(MemberNameLength, 12);
  EXPECT_EQ(SlotCount, 150);
  EXPECT_EQ(DirectorySize, 3300);
}

struct CountCase {
  int32_t value;
  const char* bytes;
};

// 70000 is 0x00011170, so its bytes are 70 11 01 00. 2147483647 is the largest value an int32_t
// holds, and 0x01020304 has four different bytes, so any wrong order shows.
const CountCase CountCases[] = {
    {0, "00 00 00 00"},          {3300, "E4 0C 00 00"},       {2048, "00 08 00 00"},
    {70000, "70 11 01 00"},      {2147483647, "FF FF FF 7F"}, {16777216, "00 00 00 01"},
    {0x01020304, "04 03 02 01"},
};

TEST(EncodeLe32, WritesLeastSignificantByteFirst) {
  for (const CountCase& c : CountCases) {
    // Filled with a value other than zero, so that a byte EncodeLe32 fails to write shows up in
    // the comparison.
    uint8_t out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    EncodeLe32(c.value, out);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(out), 4)), ToHex(Hex(c.bytes))) << c.value;
  }
}

TEST(DecodeLe32, ReadsTheCountsBack) {
  for (const CountCase& c : CountCases) {
    const std::string bytes = Hex(c.bytes);
    EXPECT_EQ(DecodeLe32(reinterpret_cast<const uint8_t*>(bytes.data())), c.value) << c.bytes;
  }
}

// The last byte holds the sign bit, so 80, FF and C0 there would each make a negative int32_t.
// EXPECT_EXIT runs the call in a child process, which lets the loop go on after the exit.
TEST(DecodeLe32DeathTest, TopBitSetEndsTheRunWith215) {
  for (const char* bytes : {"00 00 00 80", "FF FF FF FF", "E4 0C 00 C0"}) {
    const std::string raw = Hex(bytes);
    EXPECT_EXIT(DecodeLe32(reinterpret_cast<const uint8_t*>(raw.data())),
                ::testing::ExitedWithCode(215), "")
        << bytes;
  }
}

struct SlotCase {
  const char* name;
  int32_t offset;
  int32_t size;
  const char* slot;        // all 22 bytes
  const char* memberName;  // the 12 bytes readers see
};

// The names step across the limits of 12 and 14 characters. The offset 5348 is 3300 + 2048, or
// 0x14E4, stored as E4 14 00 00.
const SlotCase SlotCases[] = {
    // One character: bytes 1 to 13 zero.
    {"A", 3300, 0, "41 00 00 00 00 00 00 00 00 00 00 00 00 00  E4 0C 00 00  00 00 00 00",
     "41 00 00 00 00 00 00 00 00 00 00 00"},
    // Twelve: bytes 12 and 13 zero, the MemberName holds no NUL.
    {"ABCDEFGH.TXT", 3300, 2048,
     "41 42 43 44 45 46 47 48 2E 54 58 54 00 00  E4 0C 00 00  00 08 00 00",
     "41 42 43 44 45 46 47 48 2E 54 58 54"},
    // Thirteen: the 13th in byte 12, a zero in byte 13; readers see the first 12.
    {"ABCDEFGHI.TXT", 70000, 1,
     "41 42 43 44 45 46 47 48 49 2E 54 58 54 00  70 11 01 00  01 00 00 00",
     "41 42 43 44 45 46 47 48 49 2E 54 58"},
    // Fourteen: no zero byte in the name.
    {"ABCDEFGHIJ.TXT", 5348, 70000,
     "41 42 43 44 45 46 47 48 49 4A 2E 54 58 54  E4 14 00 00  70 11 01 00",
     "41 42 43 44 45 46 47 48 49 4A 2E 54"},
    // Twenty: the first 14 kept, bytes 14 to 21 are the counts, not characters 15 to 20.
    {"ABCDEFGHIJKLMNOPQRST", 2147483647, 2147483647,
     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E  FF FF FF 7F  FF FF FF 7F",
     "41 42 43 44 45 46 47 48 49 4A 4B 4C"},
    // README.TXT: ten characters, then NUL characters.
    {"README.TXT", 3300, 3, "52 45 41 44 4D 45 2E 54 58 54 00 00 00 00  E4 0C 00 00  03 00 00 00",
     "52 45 41 44 4D 45 2E 54 58 54 00 00"},
    // Bytes of code page 866 and a directory part are stored as they are.
    {"SUB\\\xA0\xE0\xEF.TXT", 3300, 0,
     "53 55 42 5C A0 E0 EF 2E 54 58 54 00 00 00  E4 0C 00 00  00 00 00 00",
     "53 55 42 5C A0 E0 EF 2E 54 58 54 00"},
};

TEST(ComposeSlot, NamesOfEveryLengthAndTheirCounts) {
  for (const SlotCase& c : SlotCases) {
    // The expected text goes through Hex and back, so the double spaces that set off the counts in
    // the table do not matter.
    EXPECT_EQ(ToHex(SlotBytes(c.name, c.offset, c.size)), ToHex(Hex(c.slot))) << c.name;
  }
}

TEST(MemberNameOf, IsAlwaysTwelveCharactersNulIncluded) {
  for (const SlotCase& c : SlotCases) {
    const std::string slot = Hex(c.slot);
    const Text name = MemberNameOf(reinterpret_cast<const uint8_t*>(slot.data()));
    // Stops the test at a wrong length, before that length is used to read the characters.
    ASSERT_EQ(name.length, 12) << c.name;
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(name.chars), name.length)),
              ToHex(Hex(c.memberName)))
        << c.name;
  }
}

// A slot is free when both of its first two bytes are zero; the last two cases have one zero there
// each, and either nonzero byte makes the slot a used one.
TEST(IsFreeSlot, OnlyBytesZeroAndOneCount) {
  struct {
    const char* slot;
    bool free;
  } const cases[] = {
      {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", true},
      // The other 20 bytes are not looked at.
      {"00 00 41 42 43 44 45 46 47 48 49 4A 4B 4C E4 0C 00 00 05 00 00 00", true},
      {"00 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", false},
      {"41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", false},
  };
  for (const auto& c : cases) {
    const std::string slot = Hex(c.slot);
    EXPECT_EQ(IsFreeSlot(reinterpret_cast<const uint8_t*>(slot.data())), c.free) << c.slot;
  }
}

// The shortest name is the closest to a free slot: byte 1 is already padding, and the X in byte 0
// alone marks the slot as used.
TEST(ComposeSlot, OneCharacterNameIsNoFreeSlot) {
  const std::string slot = SlotBytes("X", 3300, 0);
  EXPECT_FALSE(IsFreeSlot(reinterpret_cast<const uint8_t*>(slot.data())));
}

}  // namespace
