#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string SlotBytes(const char* name, int32_t offset, int32_t size) {
  Text text = MakeText(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
  uint8_t slot[SlotSize];
  ComposeSlot(text, offset, size, slot);
  return std::string(reinterpret_cast<char*>(slot), SlotSize);
}

TEST(ComposeSlot, ReadmeTxtIsZeroPaddedWithCountsBehind) {
  const std::string expected(
      "README.TXT\0\0\0\0"
      "\xE4\x0C\x00\x00"
      "\x00\x08\x00\x00",
      22);
  EXPECT_EQ(SlotBytes("README.TXT", 3300, 2048), expected);
}

}  // namespace
