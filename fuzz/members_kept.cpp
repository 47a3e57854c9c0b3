#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "harness.h"
#include "plain_walk.h"

namespace {

Bytes ReadSpan(int fd, int64_t offset, int64_t count) {
  Bytes bytes(static_cast<size_t>(count));
  if (count > 0 && pread(fd, bytes.data(), bytes.size(), offset) != count) {
    Finding("cannot read %lld bytes of the archive at %lld", static_cast<long long>(count),
            static_cast<long long>(offset));
  }
  return bytes;
}

// The first byte at or after `from`, below `to`, that the file holds as written data and that
// is not zero; -1 when there is none. Holes are skipped, so a sparse gap costs nothing.
int64_t FirstNonZero(int fd, int64_t from, int64_t to) {
  while (from < to) {
    const off_t data = lseek(fd, from, SEEK_DATA);
    if (data < 0 || data >= to) return -1;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0 || hole > to) hole = to;
    for (int64_t at = data; at < hole;) {
      const int64_t count = std::min<int64_t>(hole - at, 65536);
      const Bytes chunk = ReadSpan(fd, at, count);
      const auto nonZero = std::find_if(chunk.begin(), chunk.end(), [](uint8_t b) { return b; });
      if (nonZero != chunk.end()) return at + (nonZero - chunk.begin());
      at += count;
    }
    from = hole;
  }
  return -1;
}

}  // namespace

void CheckMembersKept(const Bytes& before, int64_t newSlot) {
  const int fd = open("ARC", O_RDONLY | O_CLOEXEC);
  if (fd < 0) Finding("the archive is gone");
  struct stat info;
  fstat(fd, &info);
  const int64_t length = info.st_size;
  const int64_t oldLength = static_cast<int64_t>(before.size());
  // A walk ends at the first FreeSlot, which a zero gap behind the old bytes gives at once.
  const Bytes head = ReadSpan(fd, 0, std::min<int64_t>(length, oldLength + 65536));
  const plain::Listing listing = plain::ListAll(head);
  for (int64_t position : listing.slots) {
    // The new member, and slots the old file did not hold whole, are no earlier member.
    if (position == newSlot || position + plain::SlotBytes > oldLength) continue;
    const uint8_t* slot = head.data() + position;
    if (!std::equal(slot, slot + plain::SlotBytes, before.data() + position)) {
      Finding("the add changed the slot at %lld", static_cast<long long>(position));
    }
    if (plain::HugeCounts(slot)) continue;
    const int64_t start = plain::OffsetOf(slot);
    const int64_t end = start + plain::SizeOf(slot);
    // The archive's bytes where the old file had them, zero bytes beyond.
    const int64_t oldEnd = std::min(end, oldLength);
    bool same = start >= oldEnd || ReadSpan(fd, start, oldEnd - start) ==
                                       Bytes(before.begin() + start, before.begin() + oldEnd);
    if (same) {
      same = FirstNonZero(fd, std::max(start, oldLength), std::min(end, length)) < 0;
    }
    if (!same) {
      Finding("the add changed what the member at slot %lld restores (bytes %lld to %lld)",
              static_cast<long long>(position / plain::SlotBytes), static_cast<long long>(start),
              static_cast<long long>(end));
    }
  }
  close(fd);
}
