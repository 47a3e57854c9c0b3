// How an add takes in the file to add, at the edges of the 2 GiB rule.
#include "format/member_intake.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Limit = INT64_C(0x7FFFFFFF);

// The end, offset plus size, may reach the limit but not pass it: 0 + Limit fits, 1 + Limit does
// not. An offset already past the limit fails even with size 0, and its room is 0, not negative.
TEST(MemberIntake, TheTwoGiBRuleLetsAMemberEndAt2To31Minus1) {
  struct Case {
    int64_t offset, size;
    bool fits;
    int64_t room;  // of `offset`
  } const cases[] = {
      {3300, 0, true, Limit - 3300}, {0, Limit, true, Limit}, {1, Limit, false, Limit - 1},
      {Limit - 1, 1, true, 1},       {Limit, 1, false, 0},    {Limit, 0, true, 0},
      {Limit + 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.size));
    EXPECT_EQ(EndsWithinLimit(c.offset, c.size), c.fits);
    EXPECT_EQ(RoomWithinLimit(c.offset), c.room);
  }
}

// A length of 0 is not believed, since files such as those under /proc are regular and report 0
// yet can hold bytes. Such a file is read to its end, bounded by the room left behind offset 3300.
TEST(MemberIntake, OnlyARegularFileWithALengthIsTakenAtThatLength) {
  struct Case {
    const char* what;
    bool regular;
    int64_t measured;
    bool toEnd;
    int64_t bound;
  } const cases[] = {
      {"a regular file", true, 5000, false, 5000},
      {"a regular file whose length reads 0", true, 0, true, Limit - 3300},
      {"a pipe", false, 0, true, Limit - 3300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Intake intake = PlanIntake(c.regular, c.measured, 3300);
    EXPECT_EQ(intake.toEnd, c.toEnd);
    EXPECT_EQ(intake.bound, c.bound);
  }
}

TEST(MemberIntake, AFileReadToItsEndIsAskedOneByteMoreAtItsBound) {
  const Intake measured = PlanIntake(true, 5000, 3300);
  EXPECT_EQ(NextAskOf(measured, 0, 2048), 2048);
  EXPECT_EQ(NextAskOf(measured, 4096, 2048), 904);
  EXPECT_EQ(NextAskOf(measured, 5000, 2048), 0);

  // The bound is 10, yet 11 bytes are asked for: a source that ends at 10 fits, and the eleventh
  // byte is the sign of one that is too long.
  const Intake toEnd = PlanIntake(false, 0, Limit - 10);
  EXPECT_EQ(NextAskOf(toEnd, 0, 2048), 11);
  EXPECT_EQ(NextAskOf(toEnd, 10, 2048), 1);
  EXPECT_FALSE(PassesBound(toEnd, 10));
  EXPECT_TRUE(PassesBound(toEnd, 11));

  // With no room at all one byte is still asked for, which tells an empty source from one that
  // holds something.
  const Intake noRoom = PlanIntake(false, 0, Limit);
  EXPECT_EQ(NextAskOf(noRoom, 0, 2048), 1);
  EXPECT_TRUE(PassesBound(noRoom, 1));
}

// Either flag lets a measured length stand in the slot during the copy. A file read to its end has
// no length known beforehand, so its slot holds 0 even then.
TEST(MemberIntake, TheSlotClaimsNothingWhileTheBytesAreCopiedWhereOthersMayLook) {
  const Intake measured = PlanIntake(true, 5000, 3300);
  const Intake toEnd = PlanIntake(false, 0, 3300);
  EXPECT_EQ(DataSizeWhileCopying(measured, false, false), 0);
  EXPECT_EQ(DataSizeWhileCopying(measured, true, false), 5000);
  EXPECT_EQ(DataSizeWhileCopying(measured, false, true), 5000);
  EXPECT_EQ(DataSizeWhileCopying(toEnd, true, false), 0);
  EXPECT_EQ(DataSizeWhileCopying(toEnd, false, true), 0);
  // Shorter and longer than what the slot holds alike get the count stored.
  EXPECT_TRUE(SettlesDataSize(0, 5000));
  EXPECT_TRUE(SettlesDataSize(5000, 3000));
  EXPECT_FALSE(SettlesDataSize(5000, 5000));
  EXPECT_FALSE(SettlesDataSize(0, 0));
}

}  // namespace
