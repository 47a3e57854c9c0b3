// qov extract: what lands where and with which bytes, the selection by names and patterns,
// standard output, --keep-old-files, members cut short, the progress line, and the safety
// cases: whatever the output folder holds and whatever names the archive has, nothing outside
// the folder changes.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Keys are paths below root with a leading slash. Values read "dir", "link <target>" or "file
// <link count> <contents>", so "file 1 alpha" is a file with a single name holding alpha. With
// links false the count plays no part in the comparison, which a test needs when the run itself
// takes a hard link away.
std::map<std::string, std::string> Tree(const std::string& root, bool links = true) {
  return FolderTree(root, links);
}

// ASSERT_EQ returns from the function it stands in, so this helper has to return void, and a
// failure here is recorded without ending the test that called it.
void MakeFolder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// The target is stored as written and need not exist. A relative one is resolved from the folder
// the link is in: "../outside" in out/ means the sibling of out/.
void MakeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// Binding a Unix socket to a path is what creates the entry in the file system.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // Strictly less, so that at least one zero byte of the cleared sun_path remains after the copy
  // and ends the path. The limit is small (108 bytes on Linux), so the scratch folder's path has
  // to be short.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  // The entry stays in the folder after the descriptor is closed, since only unlinking or
  // replacing it takes it away. That leaves the run a socket nobody listens on.
  close(fd);
}

// A.TXT "alpha", DATA\B.BIN "bcd", ПРИВЕТ.TXT "ok" (CP866 names).
const std::string ThreeMembers =
    Directory({Slot("A.TXT", "E4 0C 00 00", "05 00 00 00"),
               Slot("DATA\\B.BIN", "E9 0C 00 00", "03 00 00 00"),
               Slot(Hex("8F 90 88 82 85 92") + ".TXT", "EC 0C 00 00", "02 00 00 00")}) +
    "alphabcdok";

// The offsets in the slots are little-endian and count from the start of the archive, and the
// directory takes the first 3300 bytes. So E4 0C is 3300, where alpha starts; E9 0C is 3305, for
// bcd after its 5 bytes; and EC 0C is 3308, for ok. New members must keep this sum right.
TEST(QovExtract, EverythingIntoAFolderThatIsCreated) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", ThreeMembers);
  // Neither new nor new/deep exists yet, so the run has to make both levels, and DATA below them
  // for the second member.
  const RunResult run = RunQov({"extract", "-C", "new/deep", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Tree(dir / "new"), (std::map<std::string, std::string>{
                                   {"/deep", "dir"},
                                   {"/deep/A.TXT", "file 1 alpha"},
                                   {"/deep/DATA", "dir"},
                                   {"/deep/DATA/B.BIN", "file 1 bcd"},
                                   {"/deep/ПРИВЕТ.TXT", "file 1 ok"},
                               }));
}

TEST(QovExtract, IntoTheCurrentFolderByDefault) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", ThreeMembers);
  // The option stands after the operand here, so options have to be accepted in that place too.
  // The archive is in the same folder and has to remain beside what is extracted.
  const RunResult run = RunQov({"extract", "ARC.QOV", "--directory=."}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"A.TXT", "ARC.QOV", "DATA", "ПРИВЕТ.TXT"}));
}

// One run and what it should select; two tests share the type. The first name also labels the row
// in failure messages, so names must not be empty. The paths in extracted must be listed in byte
// order, because both tests compare them with a sorted list.
struct Selection {
  std::vector<std::string> names;
  std::vector<std::string> extracted;  // below out/
  int exitCode;
  std::string err;
};

