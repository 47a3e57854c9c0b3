// qov list: names, the long form and the JSON document, byte for byte; the JSON read back by
// python3's json module and by jq; the archives it cannot list.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// A.TXT (5 bytes), DATA\B.BIN (3), ПРИВЕТ.TXT (CP866 8F 90 88 82 85 92, 2 bytes).
const std::string ThreeMembers =
    Directory({Slot("A.TXT", "E4 0C 00 00", "05 00 00 00"),
               Slot("DATA\\B.BIN", "E9 0C 00 00", "03 00 00 00"),
               Slot(Hex("8F 90 88 82 85 92") + ".TXT", "EC 0C 00 00", "02 00 00 00")}) +
    "alphabcdok";

// A name with a control byte and an escape character, and a member that the archive ends in.
const std::string Damaged = Directory({Slot("X\x01Y\x1B", "E4 0C 00 00", "01 00 00 00"),
                                       Slot("CUT.BIN", "E5 0C 00 00", "E8 03 00 00")}) +
                            "xcut";

// The directory takes the first 3300 bytes, so the first member's data starts at 3300 (E4 0C, low
// byte first), the next at 3300 + 5 = 3305 and the last at 3305 + 3 = 3308. The columns are slot,
// size, offset, status and name, and the total adds the sizes: 5 + 3 + 2 = 10.
const std::string ThreeMembersLong =
    "  0          5       3300 ok      A.TXT\n"
    "  1          3       3305 ok      DATA\\B.BIN\n"
    "  2          2       3308 ok      ПРИВЕТ.TXT\n"
    "3 members, 10 bytes\n";

// One run of list that must succeed: the options go between the command and the archive's name,
// and out is the whole of standard output.
struct ListCase {
  const char* what;
  // A std::string and not a C string, because the directory holds zero bytes, at which a C string
  // would end.
  std::string archive;
  std::vector<std::string> options;
  std::string out;
};

// The status column is at least 7 wide and grows to the longest status in the listing: "ok" is
// followed by 6 spaces on its own, but by 14 beside "interrupted-add", which has 15 letters. The
// total counts the sizes that the directory claims, not the bytes present: the damaged archive
// gives 1 + 1000 = 1001, though only 3 bytes of CUT.BIN are there. An archive without members
// prints nothing as names, but still a total line in the long form.
const ListCase ListCases[] = {
    {"names", ThreeMembers, {}, "A.TXT\nDATA\\B.BIN\nПРИВЕТ.TXT\n"},
    {"long", ThreeMembers, {"-l"}, ThreeMembersLong},
    {"long, spelt out", ThreeMembers, {"--long"}, ThreeMembersLong},
    {"no members", Zeros(3300), {}, ""},
    {"no members, long", Zeros(3300), {"-l"}, "0 members, 0 bytes\n"},
    {"control bytes escaped", Damaged, {}, "X\\x01Y\\x1b\nCUT.BIN\n"},
    {"damage in the status column",
     Damaged,
     {"--long"},
     "  0          1       3300 bad-name X\\x01Y\\x1b\n"
     "  1       1000       3301 cut      CUT.BIN\n"
     "2 members, 1001 bytes\n"},
    {"a name of a folder in the status column",
     Directory({Slot("DIR\\", "E4 0C 00 00", "00 00 00 00")}),
     {"-l"},
     "  0          0       3300 folder-name DIR\\\n1 member, 0 bytes\n"},
    {"an interrupted add in the status column",
     Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                Slot("B.TXT", "E7 0C 00 00", "00 00 00 00")}) +
         "abcxyz",
     {"-l"},
     "  0          3       3300 ok              A.TXT\n"
     "  1          0       3303 interrupted-add B.TXT\n"
     "2 members, 3 bytes\n"},
    {"another code page", ThreeMembers, {"--charset", "CP437"}, "A.TXT\nDATA\\B.BIN\nÅÉêéàÆ.TXT\n"},
    {"one member, long",
     Directory({Slot("A", "E4 0C 00 00", "00 00 00 00")}),
     {"-l"},
     "  0          0       3300 ok      A\n1 member, 0 bytes\n"},
};

