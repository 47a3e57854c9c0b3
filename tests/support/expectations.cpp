/*
 * Checks the outcome of a finished run against the forms the tests expect: silence, a runtime
 * error report or a console message. IsFailureReport and ReportLocation both rely on
 * ParseFailureReport, and ExpectFailure ties the reported code to the exit code.
 */
#include "support/expectations.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/scratch.h"

bool ParseFailureReport(const std::string& out, FailureReport& report) {
  static const std::regex Shape("Runtime error ([0-9]{3}) at (0000:[0-9A-F]{4})\\.\r\n");
  std::smatch match;
  // The fixed size is 14 + 3 + 4 + 9 + 1 + 2 = 33, and regex_match allows nothing before or after
  // the report.
  if (out.size() != 33 || !std::regex_match(out, match, Shape)) return false;
  report = {match[1], match[2]};
  return true;
}

bool IsFailureReport(const std::string& out, const std::string& code) {
  FailureReport report;
  return ParseFailureReport(out, report) && report.code == code;
}

std::string ReportLocation(const std::string& out) {
  FailureReport report;
  return ParseFailureReport(out, report) ? report.location : std::string();
}

void ExpectSilentSuccess(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

void ExpectFailure(const RunResult& run, const std::string& code) {
  EXPECT_TRUE(IsFailureReport(run.out, code)) << "standard output: " << ToHex(run.out);
  // Read as decimal with leading zeros dropped, so code "005" requires exit code 5.
  EXPECT_EQ(run.exitCode, std::stoi(code));
  EXPECT_EQ(run.err, "");
}

const std::string ArchiveFullOnConsole =
    Hex("07 D0 92 20 D0 B0 D1 80 D1 85 D0 B8 D0 B2 D0 B5 20 D1 81 D0 BB D0 B8 D1 88 D0 BA D0 BE "
        "D0 BC 20 D0 BC D0 BD D0 BE D0 B3 D0 BE 20 D1 84 D0 B0 D0 B9 D0 BB D0 BE D0 B2 21 20 48 "
        "D0 B5 D1 82 20 D0 BC D0 B5 D1 81 D1 82 D0 B0 21 0D 0A");

const std::string NotFoundOnConsole =
    Hex("07 48 D0 B5 D1 82 20 D1 82 D0 B0 D0 BA D0 BE D0 B3 D0 BE 20 D1 84 D0 B0 D0 B9 D0 BB D0 B0 "
        "21 0D 0A");

void ExpectArchiveFull(const RunResult& run) {
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // Compared as hex so that a mismatch shows control and non-ASCII bytes.
  EXPECT_EQ(ToHex(run.err), ToHex(ArchiveFullOnConsole));
}
