#pragma once
// Which bytes of a member the mount has the kernel fetch from the archive ahead of its reads.
// The kernel reads ahead for whoever reads a file of the mount, but the daemon then reads the
// archive at the offsets of those requests, several at once and in any order, in which the
// archive's own read-ahead sees no sequential reader: a reader of the mount would wait for the
// device at every request. So a read that continues a run of reads through a member has the
// Window bytes after it fetched, each byte asked for once, never past the member's end.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class SequentialRuns {
 public:
  static constexpr uint64_t Window = 8 << 20;

  // For files 0 to `files` - 1.
  explicit SequentialRuns(size_t files) : fetchedTo_(files) {}

  // Member offsets, from inclusive, to exclusive.
  struct Span {
    uint64_t from = 0, to = 0;
    bool empty() const { return to <= from; }
  };

  // The bytes of file `file`, of `size` bytes, to fetch now that [offset, end) of it was read.
  // A read continues the file's run when it starts at or before the bytes fetched so far end,
  // and ends no further behind than the requests of one reader may be answered out of order
  // (the kernel has a dozen of them under way at most). A read elsewhere starts a run of its
  // own after it, which a read at its end continues.
  Span After(size_t file, uint64_t offset, uint64_t end, uint64_t size) {
    std::atomic<uint64_t>& fetchedTo = fetchedTo_[file];
    uint64_t front = fetchedTo.load(std::memory_order_relaxed);
    for (;;) {
      const bool continues = offset <= front && end + 4 * Window >= front;
      const uint64_t to = continues ? std::min(size, end + Window) : end;
      if (continues && to <= front) return {};
      if (fetchedTo.compare_exchange_weak(front, to, std::memory_order_relaxed)) {
        return continues ? Span{std::max(front, end), to} : Span{};
      }
    }
  }

 private:
  std::vector<std::atomic<uint64_t>> fetchedTo_;
};