// Damage in an archive is reported only in the listing itself, so even the damaged cases must end
// with 0 and leave standard error empty.
TEST(QovList, OutputsByteForByte) {
  for (const ListCase& c : ListCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", c.archive);
    std::vector<std::string> arguments{"list"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("ARC.QOV");
    const RunResult run = RunQov(arguments, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// "stored" is the 12-byte name field of the slot in hex, padding zeros included, so it is always
// 24 digits, while "name" is the decoded text. The backslash in DATA\B.BIN is doubled once for
// JSON and once more for C++, hence four here. An empty "status" stands where the long form says
// ok.
const std::string ThreeMembersJson =
    "{\"format\": 2, \"archive\": \"ARC.QOV\", \"codepage\": \"CP866\", \"confidence\": 0.99, "
    "\"entries\": [\n"
    "  {\"slot\": 0, \"name\": \"A.TXT\", \"stored\": \"412e54585400000000000000\", "
    "\"offset\": 3300, \"size\": 5, \"held\": 5, \"status\": []},\n"
    "  {\"slot\": 1, \"name\": \"DATA\\\\B.BIN\", \"stored\": \"444154415c422e42494e0000\", "
    "\"offset\": 3305, \"size\": 3, \"held\": 3, \"status\": []},\n"
    "  {\"slot\": 2, \"name\": \"ПРИВЕТ.TXT\", \"stored\": \"8f90888285922e5458540000\", "
    "\"offset\": 3308, \"size\": 2, \"held\": 2, \"status\": []}\n"
    "]}\n";

TEST(QovList, JsonByteForByte) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", ThreeMembers);
  const RunResult run = RunQov({"list", "--json", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ThreeMembersJson);
  EXPECT_EQ(run.err, "");

  // With no entries the list closes on the same line, without the line breaks that surround
  // entries above, and the confidence is 1.00 where the three members gave 0.99.
  WriteFile(dir / "EMPTY.QOV", Zeros(3300));
  const RunResult empty = RunQov({"list", "--json", "EMPTY.QOV"}, dir.path());
  EXPECT_EQ(
      empty.out,
      "{\"format\": 2, \"archive\": \"EMPTY.QOV\", \"codepage\": \"CP866\", \"confidence\": 1.00, "
      "\"entries\": []}\n");
}

// What a script reads from the document: one line per member, the same through both readers.
const char PythonReader[] =
    "import json, sys\n"
    "d = json.load(sys.stdin)\n"
    "assert d['format'] == 2 and d['codepage'] == 'CP866' and d['confidence'] == 1, d\n"
    "print(d['archive'])\n"
    "for e in d['entries']:\n"
    "    print(e['slot'], repr(e['name']), e['stored'], e['offset'], e['size'], e['held'],\n"
    "          ','.join(e['status']) or '-')\n";

// Prints the fields in the same order as PythonReader, with "-" for an empty status list. @json
// puts the name back in quotes and escapes, so that control bytes show in the comparison.
const char JqFilter[] =
    ".archive, (.entries[] | \"\\(.slot) \\(.name | @json) \\(.stored) \\(.offset) \\(.size) "
    "\\(.held) \\(if (.status | length) == 0 then \"-\" else (.status | join(\",\")) end)\")";

TEST(QovList, JsonReadsBackInPythonAndJq) {
  ScratchDir dir;
  // The awkward cases: control bytes, a quote and a backslash, a byte CP866 maps to U+00A0, a
  // member cut short.
  const std::string archive = Directory({Slot("X\x01\"\\\x7F", "E4 0C 00 00", "01 00 00 00"),
                                         Slot(Hex("FF") + "A", "E5 0C 00 00", "01 00 00 00"),
                                         Slot("CUT.BIN", "E6 0C 00 00", "E8 03 00 00")}) +
                              "xyc";
  WriteFile(dir / "ARC.QOV", archive);
  // PythonReader asserts a confidence of exactly 1, which is expected here because the code page
  // is given and not worked out from the names.
  const RunResult list = RunQov({"list", "--json", "--charset", "CP866", "ARC.QOV"}, dir.path());
  ASSERT_EQ(list.exitCode, 0) << list.err;

  // The listing becomes the standard input of both readers, unchanged.
  RunOptions input;
  input.input = list.out;
  const RunResult python =
      RunTool("/usr/bin/env", {"python3", "-c", PythonReader}, dir.path(), input);
  EXPECT_EQ(python.exitCode, 0) << python.err;
  // The file ends at 3303 and CUT.BIN starts at 3302 (E6 0C), so it claims 1000 bytes and holds 1.
  // The byte FF becomes U+00A0, which repr shows as \xa0, and it is no damage: the status is "-".
  EXPECT_EQ(python.out,
            "ARC.QOV\n"
            "0 'X\\x01\"\\\\\\x7f' 5801225c7f00000000000000 3300 1 1 bad-name\n"
            "1 '\\xa0A' ff4100000000000000000000 3301 1 1 -\n"
            "2 'CUT.BIN' 4355542e42494e0000000000 3302 1000 1 cut\n");

  // Comes after the Python half, so that half is checked even where jq is not installed.
  if (!HaveTool("jq")) GTEST_SKIP() << "jq is not installed (.ci/packages.d/qov installs it)";
  const RunResult jq = RunTool("/usr/bin/env", {"jq", "-r", JqFilter}, dir.path(), input);
  EXPECT_EQ(jq.exitCode, 0) << jq.err;
  EXPECT_EQ(jq.out,
            "ARC.QOV\n"
            "0 \"X\\u0001\\\"\\\\\\u007f\" 5801225c7f00000000000000 3300 1 1 bad-name\n"
            "1 \"\u00a0A\" ff4100000000000000000000 3301 1 1 -\n"
            "2 \"CUT.BIN\" 4355542e42494e0000000000 3302 1000 1 cut\n");
}

// An operand that cannot be opened, and the one line expected on standard error. A newline in the
// name must come out as \x0a, or the message would break into two lines.
struct ListFailure {
  const char* what;
  const char* archive;  // the operand; the folder holds NO.QOV's absence and a folder DIR.QOV
  const char* err;
};

TEST(QovList, ArchivesThatCannotBeListed) {
  const ListFailure failures[] = {
      {"missing", "NO.QOV", "qov: NO.QOV: cannot open: No such file or directory\n"},
      {"a folder", "DIR.QOV", "qov: DIR.QOV: cannot open: Is a directory\n"},
      {"a name with a newline", "A\nB", "qov: A\\x0aB: cannot open: No such file or directory\n"},
  };
  for (const ListFailure& f : failures) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    // Each case has a new scratch folder, so the folder is made each time; without it the second
    // case would report a missing file.
    ASSERT_EQ(mkdir((dir / "DIR.QOV").c_str(), 0755), 0);
    const RunResult run = RunQov({"list", f.archive}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, f.err);
  }
}

// slot 0's DataOffset with its top bit set: deqov lists nothing and ends with 215. It points
// past the end of the file, so only --force reads it.
TEST(QovList, ACountOf2GiBInSlot0IsAnError) {
  ScratchDir dir;
  // The offset is stored low byte first, so 00 00 00 80 is 0x80000000 = 2147483648, exactly 2 GiB
  // and the smallest value that the message covers.
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "00 00 00 80", "01 00 00 00")}));
  const RunResult run = RunQov({"list", "--force", "ARC.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qov: ARC.QOV: damaged: a count in the directory is 2 GiB or more\n");
}

}  // namespace
