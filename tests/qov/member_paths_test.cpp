// The paths export and mount give members: separators, names made safe the bsdtar way, names
// that are left empty, and every path distinct from every other and from every folder.

#include "services/member_paths.h"

#include "format/member_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One archive's worth of members. The three lists run in parallel, entry i of each belonging to
// slot i, and must be equally long, since the test checks only the number of paths before it
// indexes changes too.
struct Case {
  const char* what;
  std::vector<std::string> names;  // of slots 0, 1, ...
  std::vector<std::string> paths;
  // Path flags or'ed together. 0 also covers a path that differs from the name only by its
  // separators, by dropped empty or . parts, or by a folder spelled as an earlier member spelled
  // it.
  std::vector<unsigned> changes;
};

// The order of names within a row matters, since an earlier slot's path stands and a later one
// gives way. With A\B, A\B\C and A\B\D, slot 0 makes A/B a file, so slot 1 needs another folder
// and gets A/B~1/C; slot 2 follows into that same folder as A/B~1/D instead of opening A/B~2.
const Case Cases[] = {
    {"plain names stay", {"A.TXT", "README"}, {"A.TXT", "README"}, {0, 0}},
    {"both separators make folders",
     {"SUB\\A.TXT", "SUB/B.TXT", "X\\Y/Z"},
     {"SUB/A.TXT", "SUB/B.TXT", "X/Y/Z"},
     {0, 0, 0}},
    {"empty and . parts go silently",
     {"A\\\\B", ".\\C", "D\\.\\E\\"},
     {"A/B", "C", "D/E"},
     {0, 0, 0}},
    {"leading separators go",
     {"\\ROOT.TXT", "//X", "/\\Y"},
     {"ROOT.TXT", "X", "Y"},
     {PathMadeSafe, PathMadeSafe, PathMadeSafe}},
    {"a drive letter goes, with the separators after it",
     {"C:X.TXT", "d:\\Y.TXT", "\\C:\\Z"},
     {"X.TXT", "Y.TXT", "Z"},
     {PathMadeSafe, PathMadeSafe, PathMadeSafe}},
    {"only a leading drive letter counts", {"A\\C:B", "1:X"}, {"A/C:B", "1:X"}, {0, 0}},
    {".. parts are dropped",
     {"..\\EVIL", "A/../../UP", "B\\..", "...\\C"},
     {"EVIL", "A/UP", "B", ".../C"},
     {PathMadeSafe, PathMadeSafe, PathMadeSafe, 0}},
    {"nothing left: named after the slot",
     {"", "\\", "..", "C:"},
     {"SLOT000", "SLOT001", "SLOT002", "SLOT003"},
     {PathNoName, PathMadeSafe | PathNoName, PathMadeSafe | PathNoName, PathMadeSafe | PathNoName}},
    {"a second member of a name gets ~1, a third ~2",
     {"X.TXT", "X.TXT", "Y", "X.TXT"},
     {"X.TXT", "X.TXT~1", "Y", "X.TXT~2"},
     {0, PathRenamed, 0, PathRenamed}},
    {"a real ~1 name keeps its place; the copy takes the next",
     {"X", "X~1", "X"},
     {"X", "X~1", "X~2"},
     {0, 0, PathRenamed}},
    {"names the same only once made safe",
     {"A", "\\A"},
     {"A", "A~1"},
     {0, PathMadeSafe | PathRenamed}},
    {"names the same but for the case of a to z are one file",
     {"a.txt", "A.TXT", "a.TXT"},
     {"a.txt", "A.TXT~1", "a.TXT~2"},
     {0, PathRenamed, PathRenamed}},
    {"the separators and the case of a to z are one file's too",
     {"DATA\\A.TXT", "data/a.txt", "data\\B.TXT"},
     {"DATA/A.TXT", "DATA/a.txt~1", "DATA/B.TXT"},
     {0, PathRenamed, 0}},
    {"the case of other letters counts",
     {"\u042F.TXT", "\u044F.TXT"},
     {"\u042F.TXT", "\u044F.TXT"},
     {0, 0}},
    {"a file where a folder is wanted: the folder moves, and stays moved",
     {"A", "A\\B", "A\\C"},
     {"A", "A~1/B", "A~1/C"},
     {0, PathRenamed, PathRenamed}},
    {"a folder where a file is wanted: the file moves",
     {"A\\B", "A"},
     {"A/B", "A~1"},
     {0, PathRenamed}},
    {"a moved folder never merges into a real one of its new name",
     {"A", "A~1\\X", "A\\Y"},
     {"A", "A~1/X", "A~2/Y"},
     {0, 0, PathRenamed}},
    {"deeper folders are checked at every level",
     {"A\\B", "A\\B\\C", "A\\B\\D"},
     {"A/B", "A/B~1/C", "A/B~1/D"},
     {0, PathRenamed, PathRenamed}},
    {"folders beyond the members' number are taken as surely as files",
     {"A\\B\\C\\D\\E\\F\\G\\H\\I\\J.TXT", "a\\b\\c\\d\\e\\f\\g\\h\\i\\j.txt", "A\\B\\C"},
     {"A/B/C/D/E/F/G/H/I/J.TXT", "A/B/C/D/E/F/G/H/I/j.txt~1", "A/B/C~1"},
     {0, PathRenamed, PathRenamed}},
    {"a slot name that a member has already",
     {"SLOT001", ""},
     {"SLOT001", "SLOT001~1"},
     {0, PathNoName | PathRenamed}},
};