// A name matches whatever its case, Cyrillic included, and with either separator. It has to match
// in full: "A" does not find A.TXT, and "b.bin" does not find DATA\B.BIN. An operand that finds
// nothing gets its own message, in the order given, and makes the exit code 2, yet the members
// found by other operands are still extracted.
TEST(QovExtract, NamesAndPatternsSelectMembers) {
  const Selection selections[] = {
      {{"A.TXT"}, {"/A.TXT"}, 0, ""},
      {{"a.txt"}, {"/A.TXT"}, 0, ""},
      {{"привет.txt"}, {"/ПРИВЕТ.TXT"}, 0, ""},
      {{"Привет.TXT"}, {"/ПРИВЕТ.TXT"}, 0, ""},
      {{"data/b.bin"}, {"/DATA", "/DATA/B.BIN"}, 0, ""},
      {{"DATA\\B.BIN"}, {"/DATA", "/DATA/B.BIN"}, 0, ""},
      {{"*.txt"}, {"/A.TXT", "/ПРИВЕТ.TXT"}, 0, ""},
      {{"*.TXT", "data/*"}, {"/A.TXT", "/DATA", "/DATA/B.BIN", "/ПРИВЕТ.TXT"}, 0, ""},
      {{"?.txt"}, {"/A.TXT"}, 0, ""},
      {{"[ab].txt"}, {"/A.TXT"}, 0, ""},
      {{"A"}, {}, 2, "qov: ARC.QOV: A: not found in the archive\n"},
      {{"a.txt", "nope*", "b.bin"},
       {"/A.TXT"},
       2,
       "qov: ARC.QOV: nope*: not found in the archive\n"
       "qov: ARC.QOV: b.bin: not found in the archive\n"},
  };
  for (const Selection& s : selections) {
    SCOPED_TRACE(s.names[0]);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", ThreeMembers);
    std::vector<std::string> arguments{"extract", "-C", "out", "ARC.QOV"};
    arguments.insert(arguments.end(), s.names.begin(), s.names.end());
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, s.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, s.err);
    std::vector<std::string> extracted;
    // The map gives its paths in byte order, which puts a folder before its contents and the
    // Cyrillic name after the ASCII ones. Folders made on the way count too, hence "/DATA" in the
    // rows that select B.BIN.
    for (const auto& [path, what] : Tree(dir / "out")) extracted.push_back(path);
    EXPECT_EQ(extracted, s.extracted);
  }
}

// An operand that is a member's whole name selects that name only; one that is no member's
// name is a pattern.
TEST(QovExtract, AWholeNameIsNoPattern) {
  const std::string archive =
      Directory({Slot("A[1].TXT", 3300, 1), Slot("A1.TXT", 3301, 1), Slot("B1.TXT", 3302, 1),
                 Slot("C*.TXT", 3303, 1), Slot("CX.TXT", 3304, 1)}) +
      "abcde";
  // "C*.TXT" is a member's name and so selects just that one, although as a pattern it would take
  // CX.TXT as well; "c?.txt" is no member's name and takes both. In the same way "A[1].TXT" leaves
  // A1.TXT alone, while "B[1].TXT", which no member is called, finds B1.TXT.
  const Selection selections[] = {
      {{"A[1].TXT"}, {"/A[1].TXT"}, 0, ""},
      {{"a[1].txt"}, {"/A[1].TXT"}, 0, ""},
      {{"A[1].TXT", "A1.TXT"}, {"/A1.TXT", "/A[1].TXT"}, 0, ""},
      {{"B[1].TXT"}, {"/B1.TXT"}, 0, ""},
      {{"[AB]1.TXT"}, {"/A1.TXT", "/B1.TXT"}, 0, ""},
      {{"C*.TXT"}, {"/C*.TXT"}, 0, ""},
      {{"c?.txt"}, {"/C*.TXT", "/CX.TXT"}, 0, ""},
  };
  for (const Selection& s : selections) {
    SCOPED_TRACE(s.names[0]);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    // With -O the members' bytes go to standard output, so the names that -v reports are read from
    // standard error, one to a line.
    std::vector<std::string> arguments{"extract", "-O", "-v", "ARC.QOV"};
    arguments.insert(arguments.end(), s.names.begin(), s.names.end());
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, s.exitCode);
    std::vector<std::string> extracted;
    // Each step starts just past a newline. For "A1.TXT\n" at goes from 0 to 7, which is the size,
    // and the loop ends. The slash is added to give the names the form the rows use.
    for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
      extracted.push_back("/" + run.err.substr(at, run.err.find('\n', at) - at));
    }
    // The names come in the archive's order, A[1].TXT before A1.TXT, but the rows are in byte
    // order, where the digit 1 comes before the bracket.
    std::sort(extracted.begin(), extracted.end());
    EXPECT_EQ(extracted, s.extracted);
  }
}

