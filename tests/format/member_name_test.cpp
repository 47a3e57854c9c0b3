/*
 * Checks the rules for member names taken as paths: what is wrong with a name, which of its parts
 * may be kept below a folder, how long it is and when two names match. Flaws are bits that can
 * occur together, and the tables compare the whole set, so a flag too many fails as well as one
 * too few. The checks for plain names, file names and UTF-8 text share one table type and differ
 * in what they add to the common rules.
 */
#include "format/member_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Gives a pointer into `s` itself, valid while the string lives; for a temporary that is the end
// of the full expression, so it must not be stored.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

unsigned Flaws(const std::string& name) {
  return NameFlawsOf(Bytes(name), name.size());
}

struct FlawCase {
  std::string name;
  unsigned flaws;
};

// A drive is one Latin letter and a colon at the start, so AB: and 1:X pass. A parent part is
// exactly two dots between separators or ends, so ..A and ... pass. Both slashes separate parts.
TEST(NameFlaws, WhatKeepsANameFromBeingAFileBelowTheCurrentFolder) {
  const FlawCase cases[] = {
      {"README.TXT", 0},
      {"SUB\\A.TXT", 0},
      {"SUB/A.TXT", 0},
      {".\\A", 0},
      {"..A", 0},
      {"A..", 0},
      {"...", 0},
      {"A:", DriveName},
      {"AB:", 0},
      {"", EmptyName},
      {"\\X", AbsoluteName},
      {"/ETC/X", AbsoluteName},
      {"C:X", DriveName},
      {"c:\\X", DriveName},
      {"Z:", DriveName},
      {"1:X", 0},
      {"\x80:X", 0},  // a Cyrillic letter is no drive
      {"..", ParentPart},
      {"..\\X", ParentPart},
      {"A/../../X", ParentPart},
      {"A\\..", ParentPart},
      {"\\..\\X", AbsoluteName | ParentPart},
      {"A\x01", ControlByte},
      {"A\x1F.TXT", ControlByte},
      {"A\x20.TXT", 0},
      {"A\x7F", 0},
      {"*.*", WildcardByte},
      {"A?.TXT", WildcardByte},
      {"C:\\..\\*\x07", DriveName | ParentPart | WildcardByte | ControlByte},
  };
  for (const FlawCase& c : cases) EXPECT_EQ(Flaws(c.name), c.flaws) << c.name;
}

// The names of folders, which FileNameFlawsOf adds to the flaws above.
TEST(NameFlaws, ANameOfAFolderIsNoFileName) {
  // A name is a folder's when it ends in a separator or its last part is a single dot. A closing
  // .. counts as ParentPart alone, and A. is an ordinary name.
  const FlawCase cases[] = {
      {"README.TXT", 0},
      {"SUB\\A.TXT", 0},
      {".\\A", 0},
      {"A.", 0},
      {"A..", 0},
      {"...", 0},
      {"", EmptyName},
      {"DIR\\", FolderName},
      {"DIR/", FolderName},
      {"A//", FolderName},
      {".", FolderName},
      {"X\\.", FolderName},
      {"X/.", FolderName},
      {"./", FolderName},
      {"\\", AbsoluteName | FolderName},
      {"C:\\", DriveName | FolderName},
      {"..", ParentPart},
      {"A\\..", ParentPart},
      {"..\\", ParentPart | FolderName},
      {"*\\", WildcardByte | FolderName},
  };
  for (const FlawCase& c : cases) {
    EXPECT_EQ(FileNameFlawsOf(Bytes(c.name), c.name.size()), c.flaws) << c.name;
    // NameFlawsOf is unchanged: the same flaws without FolderName.
    EXPECT_EQ(Flaws(c.name), c.flaws & ~FolderName) << c.name;
  }
}

// A name read in a code page: the flaws of its bytes, and C1 controls and broken UTF-8 too.
TEST(NameFlaws, TextInUtf8) {
  // U+FFFD spelled out in valid UTF-8 passes while a broken sequence does not, so the two must be
  // told apart when decoding. C2 9F is flagged as a control, and C2 A0, the next character, is
  // not.
  const FlawCase cases[] = {
      {"\xD0\x90\xD0\xAB.TXT", 0},  // "АЫ.TXT"
      {"1:A", 0},
      {"C:X", DriveName},
      {"../X", ParentPart},
      {"X\\", FolderName},
      {"A\x7F", 0},
      {"A\xC2\x85", ControlByte},  // U+0085
      {"A\xC2\x9F", ControlByte},
      {"A\xC2\xA0", 0},      // U+00A0
      {"A\xEF\xBF\xBD", 0},  // U+FFFD
      {"A\xFF", ControlByte},
      {"A\xD0", ControlByte},  // a sequence cut short
      {"*\x01", WildcardByte | ControlByte},
  };
  for (const FlawCase& c : cases) {
    EXPECT_EQ(TextNameFlawsOf(Bytes(c.name), c.name.size()), c.flaws) << c.name;
  }
}

