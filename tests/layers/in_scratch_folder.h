#pragma once
// The file layer works relative to the current directory: each test runs inside its own scratch
// folder and returns to where it was afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/check_sites.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "support/scratch.h"

class InScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    ForgetCurrentFolder();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_), 0);
    ForgetCurrentFolder();
  }

  // A path inside the scratch folder, for the test's own checks.
  std::string At(const std::string& name) const { return scratch_ / name; }

 private:
  ScratchDir scratch_;
  char previous_[PATH_MAX] = {};
};

// The file layer reports whatever site its caller names; these tests look at exit codes only.
inline constexpr CheckSite AnySite = CheckSite::OpenStandardStream;

inline Text TextOf(const std::string& s) {
  return MakeText(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