// The length and the letter of a member's contents tell which one it was, so out shows not only
// the new names but also which member got which. The options follow the archive on the command
// line; the rows that fill them give names to select.
struct DuplicateCase {
  const char* what;
  std::vector<std::string> names;  // members of 1, 2, 3... bytes: "a", "bb", "ccc"...
  std::vector<std::string> options;
  std::map<std::string, std::string> out;  // below out/
  std::string err;
};

// Every member of a name used before is kept, under the name export and mount show it as.
TEST(QovExtract, MembersOfOneNameAreAllKept) {
  const std::string Renamed = ": an earlier member or folder has the name; extracted as ";
  // The first member keeps its name and a later one gets the first free number: with SAME~1
  // already stored, the second SAME becomes SAME~2. The number goes after the extension, as in
  // a.txt~1. When a file has the name a folder needs, the folder is renamed, so DIR\A lands in
  // DIR~1. Folders whose names differ only in case are one folder, spelled as it was first, and
  // sharing it brings no message: data\B.TXT goes to DATA/B.TXT.
  const DuplicateCase cases[] = {
      {"two of one name",
       {"SAME", "SAME"},
       {},
       {{"/SAME", "file 1 a"}, {"/SAME~1", "file 1 bb"}},
       "qov: ARC.QOV: SAME" + Renamed + "SAME~1\n"},
      {"three, and a name that is one of the new ones",
       {"SAME", "SAME~1", "SAME"},
       {},
       {{"/SAME", "file 1 a"}, {"/SAME~1", "file 1 bb"}, {"/SAME~2", "file 1 ccc"}},
       "qov: ARC.QOV: SAME" + Renamed + "SAME~2\n"},
      {"a file where a later member wants a folder",
       {"DIR", "DIR\\A"},
       {},
       {{"/DIR", "file 1 a"}, {"/DIR~1", "dir"}, {"/DIR~1/A", "file 1 bb"}},
       "qov: ARC.QOV: DIR\\A" + Renamed + "DIR~1/A\n"},
      {"a name selects both",
       {"ONE", "SAME", "SAME"},
       {"same"},
       {{"/SAME", "file 1 bb"}, {"/SAME~1", "file 1 ccc"}},
       "qov: ARC.QOV: SAME" + Renamed + "SAME~1\n"},
      {"the new names are no stored names: they select nothing",
       {"SAME", "SAME", "B"},
       {"SAME~1"},
       {},
       "qov: ARC.QOV: SAME~1: not found in the archive\n"},
      {"names that differ in the case of a to z are one file's",
       {"CASE", "case"},
       {},
       {{"/CASE", "file 1 a"}, {"/case~1", "file 1 bb"}},
       "qov: ARC.QOV: case" + Renamed + "case~1\n"},
      {"and so are names that differ in their separators too",
       {"DATA\\A.TXT", "data/a.txt", "data\\B.TXT"},
       {},
       {{"/DATA", "dir"},
        {"/DATA/A.TXT", "file 1 a"},
        {"/DATA/a.txt~1", "file 1 bb"},
        {"/DATA/B.TXT", "file 1 ccc"}},
       "qov: ARC.QOV: data/a.txt" + Renamed + "DATA/a.txt~1\n"},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> slots;
    std::string data;
    // Member i is i + 1 copies of the letter i places after a. Its offset has to be taken before
    // its bytes are added to data: for three members the offsets are 3300, 3301 and 3303.
    for (size_t i = 0; i < c.names.size(); ++i) {
      slots.push_back(Slot(c.names[i], static_cast<uint32_t>(3300 + data.size()),
                           static_cast<uint32_t>(i + 1)));
      data += std::string(i + 1, static_cast<char>('a' + i));
    }
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory(slots) + data);
    std::vector<std::string> arguments{"extract", "-C", "out", "ARC.QOV"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult run = RunQov(arguments, dir.path());
    // The exit code follows from the row: 1 when members were extracted and there was something to
    // warn of, 2 when an operand found nothing and out/ stays empty.
    EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : c.out.empty() ? 2 : 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Tree(dir / "out"), c.out);
  }
}

// To standard output every member goes, one after the other, with nothing to rename.
TEST(QovExtract, MembersOfOneNameToStandardOutput) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("SAME", "E4 0C 00 00", "05 00 00 00"),
                                        Slot("SAME", "E9 0C 00 00", "06 00 00 00")}) +
                                 "firstsecond");
  const RunResult run = RunQov({"extract", "-O", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "firstsecond");
  EXPECT_EQ(run.err, "");
}

