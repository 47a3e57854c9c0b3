// Each entry flag and each problem of a check, on archives damaged by hand: one table.
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// What a check reports, cut down to the three numbers that a case states, so that the list from
// qov_check and the expected list compare as plain vectors.
struct Problem {
  // `other` is the earlier slot of an overlap or of two namesakes, and -1 for the remaining kinds.
  // For a Directory cut short, `slot` is the number of whole slots held: 100 bytes hold 4 slots of
  // 22 bytes, so that case expects slot 4.
  int kind, slot, other;
  // EXPECT_EQ on two vectors needs this for their elements. Vectors compare in order, so the order
  // in which the check lists its problems is tested too.
  bool operator==(const Problem& p) const {
    return kind == p.kind && slot == p.slot && other == p.other;
  }
};

// GoogleTest prints the elements of a failed comparison through this operator, which it finds
// because it stands in the namespace of Problem. Without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Problem& p) {
  return out << "{" << p.kind << ", " << p.slot << ", " << p.other << "}";
}

// Flags and problems are stated apart because they do not map one to one: a member with a count of
// 0xFFFFFFFF is flagged as huge and as past the end, but only the huge count is listed as a
// problem.
struct DamageCase {
  const char* what;
  std::string archive;
  std::vector<unsigned> flags;  // of each entry, in order
  std::vector<Problem> problems;
  // Null leaves the handle's code page as it is, and the default lets a case omit this last
  // member.
  const char* codePage = nullptr;  // of the names, when not CP866
};