// The judgement libqov gives the entries.
bool LeavesTheFolder(const std::string& name) {
  // The flaws come as a set of bits. The mask keeps the one asked about, so a name with other
  // flaws alone gives false.
  return (TextNameFlawsOf(reinterpret_cast<const uint8_t*>(name.data()), name.size()) &
          LeavesFolder) != 0;
}

TEST(MemberPaths, Table) {
  for (const Case& c : Cases) {
    std::vector<NamedSlot> members;
    for (size_t i = 0; i < c.names.size(); ++i) {
      // The flag is computed from the name, not listed in the table, so a row also depends on what
      // the format code says of that name.
      members.push_back({static_cast<unsigned>(i), c.names[i], LeavesTheFolder(c.names[i])});
    }
    const std::vector<MemberPath> paths = MemberPaths(members);
    // Fatal, because the loop below indexes the row's lists by the result's size. A mismatch ends
    // the whole test, so later rows do not run.
    ASSERT_EQ(paths.size(), c.paths.size()) << c.what;
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(paths[i].slot, i) << c.what;
      EXPECT_EQ(paths[i].path, c.paths[i]) << c.what << ", name " << i << ": " << c.names[i];
      EXPECT_EQ(paths[i].changes, c.changes[i]) << c.what << ", name " << i << ": " << c.names[i];
    }
  }
}

// The slots here differ from the positions in the list: the empty name at index 1 has slot 42 and
// must become SLOT042, padded to three digits, not SLOT001.
TEST(MemberPaths, NamesOfSlotsFollowTheSlotNumber) {
  const std::vector<MemberPath> paths =
      MemberPaths({{7, "A", false}, {42, "", false}, {149, "..", true}});
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[1].path, "SLOT042");
  EXPECT_EQ(paths[2].path, "SLOT149");
}

// Slot 0 keeps the plain name and each later slot takes the next free number, so slot 149 ends at
// ~149, with three digits.
TEST(MemberPaths, AFullDirectoryOfOneNameStaysDistinct) {
  std::vector<NamedSlot> members;
  for (unsigned slot = 0; slot < 150; ++slot) members.push_back({slot, "SAME", false});
  const std::vector<MemberPath> paths = MemberPaths(members);
  EXPECT_EQ(paths[0].path, "SAME");
  EXPECT_EQ(paths[1].path, "SAME~1");
  EXPECT_EQ(paths[149].path, "SAME~149");
}

// The folders come outermost first, each as a full path from the root, without the path itself; a
// path with no separator has none.
TEST(MemberPaths, EnclosingFolders) {
  EXPECT_EQ(EnclosingFolders("A"), std::vector<std::string>{});
  // The parentheses around the vector keep the macro from splitting its arguments at the comma
  // inside the braces.
  EXPECT_EQ(EnclosingFolders("A/B/C"), (std::vector<std::string>{"A", "A/B"}));
}

}  // namespace