// Patterns match characters, not bytes, with the case of Cyrillic letters folded as in whole
// names; ranges go by code point, so ё is not in [а-я].
TEST(QovExtract, PatternsMatchCharactersNotBytes) {
  // ЁЖ.TXT "1", ФОТО.JPG "2", A.TXT "3", ЯМА "4" (CP866 names).
  const std::string archive =
      Directory({Slot(Hex("F0 86") + ".TXT", "E4 0C 00 00", "01 00 00 00"),
                 Slot(Hex("94 8E 92 8E") + ".JPG", "E5 0C 00 00", "01 00 00 00"),
                 Slot("A.TXT", "E6 0C 00 00", "01 00 00 00"),
                 Slot(Hex("9F 8C 80"), "E7 0C 00 00", "01 00 00 00")}) +
      "1234";
  const std::pair<const char*, std::string> cases[] = {
      {"[Ф]*", "2"},
      {"[ф]*", "2"},
      {"[а-я]*", "24"},
      {"[А-Я]*", "24"},
      {"[!а-я]*", "13"},
      {"[ё]*", "1"},
      {"?ж.txt", "1"},
      {"??.TXT", "1"},
      {"????.*", "2"},
      {"[ёa]*.txt", "13"},
      {"*[а]", "4"},
      {"я?а", "4"},
      {"[[:alpha:]]*.txt", "13"},
      {"[]ё]*", "1"},
      {"[!]ёa]*", "24"},
  };
  for (const auto& [pattern, bytes] : cases) {
    SCOPED_TRACE(pattern);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", archive);
    const RunResult run = RunQov({"extract", "-O", "ARC.QOV", pattern}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, bytes);
    EXPECT_EQ(run.err, "");
  }
}

TEST(QovExtract, ToStandardOutput) {
  // No names at all select everything.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "alphabcdok"},
      {{"a.txt"}, "alpha"},
      {{"привет.txt", "a.txt"}, "alphaok"},  // in the archive's order, not the operands'
  };
  for (const auto& [names, bytes] : cases) {
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", ThreeMembers);
    std::vector<std::string> arguments{"extract", "-O", "ARC.QOV"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, bytes);
    EXPECT_EQ(run.err, "");
    // With -O nothing is written to disk, so the archive is still the only entry.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ARC.QOV"});
  }
}

// A reader that stops early ends qov quietly, by SIGPIPE, as it ends cat.
TEST(QovExtract, AReaderThatStopsEarlyEndsItQuietly) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV",
            Directory({Slot("BIG.BIN", "E4 0C 00 00", "00 00 10 00")}) + Pattern(1 << 20, 5));
  // The shell has to be bash, because PIPESTATUS, which holds the exit code of qov and not that of
  // head, is a bash array. The argument after the script becomes $0, which spares quoting the path
  // inside the script. The member of 1 MiB is far more than a pipe holds by default, so qov is
  // still writing when head leaves after 3 bytes.
  const RunResult run = RunTool(
      "/bin/bash",
      {"-c",
       "LANGUAGE= LC_ALL=C.UTF-8 \"$0\" extract -O ARC.QOV | head -c 3; echo \" ${PIPESTATUS[0]}\"",
       QovPath()},
      dir.path());
  // 141 is 128 + 13, the shell's code for a process ended by signal 13, SIGPIPE.
  EXPECT_EQ(run.out, Pattern(3, 5) + " 141\n");
  EXPECT_EQ(run.err, "");
}

