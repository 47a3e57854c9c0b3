// The one rule of the format that the program decides for itself: a stored count is a signed
// 32-bit number here, so one with its top bit set ends the run.
#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

// The site is the caller's; these tests look at exit codes only.
constexpr CheckSite AnySite = CheckSite::RestoreDataSize;

uint32_t Stored(const char* bytes) {
  const std::string raw = Hex(bytes);
  return DecodeLe32(reinterpret_cast<const uint8_t*>(raw.data()));
}

TEST(CountOf, TakesEveryCountBelow2GiBAsItIs) {
  EXPECT_EQ(CountOf(Stored("00 00 00 00"), AnySite), 0);
  EXPECT_EQ(CountOf(Stored("E4 0C 00 00"), AnySite), 3300);
  EXPECT_EQ(CountOf(Stored("FF FF FF 7F"), AnySite), 2147483647);
}

TEST(CountOfDeathTest, TopBitSetEndsTheRunWith215) {
  for (const char* bytes : {"00 00 00 80", "FF FF FF FF", "E4 0C 00 C0"}) {
    EXPECT_EXIT(CountOf(Stored(bytes), AnySite), ::testing::ExitedWithCode(215), "") << bytes;
  }
}

}  // namespace
