// What a read of a slot and of a member's bytes gets, where the archive ends early.
#include "format/member_span.h"

#include <gtest/gtest.h>

namespace {

// The count is what the read holds from `position` on, kept between 0 and 22: 30 bytes from offset
// 0 hold 8 bytes of the slot at 22 and none of the one at 44.
TEST(MemberSpan, ASlotHoldsTheBytesTheReadDeliveredOfIt) {
  struct Case {
    int64_t first, delivered, position;
    int32_t held;
  } const cases[] = {
      {0, 3300, 0, 22},  {0, 3300, 3278, 22}, {0, 3300, 3300, 0},  {0, 30, 22, 8},
      {0, 30, 44, 0},    {3300, 22, 3300, 22}, {3300, 5, 3300, 5}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlotBytesHeld(c.first, c.delivered, c.position), c.held)
        << c.first << " " << c.delivered << " " << c.position;
  }
}

TEST(MemberSpan, AReadOfAMemberStopsAtItsEnd) {
  EXPECT_EQ(MemberBytesFor(100, 0, 4096), 100u);
  EXPECT_EQ(MemberBytesFor(100, 90, 4096), 10u);
  EXPECT_EQ(MemberBytesFor(100, 40, 10), 10u);
  EXPECT_EQ(MemberBytesFor(100, 100, 10), 0u);
  // An offset past the end gives 0; an unsigned difference of 100 - 1000 would wrap to a huge
  // count.
  EXPECT_EQ(MemberBytesFor(100, 1000, 10), 0u);
  EXPECT_EQ(MemberBytesFor(0, 0, 10), 0u);
}

TEST(MemberSpan, TheArchiveHoldsTheMemberUpToItsOwnEnd) {
  EXPECT_EQ(MemberBytesHeld(3300, 100, 3400), 100u);
  EXPECT_EQ(MemberBytesHeld(3300, 100, 3350), 50u);
  EXPECT_EQ(MemberBytesHeld(3300, 100, 3300), 0u);
  EXPECT_EQ(MemberBytesHeld(5000, 100, 3300), 0u);
  // Offset plus size passes 32 bits here; a wrapped sum would be 7FFFFFEF, below the offset. What
  // counts is the 16 bytes from 7FFFFFF0 to the archive's end at 80000000.
  EXPECT_EQ(MemberBytesHeld(0x7FFFFFF0u, 0xFFFFFFFFu, INT64_C(0x80000000)), 16u);
}

}  // namespace