// -k keeps existing files and says so, an error; --skip-old-files keeps them without a word.
TEST(QovExtract, KeepOldFilesLeavesExistingFilesAndSaysSo) {
  const std::string notReplaced =
      "qov: ARC.QOV: A.TXT: not replaced: File exists\n"
      "qov: ARC.QOV: ПРИВЕТ.TXT: not replaced: File exists\n";
  // When both options are given, --skip-old-files wins in either order: no message and exit code
  // 0.
  const struct {
    std::vector<std::string> options;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"-k"}, 2, notReplaced},
      {{"--keep-old-files"}, 2, notReplaced},
      {{"--skip-old-files"}, 0, ""},
      {{"-k", "--skip-old-files"}, 0, ""},
      {{"--skip-old-files", "-k"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", ThreeMembers);
    MakeFolder(dir / "out");
    WriteFile(dir / "out/A.TXT", "old");
    // The link leads nowhere, yet it has to count as an existing file. A check that followed it
    // would find nothing there and let the member through.
    MakeLink("nowhere", dir / "out/ПРИВЕТ.TXT");
    std::vector<std::string> arguments{"extract"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-C", "out", "ARC.QOV"});
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // DATA/B.BIN had no older file in its way and is extracted as usual, even when the run ends
    // with 2.
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{
                                     {"/A.TXT", "file 1 old"},
                                     {"/DATA", "dir"},
                                     {"/DATA/B.BIN", "file 1 bcd"},
                                     {"/ПРИВЕТ.TXT", "link nowhere"},
                                 }));
    // Without -k the same run replaces them.
    const RunResult again = RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "out/A.TXT"), "alpha");
    // The link itself gives way to a regular file; the member is not written through it to
    // "nowhere".
    EXPECT_EQ(Tree(dir / "out").at("/ПРИВЕТ.TXT"), "file 1 ok");
  }
}

TEST(QovExtract, AMemberCutShortIsWrittenWithTheBytesHeldAndAWarning) {
  ScratchDir dir;
  // CUT.BIN starts at 3302 and claims E8 03, which is 1000 bytes, but the archive ends 10 bytes
  // after its start.
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00"),
                                        Slot("CUT.BIN", "E6 0C 00 00", "E8 03 00 00")}) +
                                 "ab0123456789");
  const std::string warning =
      "qov: ARC.QOV: CUT.BIN: cut short: the archive holds 10 of its 1000 bytes, written as "
      "they are\n";
  const RunResult run = RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path());
  // The code is 1, a warning, because what the archive holds was written. Standard output below
  // gets the same code and the same message.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, warning);
  EXPECT_EQ(ReadFile(dir / "out/A.TXT"), "ab");
  EXPECT_EQ(ReadFile(dir / "out/CUT.BIN"), "0123456789");
  const RunResult out = RunQov({"extract", "-O", "ARC.QOV", "cut.bin"}, dir.path());
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_EQ(out.out, "0123456789");
  EXPECT_EQ(out.err, warning);
}

// The output folder holds, before the run, what a row prepares; the archive has X.TXT "new-x"
// and D\Y.TXT "new-y". A sibling folder, outside, must come through unchanged.
struct SafetyCase {
  const char* what;
  void (*prepare)(const ScratchDir& dir);
  int exitCode;
  std::string err;
  std::map<std::string, std::string> out;  // what out/ holds afterwards
};

// SafetyCases copies this map while it is itself being built. Objects at namespace scope are
// initialized in the order they are defined within a source file, so this one has to stay above
// it.
const std::map<std::string, std::string> BothRestored = {
    {"/D", "dir"}, {"/D/Y.TXT", "file 1 new-y"}, {"/X.TXT", "file 1 new-x"}};

