// The bytes that qov mount fetches from the archive ahead of a member's reads, on their own:
// reads in order and out of it, a jump, a second pass, the end of the member, files apart.
#include "module/mount_sequential_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t KiB = 1024, MiB = 1024 * KiB;

struct ReadCase {
  size_t file;
  uint64_t size, offset, end;  // the file's size and the read
  uint64_t from, to;           // what is fetched after it; from == to for nothing
};

TEST(SequentialRuns, FetchEachByteOnceAheadOfARunWithinItsFile) {
  const ReadCase reads[] = {
      // In order, the first read from the start: the window after it.
      {0, 100 * MiB, 0, MiB / 2, MiB / 2, 8 * MiB + MiB / 2},
      {0, 100 * MiB, MiB / 2, 3 * MiB / 2, 8 * MiB + MiB / 2, 9 * MiB + MiB / 2},
      // Answered before the read before it, which then fetches nothing more.
      {0, 100 * MiB, 5 * MiB / 2, 7 * MiB / 2, 9 * MiB + MiB / 2, 11 * MiB + MiB / 2},
      {0, 100 * MiB, 3 * MiB / 2, 5 * MiB / 2, 0, 0},
      {0, 100 * MiB, 7 * MiB / 2, 9 * MiB / 2, 11 * MiB + MiB / 2, 12 * MiB + MiB / 2},
      // Another file keeps a run of its own, and nothing past its end is fetched.
      {1, 3 * MiB, 0, MiB, MiB, 3 * MiB},
      {1, 3 * MiB, MiB, 2 * MiB, 0, 0},
      // A file that its first read takes whole.
      {2, 64 * KiB, 0, 64 * KiB, 0, 0},
      // A jump ahead starts a run, which the next read continues, up to the file's end.
      {0, 100 * MiB, 95 * MiB, 96 * MiB, 0, 0},
      {0, 100 * MiB, 96 * MiB, 97 * MiB, 97 * MiB, 100 * MiB},
      {0, 100 * MiB, 97 * MiB, 98 * MiB, 0, 0},
      // A second pass from the start, far behind: a run again.
      {0, 100 * MiB, 0, MiB, 0, 0},
      {0, 100 * MiB, MiB, 2 * MiB, 2 * MiB, 10 * MiB},
  };
  SequentialRuns runs(3);
  for (const ReadCase& read : reads) {
    SCOPED_TRACE("file " + std::to_string(read.file) + ", read " + std::to_string(read.offset) +
                 " to " + std::to_string(read.end));
    const SequentialRuns::Span ahead = runs.After(read.file, read.offset, read.end, read.size);
    if (read.from == read.to) {
      EXPECT_TRUE(ahead.empty()) << ahead.from << " to " << ahead.to;
    } else {
      EXPECT_EQ(ahead.from, read.from);
      EXPECT_EQ(ahead.to, read.to);
    }
  }
}

}  // namespace
