/*
 * Runs a program again and again, making its first, second, third call and so on fail with EIO,
 * until a run meets no planned failure; that last run must exit with 0. Each run gets fresh
 * folders, so nothing carries over. The helpers further down judge what a run left behind.
 */
#include "every_call.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "fault_run.h"

void EveryCallFails(const std::string& program, const std::vector<std::string>& arguments,
                    const Prepare& prepare, const CheckRun& check,
                    const std::vector<std::string>& environment) {
  for (int call = 1;; ++call) {
    ASSERT_LT(call, 2000) << "every run met a planned failure";
    ScratchDir dir;
    ScratchDir markers;
    prepare(dir);
    RunOptions options = FaultOptions({"any", nullptr, -1, call, 1, EIO, nullptr});
    options.program = program;
    options.environment.push_back("DEQOV_FAULT_HIT=" + markers / "hit");
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.alarmSeconds = 60;
    const RunResult run = RunDeqov(arguments, dir.path(), options);
    const bool hit = FileExists(markers / "hit");
    SCOPED_TRACE("call " + std::to_string(call) +
                 " failing: " + (hit ? ReadFile(markers / "hit") : std::string("none")));
    check(dir, run);
    // With 10 calls in the program, run 11 finds no marker and ends the loop.
    if (!hit) {
      EXPECT_EQ(run.exitCode, 0) << "the run without a failure: " << run.err;
      return;
    }
    // HasFailure also counts failures from earlier in the same test, in which case the loop stops
    // after one run.
    if (testing::Test::HasFailure()) return;
  }
}

// An empty part matches, so an empty file passes ExpectNoneOrPrefix after a failed run.
bool IsPrefixOf(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

void ExpectNoneOrPrefix(const std::string& path, const std::string& bytes, bool succeeded) {
  if (!FileExists(path)) {
    EXPECT_FALSE(succeeded) << path << " is missing";
    return;
  }
  const std::string found = ReadFile(path);
  if (succeeded) {
    EXPECT_TRUE(found == bytes) << path << " differs";
  } else {
    EXPECT_TRUE(IsPrefixOf(found, bytes)) << path << " holds bytes that are not its own";
  }
}

// A truncated file fails here even when the run itself failed.
void ExpectNoneOrWhole(const std::string& path, const std::string& bytes, bool succeeded) {
  if (!FileExists(path)) {
    EXPECT_FALSE(succeeded) << path << " is missing";
    return;
  }
  EXPECT_TRUE(ReadFile(path) == bytes) << path << " is there, but not whole";
}

// Allowed names may be absent; only extra entries are reported.
void ExpectEntriesAmong(const std::string& folder, const std::set<std::string>& allowed) {
  for (const std::string& name : Entries(folder)) {
    EXPECT_TRUE(allowed.count(name) != 0) << "the run left " << name;
  }
}
