// A run started with descriptor 0, 1 or 2 closed opens it on /dev/null first, so the archive
// never gets that descriptor and no FailureReport or console line is ever written into it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

const std::string Archive = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                       Slot("NODIR\\X.TXT", "E4 0C 00 00", "03 00 00 00")}) +
                            "abc";

struct Case {
  const char* what;
  std::vector<std::string> arguments;
  const char* report;                // the FailureReport's code; nullptr for none
  std::vector<std::string> entries;  // the folder afterwards
};

TEST(ClosedStandardStream, FailingRunLeavesTheArchiveAsItWas) {
  const Case cases[] = {
      {"add of a missing file", {"-a", "arc.qov", "none.txt"}, "002", {"ARC.QOV"}},
      {"listing into a missing folder", {"-l", "arc.qov", "nodir\\l.txt"}, "003", {"ARC.QOV"}},
      {"extraction of no such member", {"-e", "arc.qov", "nosuch"}, nullptr, {"ARC.QOV"}},
      {"extraction into a missing folder", {"-e", "arc.qov", "*.*"}, "003", {"A.TXT", "ARC.QOV"}},
  };
  for (int closed = 0; closed <= 2; ++closed) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", descriptor " + std::to_string(closed) + " closed");
      ScratchDir dir;
      WriteFile(dir / "ARC.QOV", Archive);
      RunOptions options;
      options.closedDescriptor = closed;
      const RunResult run = RunDeqov(c.arguments, dir.path(), options);
      EXPECT_EQ(run.exitCode, c.report != nullptr ? std::stoi(c.report) : 2);
      EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV").substr(0, 44)), ToHex(Archive.substr(0, 44)));
      EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == Archive) << "the archive changed";
      EXPECT_EQ(Entries(dir.path()), c.entries);
      // The report goes to standard output, or nowhere when that is closed.
      if (closed != 1 && c.report != nullptr) {
        EXPECT_TRUE(IsFailureReport(run.out, c.report)) << run.out;
      } else {
        EXPECT_EQ(run.out, "");
      }
    }
  }
}

}  // namespace
