#include "services/member_stream.h"

#include <algorithm>
#include <vector>

#include "services/progress.h"

namespace {

// As large as a copy gains by: cp copies in pieces of this size.
constexpr size_t PieceSize = 256 * 1024;

}  // namespace

Failure StreamMember(const OpenArchive& archive, const qov_entry& entry,
                     const std::function<bool(const void*, size_t)>& sink) {
  // Only what the archive holds: a member cut short is not padded out with zeros.
  const uint64_t total = std::min(entry.held, entry.data_size);
  Progress progress(archive.path(), entry.name, total);
  // One buffer for the whole run, as large as the largest piece yet: a buffer a member would
  // be one allocation a member, and pages new to the process each time.
  static std::vector<unsigned char> piece;
  if (piece.size() < std::min<uint64_t>(total, PieceSize)) {
    piece.resize(static_cast<size_t>(std::min<uint64_t>(total, PieceSize)));
  }
  uint64_t done = 0;
  while (done < total) {
    size_t got = 0;
    const int status =
        qov_read(archive.handle(), entry.slot, done, piece.data(),
                 static_cast<size_t>(std::min<uint64_t>(total - done, PieceSize)), &got);
    if (status < 0) return archive.FailureOf(status);
    if (got == 0) break;
    if (!sink(piece.data(), got)) break;
    done += got;
    progress.Advance(done);
  }
  return {};
}