// Whatever non-folder has the place of X.TXT is replaced, not opened and written to: a link, a
// FIFO or a socket gives way to a new file. A linked folder on the path is followed only while it
// stays inside out/, and an absolute link counts as leading outside even when its target is below
// out/. A refused member leaves the other one extracted and makes the exit code 2.
const SafetyCase SafetyCases[] = {
    {"an older file that nobody may write, longer than the member",
     [](const ScratchDir& d) {
       // Longer than "new-x", so that writing over it without cutting it would leave a tail of old
       // bytes.
       WriteFile(d / "out/X.TXT", "an older, longer file");
       // Without write permission the file cannot be opened for writing by an ordinary user, but
       // replacing its name only needs permission on the folder.
       ASSERT_EQ(chmod((d / "out/X.TXT").c_str(), 0444), 0);
     },
     0, "", BothRestored},
    {"a link to a file outside",
     [](const ScratchDir& d) { MakeLink("../outside/victim", d / "out/X.TXT"); }, 0, "",
     BothRestored},
    {"a link to it in another case is another name",
     [](const ScratchDir& d) { MakeLink("../outside/victim", d / "out/x.txt"); },
     0,
     "",
     {{"/D", "dir"},
      {"/D/Y.TXT", "file 1 new-y"},
      {"/X.TXT", "file 1 new-x"},
      {"/x.txt", "link ../outside/victim"}}},
    {"a dangling link", [](const ScratchDir& d) { MakeLink("../outside/made", d / "out/X.TXT"); },
     0, "", BothRestored},
    {"a link to a folder outside",
     [](const ScratchDir& d) { MakeLink("../outside", d / "out/X.TXT"); }, 0, "", BothRestored},
    {"a hard link to a file outside",
     [](const ScratchDir& d) {
       // Both names now lead to the same file, so writing into out/X.TXT would change the victim.
       // The count of 1 expected afterwards shows that X.TXT has become a file of its own.
       ASSERT_EQ(link((d / "outside/victim").c_str(), (d / "out/X.TXT").c_str()), 0);
     },
     0, "", BothRestored},
    {"a FIFO", [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d / "out/X.TXT").c_str(), 0644), 0); },
     0, "", BothRestored},
    {"a socket", [](const ScratchDir& d) { MakeSocket(d / "out/X.TXT"); }, 0, "", BothRestored},
    {"a linked folder leading outside",
     [](const ScratchDir& d) { MakeLink("../outside", d / "out/D"); },
     2,
     "qov: ARC.QOV: D\\Y.TXT: not extracted: a folder on its path is a symbolic link leading "
     "outside the folder\n",
     {{"/D", "link ../outside"}, {"/X.TXT", "file 1 new-x"}}},
    {"a linked folder by an absolute path",
     [](const ScratchDir& d) { MakeLink(d / "out/in", d / "out/D"); },
     2,
     "qov: ARC.QOV: D\\Y.TXT: not extracted: a folder on its path is a symbolic link leading "
     "outside the folder\n",
     {{"/D", "link "}, {"/X.TXT", "file 1 new-x"}}},
    {"a linked folder staying inside",
     [](const ScratchDir& d) {
       // Y.TXT is expected under /in, where the link leads, and /D has to remain a link.
       MakeFolder(d / "out/in");
       MakeLink("in", d / "out/D");
     },
     0,
     "",
     {{"/D", "link in"},
      {"/X.TXT", "file 1 new-x"},
      {"/in", "dir"},
      {"/in/Y.TXT", "file 1 new-y"}}},
    {"a file where a folder is needed",
     [](const ScratchDir& d) { WriteFile(d / "out/D", "d"); },
     2,
     "qov: ARC.QOV: D\\Y.TXT: not extracted: Not a directory\n",
     {{"/D", "file 1 d"}, {"/X.TXT", "file 1 new-x"}}},
    {"a folder where the file goes",
     [](const ScratchDir& d) { MakeFolder(d / "out/X.TXT"); },
     2,
     "qov: ARC.QOV: X.TXT: cannot extract: Is a directory\n",
     {{"/D", "dir"}, {"/D/Y.TXT", "file 1 new-y"}, {"/X.TXT", "dir"}}},
};

TEST(QovExtract, WhatIsInTheFolderNeverLeadsOutOfIt) {
  for (const SafetyCase& c : SafetyCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({Slot("X.TXT", "E4 0C 00 00", "05 00 00 00"),
                                          Slot("D\\Y.TXT", "E9 0C 00 00", "05 00 00 00")}) +
                                   "new-xnew-y");
    // outside/ lies next to out/, which is what makes "../outside" in the rows lead to it.
    MakeFolder(dir / "outside");
    WriteFile(dir / "outside/victim", "victim");
    MakeFolder(dir / "out");
    // This has to come before the snapshot of outside/, so that the comparison shows the changes
    // of the run alone.
    c.prepare(dir);
    // Link counts aside: a hard link replaced in out/ is one link fewer on the victim.
    const auto outside = Tree(dir / "outside", false);
    const RunResult run = RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    auto out = Tree(dir / "out");
    // An absolute link's target depends on the scratch folder's name.
    if (c.out.count("/D") && c.out.at("/D") == "link ") out["/D"] = "link ";
    EXPECT_EQ(out, c.out);
    // Comparing the whole folder also catches a new file, such as the "made" that the dangling
    // link points to.
    EXPECT_EQ(Tree(dir / "outside", false), outside);
    EXPECT_EQ(ReadFile(dir / "outside/victim"), "victim");
  }
}

