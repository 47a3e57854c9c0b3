// The three walks over archives laid out byte by byte, read the way the commands read them: one
// read of up to 22 bytes per slot, short at the end of the file, into a buffer that keeps what
// it held past the bytes delivered.
#include "format/directory_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/member_name.h"
#include "format/slot_view.h"
#include "support/archive_bytes.h"

namespace {

// What one walk saw and how it ended. `freeAt` keeps -1 unless a free slot was found, because 0 is
// a real position, that of slot 0.
struct Outcome {
  std::vector<int> members;  // the slots seen as members, in order
  WalkStep last = WalkStep::End;
  int64_t freeAt = -1;  // FreeSlotSearch: the position found
};

// Copies up to one slot from `position` and returns the count. A position at or past the end gives
// 0 and leaves `buffer` alone; with 76 bytes and position 66 the count is 10 and the last 12 bytes
// of the buffer stay as they were.
int32_t ReadSlot(const std::string& archive, int64_t position, uint8_t* buffer) {
  const int64_t left = static_cast<int64_t>(archive.size()) - position;
  const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(left, 0, SlotSize));
  if (count > 0) std::memcpy(buffer, archive.data() + position, count);
  return count;
}

// Drives one walk to its end: read the slot the walk asks for, feed it, and pass on while it is a
// member. `requested` matters only for FindOne.
Outcome Walk(WalkRule rule, const std::string& archive, const std::string& requested = "") {
  Outcome outcome;
  // Zeroed once and kept across the rounds: zeros stand behind a short first read, while a later
  // short read leaves bytes of the slot before it.
  uint8_t buffer[SlotSize] = {};
  DirectoryWalk walk = BeginWalk(rule, static_cast<int64_t>(archive.size()));
  // ListAll takes DirectoryEnd from slot 0 before it looks at any slot, so a bad value ends the
  // walk with no members. The loop then reads slot 0 again as an ordinary slot.
  if (rule == WalkRule::ListAll) {
    ReadSlot(archive, 0, buffer);
    if (!TakeDirectoryEnd(walk, buffer)) {
      outcome.last = WalkStep::Overflow;
      return outcome;
    }
  }
  for (;;) {
    const int32_t count = ReadSlot(archive, SlotPositionOf(walk), buffer);
    WalkStep step = FeedSlot(walk, buffer, count);
    if (step == WalkStep::Free) outcome.freeAt = SlotPositionOf(walk);
    if (step != WalkStep::Member) {
      outcome.last = step;
      return outcome;
    }
    // Recorded before the comparison, so that for a FindOne match the last entry is the matching
    // slot.
    outcome.members.push_back(walk.slot);
    // The comparison has to come before PassSlot: a match in slot 0 then ends the walk while its
    // DataOffset is still undecoded, which the top-bit cases check.
    if (rule == WalkRule::FindOne &&
        MemberNameBeginsWith(MemberNameOf(buffer),
                             reinterpret_cast<const uint8_t*>(requested.data()),
                             requested.size())) {
      outcome.last = WalkStep::Member;
      return outcome;
    }
    step = PassSlot(walk);
    if (step != WalkStep::Member) {
      outcome.last = step;
      return outcome;
    }
  }
}

std::vector<int> Range(int first, int last) {
  std::vector<int> slots;
  for (int i = first; i <= last; ++i) slots.push_back(i);
  return slots;
}

// Makes `count` slots in a row, M0, M1 and so on, each claiming no bytes. They share one
// DataOffset, and the one in slot 0 doubles as DirectoryEnd. The bytes are little-endian, so E4 0C
// 00 00 is 3300, the size of 150 slots of 22 bytes.
std::string Used(int count, const std::string& dataOffset = "E4 0C 00 00") {
  std::string slots;
  for (int i = 0; i < count; ++i)
    slots += Slot(std::string("M") + std::to_string(i), dataOffset, "00 00 00 00");
  return slots;
}