// The Directory fills the first 3300 bytes (0x0CE4). A.TXT has 3 bytes there and B.TXT 2 bytes
// right behind, at 3303 (0x0CE7), so the file ends at 3305 with no gap and no overlap. Cutting it
// to 3304 bytes takes one byte from B.TXT alone.
const std::string Sound = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                     Slot("B.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                          "abcde";

// An overlap flags both members but is listed once, at the later slot; of namesakes only the later
// ones are flagged. 4 bytes at 3300 and 2 at 3303 share byte 3303, while an empty member has no
// byte to share. An empty member counts as an interrupted add only where the bytes at its offset
// belong to no member: B.TXT at 3303 is one when the next member starts at 3306, but not when it
// starts at 3303.
std::vector<DamageCase> Cases() {
  // The walk of entries ends at the first free slot, so the flags stop there, while the check goes
  // on and lists used slots behind it. Where the Directory ends follows from slot 0's offset, not
  // from 3300: in the text case slot 1 counts as inside because 0x20797A61 is below 0x6F66206E,
  // and with slot 0 at 44 a member at 46 is not inside.
  return {
      {"sound", Sound, {0, 0}, {}},
      {"an empty archive", Directory({}), {}, {}},
      {"cut inside the last member",
       Sound.substr(0, 3304),
       {0, QOV_ENTRY_PAST_END},
       {{QOV_PROBLEM_MEMBER_CUT, 1, -1}}},
      {"a member starting past the end",
       Directory({Slot("A.TXT", 3300, 0), Slot("B.TXT", 9000, 1)}),
       {0, QOV_ENTRY_PAST_END},
       {{QOV_PROBLEM_MEMBER_CUT, 1, -1}}},
      {"overlapping members",
       Directory({Slot("A.TXT", 3300, 4), Slot("B.TXT", 3303, 2)}) + "abcde",
       {QOV_ENTRY_OVERLAP, QOV_ENTRY_OVERLAP},
       {{QOV_PROBLEM_OVERLAP, 1, 0}}},
      // Slot 3 spans slots 0, 1 and 2; the names fall in two groups of namesakes, the empty slot
      // 4 overlapping nothing. Each problem names the first slot that it concerns.
      {"overlaps and namesakes, each against the first",
       Directory({Slot("A.TXT", 3300, 10), Slot("B.TXT", 3320, 5), Slot("a.txt", 3330, 2),
                  Slot("C.TXT", 3305, 30), Slot("b.txt", 3340, 0), Slot("A.TXT", 3340, 1)}) +
           std::string(41, 'x'),
       {QOV_ENTRY_OVERLAP, QOV_ENTRY_OVERLAP, QOV_ENTRY_OVERLAP | QOV_ENTRY_DUPLICATE,
        QOV_ENTRY_OVERLAP, QOV_ENTRY_DUPLICATE, QOV_ENTRY_DUPLICATE},
       {{QOV_PROBLEM_DUPLICATE, 2, 0},
        {QOV_PROBLEM_OVERLAP, 3, 0},
        {QOV_PROBLEM_DUPLICATE, 4, 1},
        {QOV_PROBLEM_DUPLICATE, 5, 0}}},
      {"an empty member inside another shares no byte",
       Directory({Slot("A.TXT", 3300, 4), Slot("B.TXT", 3302, 0)}) + "abcd",
       {0, 0},
       {}},
      // An add cut short after its slot went in: empty, with bytes behind it that nothing claims.
      {"an interrupted add",
       Directory({Slot("A.TXT", 3300, 3), Slot("B.TXT", 3303, 0)}) + "abc" + "xyz",
       {0, QOV_ENTRY_INTERRUPTED},
       {{QOV_PROBLEM_INTERRUPTED_ADD, 1, -1}}},
      {"an interrupted add, a member added behind it",
       Directory({Slot("A.TXT", 3300, 3), Slot("B.TXT", 3303, 0), Slot("C.TXT", 3306, 2)}) +
           "abcxyzde",
       {0, QOV_ENTRY_INTERRUPTED, 0},
       {{QOV_PROBLEM_INTERRUPTED_ADD, 1, -1}}},
      {"an empty member whose bytes behind it are the next member's",
       Directory({Slot("A.TXT", 3300, 3), Slot("B.TXT", 3303, 0), Slot("C.TXT", 3303, 2)}) +
           "abcde",
       {0, 0, 0},
       {}},
      {"a member inside the Directory",
       Directory({Slot("A.TXT", 3300, 1), Slot("B.TXT", 100, 5)}) + "a",
       {0, QOV_ENTRY_IN_DIRECTORY},
       {{QOV_PROBLEM_IN_DIRECTORY, 1, -1}}},
      {"names that leave the folder",
       Directory({Slot("..\\X", 3300, 0), Slot("C:X", 3300, 0), Slot("\\X", 3300, 0),
                  Slot("A/../../X", 3300, 0)}),
       {QOV_ENTRY_UNSAFE_NAME, QOV_ENTRY_UNSAFE_NAME, QOV_ENTRY_UNSAFE_NAME, QOV_ENTRY_UNSAFE_NAME},
       {{QOV_PROBLEM_UNSAFE_NAME, 0, -1},
        {QOV_PROBLEM_UNSAFE_NAME, 1, -1},
        {QOV_PROBLEM_UNSAFE_NAME, 2, -1},
        {QOV_PROBLEM_UNSAFE_NAME, 3, -1}}},
      {"names no DOS file has",
       Directory({Slot("A*.TXT", 3300, 0), Slot("A\x01", 3300, 0),
                  std::string("\0B", 2) + Slot("", 3300, 0).substr(2)}),
       {QOV_ENTRY_BAD_NAME, QOV_ENTRY_BAD_NAME, QOV_ENTRY_BAD_NAME},
       {{QOV_PROBLEM_BAD_NAME, 0, -1},
        {QOV_PROBLEM_BAD_NAME, 1, -1},
        {QOV_PROBLEM_BAD_NAME, 2, -1}}},
      {"names of folders",
       Directory({Slot("DIR\\", 3300, 0), Slot("DIR/", 3300, 0), Slot(".", 3300, 0),
                  Slot("X\\.", 3300, 0), Slot("X.", 3300, 0), Slot(".\\Y", 3300, 0)}),
       {QOV_ENTRY_FOLDER_NAME, QOV_ENTRY_FOLDER_NAME | QOV_ENTRY_DUPLICATE, QOV_ENTRY_FOLDER_NAME,
        QOV_ENTRY_FOLDER_NAME, 0, 0},
       {{QOV_PROBLEM_FOLDER_NAME, 0, -1},
        {QOV_PROBLEM_FOLDER_NAME, 1, -1},
        {QOV_PROBLEM_DUPLICATE, 1, 0},
        {QOV_PROBLEM_FOLDER_NAME, 2, -1},
        {QOV_PROBLEM_FOLDER_NAME, 3, -1}}},
      {"the same name twice, in another case and separator",
       Directory({Slot("SUB\\A.TXT", 3300, 0), Slot("C.TXT", 3300, 0), Slot("sub/a.txt", 3300, 0)}),
       {0, 0, QOV_ENTRY_DUPLICATE},
       {{QOV_PROBLEM_DUPLICATE, 2, 0}}},
      {"counts of 2^31 or more",
       Directory({Slot("A.TXT", 3300, 0), Slot("B.TXT", "E4 0C 00 00", "FF FF FF FF"),
                  Slot("C.TXT", "00 00 00 80", "00 00 00 00")}),
       {0, QOV_ENTRY_HUGE_COUNT | QOV_ENTRY_PAST_END, QOV_ENTRY_HUGE_COUNT | QOV_ENTRY_PAST_END},
       {{QOV_PROBLEM_HUGE_COUNT, 1, -1}, {QOV_PROBLEM_HUGE_COUNT, 2, -1}}},
      {"used slots after a free one",
       Directory({Slot("A.TXT", 3300, 0), Zeros(22), Slot("C.TXT", 3300, 0), Zeros(22),
                  Slot("E.TXT", 3300, 0)}),
       {0},
       {{QOV_PROBLEM_HIDDEN_SLOT, 2, -1}, {QOV_PROBLEM_HIDDEN_SLOT, 4, -1}}},
      // Slot 0 claims 0x756A2078 bytes at 0x6F66206E, slot 1 0x2E676F64 at 0x20797A61.
      {"not an archive: a text",
       "The quick brown fox jumps over the lazy dog.",
       {QOV_ENTRY_PAST_END, QOV_ENTRY_PAST_END | QOV_ENTRY_IN_DIRECTORY},
       {{QOV_PROBLEM_NOT_ARCHIVE, 0, -1},
        {QOV_PROBLEM_MEMBER_CUT, 0, -1},
        {QOV_PROBLEM_MEMBER_CUT, 1, -1},
        {QOV_PROBLEM_IN_DIRECTORY, 1, -1},
        {QOV_PROBLEM_DIRECTORY_CUT, 2, -1}}},
      {"not an archive: slot 0's DataOffset 44, the Directory 2 slots",
       Slot("A.TXT", 44, 2) + Slot("B.TXT", 46, 1) + "abc",
       {0, 0},
       {{QOV_PROBLEM_NOT_ARCHIVE, 0, -1}, {QOV_PROBLEM_DIRECTORY_CUT, 2, -1}}},
      {"slot 0's DataOffset with its top bit",
       Directory({Slot("A", "00 00 00 80", "00 00 00 00")}),
       {},
       {{QOV_PROBLEM_NOT_ARCHIVE, 0, -1}}},
      {"a free slot 0 with a top-bit DataOffset",
       Directory({Slot("", "00 00 00 80", "00 00 00 00")}),
       {},
       {{QOV_PROBLEM_NOT_ARCHIVE, 0, -1}}},
      {"cut inside the Directory",
       Sound.substr(0, 100),
       {QOV_ENTRY_PAST_END, QOV_ENTRY_PAST_END},
       {{QOV_PROBLEM_MEMBER_CUT, 0, -1},
        {QOV_PROBLEM_MEMBER_CUT, 1, -1},
        {QOV_PROBLEM_DIRECTORY_CUT, 4, -1}}},
      {"an empty file", "", {}, {{QOV_PROBLEM_DIRECTORY_CUT, 0, -1}}},
      // 0x81 is no character of CP1252; a name is not damaged by its code page.
      {"a name byte the code page lacks",
       Directory({Slot("A\x81", 3300, 0)}),
       {QOV_ENTRY_NAME_LOSSY},
       {},
       "CP1252"},
  };
}

TEST(Damage, EachFlagAndProblemWhereItBelongs) {
  for (const DamageCase& c : Cases()) {
    ScratchDir dir;
    WriteFile(dir / "A.QOV", c.archive);
    Handle handle(dir / "A.QOV", QOV_READ);
    // Opening succeeds in each case, the empty file and the plain text included: damage shows in
    // the flags and problems, not in the status of the open.
    ASSERT_EQ(handle.status, QOV_OK) << c.what;
    if (c.codePage != nullptr) {
      // This has to come before the entries are read, as whether a name converts depends on the
      // code page.
      ASSERT_EQ(qov_set_codepage(handle.get(), c.codePage), QOV_OK);
    }
    std::vector<unsigned> flags;
    unsigned count = 0;
    // A count that fails leaves the list empty, so {} in a case stands for no entries and for
    // entries that cannot be counted alike.
    if (qov_entry_count(handle.get(), &count) == QOV_OK) {
      for (const qov_entry& entry : EntriesOf(handle.get())) flags.push_back(entry.flags);
    }
    EXPECT_EQ(flags, c.flags) << c.what;
    // The case with the most problems, the plain text, has 5.
    qov_problem list[16];
    size_t found = 0;
    ASSERT_EQ(qov_check(handle.get(), list, 16, &found), QOV_OK) << c.what;
    std::vector<Problem> problems;
    // `found` may exceed the room given, so the second bound keeps the loop inside the array.
    for (size_t i = 0; i < found && i < 16; ++i) {
      problems.push_back({list[i].kind, list[i].slot, list[i].other});
    }
    EXPECT_EQ(problems, c.problems) << c.what;
  }
}

// The file ends at 3300, so both members of 9 bytes are cut, and both claim bytes 3300 to 3308,
// which gives the overlap at slot 1.
TEST(Check, CountsAllProblemsButFillsOnlyTheRoomGiven) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({Slot("..", 3300, 9), Slot("*", 3300, 9)}));
  Handle handle(dir / "A.QOV", QOV_READ);
  qov_problem list[2] = {{-7, -7, -7}, {-7, -7, -7}};
  size_t found = 0;
  // The room stated is one less than the array has, so a write beyond it would land on the second
  // element and replace its -7.
  ASSERT_EQ(qov_check(handle.get(), list, 1, &found), QOV_OK);
  // Member cut, unsafe name; member cut, overlap, bad name.
  EXPECT_EQ(found, 5u);
  EXPECT_EQ(list[0].kind, QOV_PROBLEM_MEMBER_CUT);
  EXPECT_EQ(list[1].kind, -7);
  // A null list is accepted with no room, so a caller can ask for the count alone.
  ASSERT_EQ(qov_check(handle.get(), nullptr, 0, &found), QOV_OK);
  EXPECT_EQ(found, 5u);
}

}  // namespace
