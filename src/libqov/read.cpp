// A member's bytes: those the archive holds, zero bytes where it holds none.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "format/member_span.h"
#include "format/slot_view.h"
#include "libqov/handle.h"
#include "libqov/host_statuses.h"

using namespace qov_library;

namespace {

// Whether a read that met the file's end at `end` stopped short of what the file held when the
// Directory was read: bytes it held then and lacks now are lost, not zero.
bool CutShortSinceLoaded(const qov_archive* archive, uint64_t end) {
  return end < static_cast<uint64_t>(archive->length);
}

// Writes the member's bytes at `dataOffset` to `fd` through `block`.
int CopyOut(qov_archive* archive, uint32_t dataOffset, uint32_t dataSize, int fd, char* block,
            size_t blockSize) {
  uint64_t done = 0;
  int status = QOV_OK;
  while (done < dataSize) {
    const size_t piece = static_cast<size_t>(MemberBytesFor(dataSize, done, blockSize));
    size_t read = 0;
    status = ReadArchiveAt(archive, block, piece, static_cast<int64_t>(dataOffset + done), read);
    if (status != QOV_OK) return status;
    if (read < piece && CutShortSinceLoaded(archive, dataOffset + done + read)) {
      return QOV_ETRUNCATED;
    }
    if (read == 0) break;
    status = qov_system::WriteAll(fd, block, read, archive->lastErrno);
    if (status != QOV_OK) return status;
    done += read;
    if (Cancelled(archive, done, dataSize)) return QOV_ECANCELED;
  }
  if (done == dataSize) return QOV_OK;
  // The archive ends inside the member. A regular file gets the rest as a hole, anything else
  // the zero bytes written.
  qov_system::FileFacts facts;
  status = qov_system::Facts(fd, facts, archive->lastErrno);
  if (status != QOV_OK) return status;
  if (facts.regular) {
    int64_t position = 0;
    status = qov_system::PositionOf(fd, position, archive->lastErrno);
    if (status != QOV_OK) return status;
    const int64_t end = position + static_cast<int64_t>(dataSize - done);
    if (end > facts.length) status = qov_system::Truncate(fd, end, archive->lastErrno);
    if (status == QOV_OK) status = qov_system::SeekTo(fd, end, archive->lastErrno);
    return status;
  }
  std::memset(block, 0, blockSize);
  while (done < dataSize) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(blockSize, dataSize - done));
    status = qov_system::WriteAll(fd, block, piece, archive->lastErrno);
    if (status != QOV_OK) return status;
    done += piece;
    if (Cancelled(archive, done, dataSize)) return QOV_ECANCELED;
  }
  return QOV_OK;
}

}  // namespace

extern "C" {

int qov_read(qov_archive* archive, unsigned slot, uint64_t offset, void* buffer, size_t length,
             size_t* got) {
  if (archive == nullptr || got == nullptr || (buffer == nullptr && length > 0)) {
    return QOV_EINVAL;
  }
  *got = 0;
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  const int status = SlotCounts(archive, slot, dataOffset, dataSize);
  if (status != QOV_OK) return status;
  const size_t wanted = static_cast<size_t>(MemberBytesFor(dataSize, offset, length));
  if (wanted == 0) return QOV_OK;
  // The archive's bytes of it are read; where the read stops short, the rest is zero.
  size_t read = 0;
  const int readStatus =
      ReadArchiveAt(archive, buffer, wanted, static_cast<int64_t>(dataOffset + offset), read);
  if (readStatus != QOV_OK) return readStatus;
  if (read < wanted && CutShortSinceLoaded(archive, dataOffset + offset + read)) {
    return QOV_ETRUNCATED;
  }
  std::memset(static_cast<char*>(buffer) + read, 0, wanted - read);
  *got = wanted;
  return QOV_OK;
}

int qov_extract_fd(qov_archive* archive, unsigned slot, int fd) {
  if (archive == nullptr || fd < 0) return QOV_EINVAL;
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  const int status = SlotCounts(archive, slot, dataOffset, dataSize);
  if (status != QOV_OK) return status;
  // Without room for the large piece, the small one on the stack serves.
  char small[CopyBlock];
  const bool inLargePieces = archive->progress == nullptr && dataSize > CopyBlock;
  char* large = inLargePieces ? static_cast<char*>(std::malloc(LargeCopyBlock)) : nullptr;
  const int copied = large != nullptr
                         ? CopyOut(archive, dataOffset, dataSize, fd, large, LargeCopyBlock)
                         : CopyOut(archive, dataOffset, dataSize, fd, small, CopyBlock);
  std::free(large);
  return copied;
}

}  // extern "C"
