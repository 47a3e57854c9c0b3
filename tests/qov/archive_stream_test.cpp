// A stream copied so that it can be read at offsets: all of it up to the limit, and nothing of
// one that holds more.
#include "services/archive_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

namespace {

struct StreamCase {
  size_t length;  // bytes the writer sends
  int64_t limit;
  int result;
};

TEST(ArchiveStream, CopiesUpToTheLimitAndNoFurther) {
  signal(SIGPIPE, SIG_IGN);  // the writer of a stream given up on sees EPIPE
  // 70000 passes the copy's block of 64 KiB, so the limit holds across blocks too.
  const StreamCase cases[] = {
      {0, 100, 0},
      {100, 100, 0},
      {101, 100, StreamPastLimit},
      {70000, 70000, 0},
      {70001, 70000, StreamPastLimit},
      {1 << 20, 70000, StreamPastLimit},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, limit " + std::to_string(c.limit));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string sent(c.length, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
      size_t done = 0;
      while (done < sent.size()) {
        const ssize_t wrote = write(ends[1], sent.data() + done, sent.size() - done);
        if (wrote <= 0) break;  // the reader gave up past its limit
        done += static_cast<size_t>(wrote);
      }
      close(ends[1]);
    });
    int fd = ends[0];
    bool copied = false;
    const int result = MakeArchiveReadable(fd, true, c.limit, copied);
    std::string kept(c.length + 1, '\0');
    const ssize_t got = result == 0 ? pread(fd, kept.data(), kept.size(), 0) : -1;
    close(fd);  // the copy, or the stream itself when copying stopped
    writer.join();
    EXPECT_EQ(result, c.result);
    if (result != 0) continue;
    EXPECT_TRUE(copied);
    ASSERT_EQ(got, static_cast<ssize_t>(c.length));
    EXPECT_EQ(kept.substr(0, c.length), sent);
  }
}

}  // namespace