// Where the kernel has no openat2, no symbolic link on a member's path is followed, not even one
// that stays inside; the rest of the safety is the same.
TEST(QovExtract, WithoutOpenat2NoLinkedFolderIsFollowed) {
  // The second row is the one that differs from a run with openat2: there D, linked to "in", would
  // be followed, and here it is refused as well.
  const std::pair<const char*, std::string> links[] = {{"../outside", "link ../outside"},
                                                       {"in", "link in"}};
  for (const auto& [target, kept] : links) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Directory({Slot("X.TXT", "E4 0C 00 00", "05 00 00 00"),
                                          Slot("D\\Y.TXT", "E9 0C 00 00", "05 00 00 00"),
                                          Slot("IN\\Z\\W.TXT", "EE 0C 00 00", "01 00 00 00")}) +
                                   "new-xnew-yw");
    MakeFolder(dir / "outside");
    MakeFolder(dir / "out");
    MakeFolder(dir / "out/in");
    // No victim is made in this test, so this link dangles; following it would create the file in
    // outside/. It is the last part of the member's path and is replaced, unlike the linked folder
    // D.
    MakeLink("../outside/victim", dir / "out/X.TXT");
    MakeLink(target, dir / "out/D");
    RunOptions english;
    // The messages are compared word for word in English, so the run must not pick up the language
    // of the machine.
    english.environment = {"LANGUAGE=", "LC_ALL=C.UTF-8"};
    // The tool gets qov's path and arguments as its own arguments and runs qov from there.
    const RunResult run = RunTool(WITHOUT_OPENAT2, {QovPath(), "extract", "-C", "out", "ARC.QOV"},
                                  dir.path(), english);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
              "qov: ARC.QOV: D\\Y.TXT: not extracted: a folder on its path is a symbolic link "
              "that is not followed\n");
    // IN and in are two folders, so IN/Z/W.TXT needs two new levels. That shows folders are still
    // made and entered when links are not followed.
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{
                                     {"/D", kept},
                                     {"/IN", "dir"},
                                     {"/IN/Z", "dir"},
                                     {"/IN/Z/W.TXT", "file 1 w"},
                                     {"/X.TXT", "file 1 new-x"},
                                     {"/in", "dir"},
                                 }));
    EXPECT_EQ(Tree(dir / "outside"), (std::map<std::string, std::string>{}));
  }
}

TEST(QovExtract, NamesThatWouldLeaveTheFolderOrHoldControlBytesAreRefused) {
  // A name is refused when it starts with either separator, has a drive letter, or climbs above
  // the folder through "..". A last part that is empty or "." names a folder. Control bytes appear
  // in the message as \x01 or \x0a, so that they cannot break up the line. The literal with \x01
  // is split because the B after it would otherwise be read as another hex digit.
  const std::pair<std::string, std::string> names[] = {
      {"/ABS.TXT", "qov: ../ARC.QOV: /ABS.TXT: not extracted: the name would leave the folder\n"},
      {"\\ABS.TXT", "qov: ../ARC.QOV: \\ABS.TXT: not extracted: the name would leave the folder\n"},
      {"C:X.TXT", "qov: ../ARC.QOV: C:X.TXT: not extracted: the name would leave the folder\n"},
      {"..\\X.TXT", "qov: ../ARC.QOV: ..\\X.TXT: not extracted: the name would leave the folder\n"},
      {"A\\..\\..\\X",
       "qov: ../ARC.QOV: A\\..\\..\\X: not extracted: the name would leave the folder\n"},
      {"A\x01"
       "B",
       "qov: ../ARC.QOV: A\\x01B: not extracted: name holds control characters or invalid UTF-8\n"},
      {"A\nB",
       "qov: ../ARC.QOV: A\\x0aB: not extracted: name holds control characters or invalid "
       "UTF-8\n"},
      {"SUB\\", "qov: ../ARC.QOV: SUB\\: not extracted: name of a folder, not of a file\n"},
      {"SUB/.", "qov: ../ARC.QOV: SUB/.: not extracted: name of a folder, not of a file\n"},
      {"SUB\\.", "qov: ../ARC.QOV: SUB\\.: not extracted: name of a folder, not of a file\n"},
      {".", "qov: ../ARC.QOV: .: not extracted: name of a folder, not of a file\n"},
  };
  for (const auto& [name, err] : names) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    // OK.TXT comes first and is expected in out/ in each row: a refused name does not undo the
    // rest of the run.
    WriteFile(dir / "ARC.QOV", Directory({Slot("OK.TXT", "E4 0C 00 00", "02 00 00 00"),
                                          Slot(name, "E6 0C 00 00", "03 00 00 00")}) +
                                   "okbad");
    // out/ lies one level down, so a name that climbed out of it, such as ..\X.TXT, would land in
    // work/, inside the tree that is compared below.
    MakeFolder(dir / "work");
    MakeFolder(dir / "work/out");
    const RunResult run = RunQov({"extract", "-C", "out", "../ARC.QOV"}, dir / "work");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string>{
                                    {"/ARC.QOV", "file 1 " + ReadFile(dir / "ARC.QOV")},
                                    {"/work", "dir"},
                                    {"/work/out", "dir"},
                                    {"/work/out/OK.TXT", "file 1 ok"},
                                }));
  }
}

