/*
 * Checks MatchesPattern on single names, without touching the file system. A table of pattern,
 * name and expected answer runs as one parameterized test, and a separate test guards against
 * runaway matching time.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_path.h"

namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class MatchesPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchesPatternTest, MatchesAsDosDoes) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// A final .* also accepts a name without a dot, so NAME.* takes NAME but not NAMES. A question
// mark needs exactly one character. The last case is small а against capital А in UTF-8: letters
// outside ASCII do not fold.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesPatternTest,
    ::testing::Values(PatternCase{"*.*", "ARC.QOV", true}, PatternCase{"*.*", "noext", true},
                      PatternCase{"*.*", ".hidden", true}, PatternCase{"*.TXT", "list.txt", true},
                      PatternCase{"*.TXT", "LIST.DOC", false}, PatternCase{"A?C", "abc", true},
                      PatternCase{"A?C", "AC", false}, PatternCase{"A?C", "ABBC", false},
                      PatternCase{"NAME.*", "NAME", true}, PatternCase{"NAME.*", "NAMES", false},
                      PatternCase{"A*B*C", "AxxBxxC", true}, PatternCase{"A*B*C", "AxxCxxB", false},
                      PatternCase{"*", "", true}, PatternCase{"?", "", false},
                      PatternCase{"X", "x", true}, PatternCase{"\xD0\xB0", "\xD0\x90", false}));

// Many stars against a long name that never matches: a matcher that retries every split of
// every star would not come back from this.
TEST(MatchesPattern, ManyStarsAgainstALongNameEndWithoutMatching) {
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "*A";
  // A name made of a's cannot satisfy the final B, so no placement of the twenty stars before it
  // can succeed.
  pattern += "*B";
  EXPECT_FALSE(MatchesPattern(pattern.c_str(), std::string(200, 'a').c_str()));
  EXPECT_TRUE(MatchesPattern(pattern.c_str(), (std::string(200, 'a') + "b").c_str()));
}

}  // namespace