// Two members back to back: A.TXT has 3 bytes from 3300 and B.TXT 2 bytes from 3303, so the
// archive is 3305 bytes long.
const std::string Two = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                   Slot("B.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                        "abcde";

struct ListCase {
  const char* what;
  std::string archive;
  std::vector<int> members;
  WalkStep last;
};

// A slot is seen when it begins before DirectoryEnd, even if it ends after it. With 23, slot 1 at
// 22 is seen and slot 2 at 44 is not; with 22, slot 1 is already out. Slot 0 is seen even when the
// value is 0. With 4096 the walk runs past slot 149 and ends only where the 160 slots end, at
// 3520.
TEST(ListAllWalk, StopsAtIncompleteFreeOrLastSlotBeforeDirectoryEnd) {
  const ListCase cases[] = {
      {"empty file", "", {}, WalkStep::End},
      {"slot 0 cut short",
       Slot("A", "E4 0C 00 00", "00 00 00 00").substr(0, 21),
       {},
       WalkStep::End},
      // The first read's missing bytes count as zero, but byte 17 is there.
      {"18 bytes, DirectoryEnd's top byte 80",
       Hex("41 00 00 00 00 00 00 00 00 00 00 00 00 00 "
           "00 00 00 80"),
       {},
       WalkStep::Overflow},
      {"two members", Two, {0, 1}, WalkStep::End},
      {"slot 0 free", Directory({}) + "x", {}, WalkStep::End},
      {"slot 0 free with a top-bit DataOffset",
       Slot("", "00 00 00 80", "00 00 00 00") + Zeros(50),
       {},
       WalkStep::Overflow},
      {"a used slot after the first free one is never reached",
       Directory({Slot("A", "E4 0C 00 00", "00 00 00 00"), Zeros(22),
                  Slot("C", "E4 0C 00 00", "00 00 00 00")}),
       {0},
       WalkStep::End},
      {"byte 0 NUL, byte 1 not: a member",
       Directory({std::string("\0B", 2) + Slot("", "E4 0C 00 00", "00 00 00 00").substr(2)}),
       {0},
       WalkStep::End},
      {"full Directory", Directory({Used(150)}) + "x", Range(0, 149), WalkStep::End},
      {"full Directory, nothing behind it", Directory({Used(150)}), Range(0, 149), WalkStep::End},
      {"cut inside the Directory", Used(3) + Zeros(10), {0, 1, 2}, WalkStep::End},
      {"DirectoryEnd 0: slot 0 only", Used(3, "00 00 00 00"), {0}, WalkStep::End},
      {"DirectoryEnd 22: slot 0 only", Used(3, "16 00 00 00"), {0}, WalkStep::End},
      {"DirectoryEnd 23: the slot reaching past it too",
       Used(3, "17 00 00 00"),
       {0, 1},
       WalkStep::End},
      {"DirectoryEnd 44", Used(3, "2C 00 00 00"), {0, 1}, WalkStep::End},
      {"DirectoryEnd beyond 3300: slots past 149", Used(160, "00 10 00 00"), Range(0, 159),
       WalkStep::End},
  };
  for (const ListCase& c : cases) {
    const Outcome outcome = Walk(WalkRule::ListAll, c.archive);
    EXPECT_EQ(outcome.members, c.members) << c.what;
    EXPECT_EQ(outcome.last, c.last) << c.what;
  }
}

struct FindCase {
  const char* what;
  std::string archive;
  std::string requested;
  std::vector<int> members;  // looked at; the last one matched when `last` is Member
  WalkStep last;
};

// Slot 0 is judged by its name first and by its DataOffset only when the walk has to go on, so the
// same archive gives a match for A.TXT and Overflow for B.TXT. A request is matched as a beginning
// of the 12 name bytes, which is why 13 bytes match nothing.
TEST(FindOneWalk, DecodesDirectoryEndOnlyAfterSlotZerosNameWasCompared) {
  const std::string topBitSlot0 = Directory(
      {Slot("A.TXT", "00 00 00 80", "01 00 00 00"), Slot("B.TXT", "E4 0C 00 00", "00 00 00 00")});
  const FindCase cases[] = {
      {"slot 0 matches despite its top-bit DataOffset",
       topBitSlot0,
       "A.TXT",
       {0},
       WalkStep::Member},
      {"no match in slot 0: its DataOffset is decoded",
       topBitSlot0,
       "B.TXT",
       {0},
       WalkStep::Overflow},
      {"exact name", Two, "B.TXT", {0, 1}, WalkStep::Member},
      {"a beginning of the name", Two, "B", {0, 1}, WalkStep::Member},
      {"name with its NUL bytes",
       Two,
       std::string("A.TXT\0\0\0\0\0\0\0", 12),
       {0},
       WalkStep::Member},
      {"13 bytes never match",
       Two,
       std::string("A.TXT\0\0\0\0\0\0\0\0", 13),
       {0, 1},
       WalkStep::End},
      {"no such name", Two, "C", {0, 1}, WalkStep::End},
      // Unlike ListAll, nothing of slot 0 is decoded when it is incomplete.
      {"18 bytes, top byte 80",
       Hex("41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80"),
       "A",
       {},
       WalkStep::End},
      {"DirectoryEnd 23", Used(3, "17 00 00 00"), "M2", {0, 1}, WalkStep::End},
      {"full Directory, the last slot", Directory({Used(150)}), "M149", Range(0, 149),
       WalkStep::Member},
  };
  for (const FindCase& c : cases) {
    const Outcome outcome = Walk(WalkRule::FindOne, c.archive, c.requested);
    EXPECT_EQ(outcome.members, c.members) << c.what;
    EXPECT_EQ(outcome.last, c.last) << c.what;
  }
}

struct SearchCase {
  const char* what;
  std::string archive;
  WalkStep last;
  int64_t freeAt;
};

// The slot found must have at least one byte of the archive behind it, be no later than slot 149
// and, after slot 0, begin before DirectoryEnd. Slot 149 runs from 3278 to 3300, so it is refused
// in an archive of 3300 bytes and found in one of 3301. Claims of other slots do not count here,
// even when they run past the end.
TEST(FreeSlotSearch, FirstFreeSlotThatEndsBeforeTheArchiveWithinTheDirectory) {
  std::string emptyMembers = Directory({Used(149)});  // 3300 bytes, slot 149 free
  std::string damaged = Directory({Slot("A", "E4 0C 00 00", "0A 00 00 00"),
                                   Slot("B", "EE 0C 00 00", "E8 03 00 00")}) +
                        Zeros(20);  // B claims 1000 bytes from 3310; the file ends at 3320
  const SearchCase cases[] = {
      {"empty file: full at once", "", WalkStep::End, -1},
      {"shorter than a slot", "AB", WalkStep::End, -1},
      {"two members", Two, WalkStep::Free, 44},
      {"slot 0 free", Directory({}), WalkStep::Free, 0},
      {"slot 0 free, top-bit DataOffset: never decoded",
       Slot("", "00 00 00 80", "00 00 00 00") + Zeros(50), WalkStep::Free, 0},
      {"slot 0 used, top-bit DataOffset", Slot("A", "00 00 00 80", "00 00 00 00") + Zeros(50),
       WalkStep::Overflow, -1},
      {"149 empty members in 3300 bytes: slot 149 reaches the end", emptyMembers, WalkStep::End, -1},
      {"the same with one byte more", emptyMembers + "x", WalkStep::Free, 3278},
      {"full Directory", Directory({Used(150)}) + "x", WalkStep::End, -1},
      {"DirectoryEnd beyond 3300: never past slot 149", Used(160, "00 10 00 00") + Zeros(5000),
       WalkStep::End, -1},
      {"DirectoryEnd 44: slot 2 is beyond it", Used(2, "2C 00 00 00") + Zeros(100), WalkStep::End,
       -1},
      {"DirectoryEnd 45: slot 2 is within", Used(2, "2D 00 00 00") + Zeros(100), WalkStep::Free, 44},
      {"a damaged slot claims past the end", damaged, WalkStep::Free, 44},
      {"an empty member's DataOffset past the end claims nothing",
       Directory(
           {Slot("A", "E4 0C 00 00", "0A 00 00 00"), Slot("B", "00 50 00 00", "00 00 00 00")}) +
           Zeros(10),
       WalkStep::Free, 44},
  };
  for (const SearchCase& c : cases) {
    // `members` is not compared: the slots passed on the way are not part of what this walk
    // answers.
    const Outcome outcome = Walk(WalkRule::FreeSlotSearch, c.archive);
    EXPECT_EQ(outcome.last, c.last) << c.what;
    EXPECT_EQ(outcome.freeAt, c.freeAt) << c.what;
  }
}

}  // namespace