TEST(QovExtract, AMemberNeverReplacesTheArchiveItself) {
  ScratchDir dir;
  // Extracted into the archive's own folder, the first member has the very name of the file being
  // read. B.TXT, after it, still has to come out.
  const std::string archive = Directory({Slot("ARC.QOV", "E4 0C 00 00", "02 00 00 00"),
                                         Slot("B.TXT", "E6 0C 00 00", "01 00 00 00")}) +
                              "xyb";
  WriteFile(dir / "ARC.QOV", archive);
  const RunResult run = RunQov({"extract", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qov: ARC.QOV: ARC.QOV: not extracted: it would replace the archive itself\n");
  EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
  EXPECT_EQ(ReadFile(dir / "B.TXT"), "b");
}

// A write that fails half way (the file size limit) leaves neither the file nor a temporary one.
TEST(QovExtract, AFailedWriteLeavesNoFileBehind) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV",
            Directory({Slot("BIG.BIN", "E4 0C 00 00", "88 13 00 00")}) + Pattern(5000, 3));
  MakeFolder(dir / "out");
  RunOptions options;
  // The member is 88 13, or 5000 bytes, so writing it passes the limit of 4096 with part of it
  // already on disk.
  options.fileSizeLimit = 4096;
  const RunResult run = RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path(), options);
  EXPECT_EQ(run.exitCode, 2);
  // Passing the limit also raises SIGXFSZ, which by default ends the process. The message and exit
  // code 2 show that qov gets the failed write as an error and can tidy up after it.
  EXPECT_EQ(run.err, "qov: ARC.QOV: BIG.BIN: cannot extract: File too large\n");
  EXPECT_EQ(Entries(dir / "out"), std::vector<std::string>{});
}

// A member of 8 MiB (the archive sparse) with standard error on a terminal, then on a pipe.
TEST(QovExtract, AProgressLineOnlyOnATerminal) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("BIG.BIN", "E4 0C 00 00", "00 00 80 00")}));
  // The file grows to the 3300 bytes of the directory plus the 8 MiB (00 00 80 00) the slot
  // claims, so the member is not cut short. The added part reads as zeros and need not take up
  // disk space.
  SetLength(dir / "ARC.QOV", 3300 + 8 * 1024 * 1024);
  const TerminalResult terminal = RunQovOnTerminal({"extract", "-C", "out", "ARC.QOV"}, dir.path());
  EXPECT_EQ(terminal.exitCode, 0);
  EXPECT_EQ(terminal.out, "");
  // The carriage return takes the cursor back to the start of the line, so the progress text is
  // drawn there.
  ExpectProgressLine(terminal.terminal, "\rqov: ARC.QOV: BIG.BIN: ");
  EXPECT_EQ(FileSize(dir / "out/BIG.BIN"), 8 * 1024 * 1024);

  // A fresh folder, so that this run does the same work as the first and differs only in where
  // standard error goes.
  const RunResult piped = RunQov({"extract", "-C", "again", "ARC.QOV"}, dir.path());
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
