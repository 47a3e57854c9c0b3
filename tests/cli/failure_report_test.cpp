/*
 * Provokes file errors and checks the report printed for them: its format, its code, the matching
 * exit code and the location that identifies the failing check. Most tests build a scratch folder
 * with a read-only archive, a damaged one and a file to add, then run one command that must fail.
 * Locations are compared between commands, between two builds of the program and with the text
 * quoted in the documents. Failures of a full disk are produced by limiting the file size of the
 * run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "sample_archives.h"
#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// The location of the FailureReport for `code` that `out` holds, or "" when it holds none.
std::string LocationIn(const std::string& out, const std::string& code) {
  // An empty result stands for a malformed report or another code, so callers can check the whole
  // format by comparing with "".
  return IsFailureReport(out, code) ? ReportLocation(out) : "";
}

struct FailureCase {
  const char* what;
  std::vector<std::string> arguments;
  const char* code;
  int exitCode;
  // Bytes a file may reach during the run; -1 in the rows that need no limit.
  long fileSizeLimit;
  bool stdoutToFile;
};

// Code and exit code are the same number in each row, as 002 and 2. The limit of 100 bytes is far
// below the 3300 of a Directory, so the add fails while writing it.
const FailureCase FailureCases[] = {
    {"list, missing archive", {"-l", "missing.qov", "out.txt"}, "002", 2, -1, false},
    {"add, missing file to add", {"-a", "new.qov", "missing.txt"}, "002", 2, -1, false},
    {"extract, missing archive", {"-e", "missing.qov", "x"}, "002", 2, -1, false},
    {"add, read-only archive", {"-a", "ro.qov", "data.txt"}, "005", 5, -1, false},
    {"list, archive in a missing folder", {"-l", "nodir\\a.qov", "out.txt"}, "003", 3, -1, false},
    {"list, slot 0 DataOffset with its top bit set",
     {"-l", "big.qov", "out.txt"},
     "215",
     215,
     -1,
     false},
    {"add, the disk fills up", {"-a", "new.qov", "data.txt"}, "101", 101, 100, false},
    {"standard output to a file", {"-l", "missing.qov", "out.txt"}, "002", 2, -1, true},
};

void PrepareFolder(const ScratchDir& folder) {
  WriteFile(folder / "ro.qov", OneMemberArchive());
  MakeReadOnly(folder / "ro.qov");
  std::string big = OneMemberArchive();
  // Byte 17 is the highest byte of slot 0's little-endian DataOffset: E4 0C 00 00, or 3300,
  // becomes E4 0C 00 80, which is negative as a signed 32-bit number.
  big[17] = '\x80';
  WriteFile(folder / "big.qov", big);
  WriteFile(folder / "data.txt", "hi");
}

// The 33 bytes are 14 for "Runtime error ", 3 digits, 4 for " at ", 9 for the location, the full
// stop, and CR LF.
TEST(FailureReport, IsOneLineOf33BytesOnStandardOutput) {
  for (const FailureCase& c : FailureCases) {
    ScratchDir folder;
    PrepareFolder(folder);
    RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    options.stdoutToFile = c.stdoutToFile;
    const RunResult run = RunDeqov(c.arguments, folder.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_NE(LocationIn(run.out, c.code), "") << c.what << ": " << ToHex(run.out);
    EXPECT_EQ(run.err, "") << c.what;
  }
}

// The archives fail in different ways: one is absent, one is a directory, and one opens but holds
// an unusable offset.
TEST(FailureReport, TheListingIsNotCreatedWhenTheArchiveCannotBeOpened) {
  ScratchDir folder;
  PrepareFolder(folder);
  ASSERT_EQ(mkdir((folder / "dir.qov").c_str(), 0755), 0);
  for (const char* archive : {"missing.qov", "dir.qov", "big.qov"}) {
    // The result is not looked at, since other tests cover the codes; only the absence of the
    // listing counts here.
    RunDeqov({"-l", archive, "out.txt"}, folder.path());
    EXPECT_FALSE(FileExists(folder / "OUT.TXT")) << archive;
  }
}

// All three commands fail with 002, so the location alone tells which check failed.
TEST(FailureReport, EachCheckSitePrintsALocationOfItsOwn) {
  ScratchDir folder;
  PrepareFolder(folder);
  const std::string list =
      LocationIn(RunDeqov({"-l", "missing.qov", "o"}, folder.path()).out, "002");
  const std::string add =
      LocationIn(RunDeqov({"-a", "new.qov", "missing.txt"}, folder.path()).out, "002");
  const std::string extract =
      LocationIn(RunDeqov({"-e", "missing.qov", "x"}, folder.path()).out, "002");
  // These come first because an empty location would differ from a real one and let the
  // comparisons below pass without a report.
  ASSERT_NE(list, "");
  ASSERT_NE(add, "");
  ASSERT_NE(extract, "");
  EXPECT_NE(list, add);
  EXPECT_NE(list, extract);
  EXPECT_NE(add, extract);
  // The same site prints the same location every time, whatever the names.
  EXPECT_EQ(LocationIn(RunDeqov({"-L", "other.qov", "p"}, folder.path()).out, "002"), list);
}

// Each check names its site, and the site its location, so a location stays what it is when
// code moves: deqov_moved is deqov built from sources whose every line stands 40 lines further
// down.
TEST(FailureReport, ALocationStaysWhenTheLinesAroundItsSiteMove) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    long fileSizeLimit;
  };
  const Case cases[] = {
      {"list, missing archive", {"-l", "missing.qov", "out.txt"}, -1},
      {"list, DirectoryEnd with its top bit set", {"-l", "big.qov", "out.txt"}, -1},
      {"add, missing file to add", {"-a", "new.qov", "missing.txt"}, -1},
      {"add, read-only archive", {"-a", "ro.qov", "data.txt"}, -1},
      {"add, the disk fills up in the Directory", {"-a", "new.qov", "data.txt"}, 100},
      {"extract, missing archive", {"-e", "missing.qov", "x"}, -1},
      {"extract, the disk fills up in the copy", {"-e", "five.qov", "*.*"}, 1000},
  };
  std::vector<std::string> locations;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reports[2];
    for (int moved = 0; moved < 2; ++moved) {
      // Each build gets a fresh folder, so nothing the first run leaves behind can change how the
      // second one fails.
      ScratchDir folder;
      PrepareFolder(folder);
      // The size 88 13 00 00 is 5000, so extraction under the 1000-byte limit fails partway
      // through the copy.
      WriteFile(folder / "five.qov",
                Directory({Slot("FIVE.BIN", "E4 0C 00 00", "88 13 00 00")}) + Pattern(5000, 1));
      RunOptions options;
      options.fileSizeLimit = c.fileSizeLimit;
      if (moved == 1) options.program = DEQOV_MOVED;
      reports[moved] = RunDeqov(c.arguments, folder.path(), options).out;
    }
    // The code is read from the report itself, at offset 14 behind "Runtime error ", so this
    // checks the format without expecting a particular code.
    EXPECT_TRUE(IsFailureReport(reports[0], reports[0].substr(14, 3))) << ToHex(reports[0]);
    EXPECT_EQ(reports[1], reports[0]);
    locations.push_back(ReportLocation(reports[0]));
  }
  // Sorting puts equal locations side by side, which std::unique needs; it returns the end only
  // when there was no duplicate.
  std::sort(locations.begin(), locations.end());
  EXPECT_EQ(std::unique(locations.begin(), locations.end()), locations.end())
      << "two of these sites print one location";
}

// What README.md and the manual quote is what the program prints for that example.
TEST(FailureReport, TheDocumentsQuoteTheLocationThatTheProgramPrints) {
  ScratchDir folder;
  const RunResult run = RunDeqov({"-e", "missing.qov", "nothing"}, folder.path());
  ASSERT_TRUE(IsFailureReport(run.out, "002")) << ToHex(run.out);
  // The 33 bytes less CR LF, since the documents quote the line without its ending.
  const std::string printed = run.out.substr(0, 31);  // without CR LF
  // Matches any code and location, so an outdated quotation is found and fails the comparison
  // instead of being passed over.
  static const std::regex Quoted("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  for (const char* document : {"README.md", "docs/deqov.1", "docs/FORMAT.md"}) {
    SCOPED_TRACE(document);
    const std::string text = ReadFile(std::string(DEQOV_DOCUMENTS) + "/" + document);
    int quoted = 0;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), Quoted);
         found != std::sregex_iterator(); ++found, ++quoted) {
      EXPECT_EQ(found->str(), printed);
    }
    // FORMAT.md may quote no report, but any it does quote must still match; the other two must
    // quote at least one.
    if (std::string(document) != "docs/FORMAT.md") {
      EXPECT_GT(quoted, 0);
    }
  }
}

// A reader that has gone away does not change the exit code: the report cannot be delivered,
// but the run still ends with its ErrorCode instead of dying of SIGPIPE.
TEST(FailureReport, ExitCodeStandsWhenStandardOutputIsAClosedPipe) {
  ScratchDir dir;
  RunOptions options;
  options.stdoutReaderGone = true;
  EXPECT_EQ(RunDeqov({"-l", "missing.qov", "out.txt"}, dir.path(), options).exitCode, 2);
}

}  // namespace
