// Short names on their own: the characters kept, the number that makes one unique, and how
// much of the name a longer number leaves.
#include "services/short_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct ShortCase {
  std::string name;
  unsigned taken;  // ~1 to ~taken are taken already
  std::string shortName;
};

TEST(ShortName, AsDosAndWindowsMadeThem) {
  const ShortCase cases[] = {
      {"longfilename.txt", 0, "longfi~1.txt"},
      {"longfilename.txt", 1, "longfi~2.txt"},
      {"longfilename.txt", 9, "longf~10.txt"},
      {"longfilename.txt", 99, "long~100.txt"},
      {"long name.with.dots.html", 0, "longna~1.htm"},
      {"a+b,c;d=e[f]g.txt", 0, "a_b_c_~1.txt"},
      {".profile-backup", 0, "profil~1"},
      {"без имени файл.текст", 0, "безиме~1.тек"},
      {"...", 0, "_~1"},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.name + " with " + std::to_string(c.taken) + " taken");
    const std::string made = ShortName(c.name, [&](const std::string& candidate) {
      const size_t tilde = candidate.rfind('~');
      return std::stoul(candidate.substr(tilde + 1)) <= c.taken;
    });
    EXPECT_EQ(made, c.shortName);
  }
}

// In less room, as below a folder, the extension is cut first, then the name, to one character.
TEST(ShortName, InTheRoomAFolderLeaves) {
  const std::pair<size_t, std::string> cases[] = {
      {12, "longfi~1.txt"}, {7, "l~1.txt"}, {5, "l~1.t"}, {4, "lo~1"}, {3, "l~1"}, {2, ""},
  };
  for (const auto& [room, shortName] : cases) {
    SCOPED_TRACE(room);
    EXPECT_EQ(ShortName(
                  "longfilename.txt", [](const std::string&) { return false; }, room),
              shortName);
  }
  // A longer number takes characters of the name; where none is left, there is no short name.
  const auto singleDigitsTaken = [](const std::string& c) { return c.size() - c.find('~') == 2; };
  EXPECT_EQ(ShortName("longfilename", singleDigitsTaken, 4), "l~10");
  EXPECT_EQ(ShortName("longfilename", singleDigitsTaken, 3), "");
}

TEST(ShortName, WhatIsOneAlready) {
  for (const char* name : {"A.TXT", "README", "ABCDEFGH.TXT", "ПРИВЕТ.ТХТ"}) {
    EXPECT_TRUE(IsShortName(name)) << name;
  }
  for (const char* name :
       {"ABCDEFGHI.TXT", "A.TEXT", "A B.TXT", "A.B.C", ".PROFILE", "A+B", "NAME."}) {
    EXPECT_FALSE(IsShortName(name)) << name;
  }
}

}  // namespace