// Empty parts, . and .. are dropped, and .. does not take back the part before it: A/../../UP
// keeps A and UP. Drives are cut off only while nothing has been kept, one after another, so
// C:\D:X leaves X but A\C:B keeps C:B.
TEST(KeptParts, WhatStaysBelowTheFolder) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"A.TXT", {"A.TXT"}},
      {"SUB\\A/B", {"SUB", "A", "B"}},
      {"A\\\\.\\B\\", {"A", "B"}},
      {"C:\\D:X", {"X"}},
      {"\\C:\\..\\Y", {"Y"}},
      {"A\\C:B", {"A", "C:B"}},
      {"1:X", {"1:X"}},
      {"A/../../UP", {"A", "UP"}},
      {"...\\C", {"...", "C"}},
      {"", {}},
      {"..", {}},
  };
  for (const auto& [name, expected] : cases) {
    NamePart parts[8];
    const size_t count = KeptPartsOf(Bytes(name), name.size(), parts, 8);
    std::vector<std::string> kept;
    for (size_t i = 0; i < count; ++i) kept.push_back(name.substr(parts[i].start, parts[i].length));
    EXPECT_EQ(kept, expected) << name;
  }
  // Parts past the room given are counted, not written.
  NamePart one[1];
  EXPECT_EQ(KeptPartsOf(Bytes("A/B/C"), 5, one, 1), 3u);
  EXPECT_EQ(one[0].length, 1u);
}

TEST(NameFlaws, GroupsForTheCallers) {
  EXPECT_EQ(LeavesFolder, AbsoluteName | DriveName | ParentPart);
  EXPECT_EQ(NoDosName, EmptyName | ControlByte | WildcardByte);
}

// The field holds 12 bytes and needs no NUL, so a name that fills it has length 12. A NUL in the
// first byte gives 0 even though a B follows.
TEST(OutputName, MemberNameCutAtItsFirstNul) {
  struct {
    std::string name;
    size_t length;
  } cases[] = {{std::string("A.TXT\0\0\0\0\0\0\0", 12), 5},
               {"SUB/NOTES1.T", 12},
               {std::string("\0B\0\0\0\0\0\0\0\0\0\0", 12), 0},
               {std::string("AB\0CD\0\0\0\0\0\0\0", 12), 2}};
  for (const auto& c : cases) {
    MemberName name;
    for (int i = 0; i < MemberNameLength; ++i) name.chars[i] = static_cast<uint8_t>(c.name[i]);
    EXPECT_EQ(OutputNameLength(name), c.length) << c.name;
  }
}

TEST(UpperCase, OnlyTheLettersAToZ) {
  // The signs @ [ ` { stand directly beside the two letter ranges and catch a bound that is off by
  // one. A0 and E0 are small Cyrillic letters in CP866 and stay as they are.
  std::string bytes = "az AZ 09 @[`{ \xA0\xE0\x80";
  UpperCaseBytes(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(bytes, "AZ AZ 09 @[`{ \xA0\xE0\x80");
}

// The colon has to lie within the length given, so one byte is not enough.
TEST(DriveLetter, LetterThenColon) {
  EXPECT_TRUE(StartsWithDriveLetter(Bytes("a:"), 2));
  EXPECT_TRUE(StartsWithDriveLetter(Bytes("Z:\\"), 3));
  EXPECT_FALSE(StartsWithDriveLetter(Bytes("C"), 1));
  EXPECT_FALSE(StartsWithDriveLetter(Bytes("@:"), 2));
  EXPECT_FALSE(StartsWithDriveLetter(Bytes("[:"), 2));
  EXPECT_FALSE(StartsWithDriveLetter(Bytes("`:"), 2));
  EXPECT_FALSE(StartsWithDriveLetter(Bytes("{:"), 2));
}

TEST(MemberNameBeginsWith, ExactBytesAtMostTwelve) {
  // Only 12 of the 14 bytes belong to the name: README.TXT takes 10, so a request may add two NULs
  // but not three. An empty request matches.
  const MemberName name = MemberNameOf(Bytes(std::string("README.TXT\0\0\0\0", 14)));
  struct {
    std::string requested;
    bool match;
  } cases[] = {{"R", true},
               {"README.TXT", true},
               {std::string("README.TXT\0\0", 12), true},
               {std::string("README.TXT\0\0\0", 13), false},
               {"README.TXT2", false},
               {"readme.txt", false},
               {"", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(MemberNameBeginsWith(name, Bytes(c.requested), c.requested.size()), c.match)
        << c.requested;
  }
}

// Only A to Z are folded: A0 and 80 are the small and capital form of one Cyrillic letter in CP866
// and still count as different.
TEST(SameOutputName, CaseOfAToZAndEitherSeparator) {
  struct {
    std::string a, b;
    bool same;
  } cases[] = {{"A.TXT", "a.txt", true}, {"SUB\\X", "sub/x", true}, {"A.TXT", "A.TX", false},
               {"\xA0", "\x80", false},  {"A\\B", "A\\B", true},    {"A_B", "A/B", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(SameOutputName(Bytes(c.a), c.a.size(), Bytes(c.b), c.b.size()), c.same)
        << c.a << " " << c.b;
  }
}

}  // namespace
