#include "archive/member_copy.h"

#include <cstring>

#include "archive/run_files.h"

namespace {

struct BlockSplit {
  int32_t blockCount;
  uint16_t tailSize;
};

BlockSplit SplitBlocks(int32_t dataSize) {
  const int32_t tailSize = dataSize % BlockSize;
  return {CheckedSub(dataSize, tailSize, CheckSite::CopySplit) / BlockSize,
          static_cast<uint16_t>(tailSize)};
}

// The archive ended inside the member after `written` bytes of it. A disk file is extended to
// its full size, which costs no blocks; any other output gets the zero bytes written.
void FinishShortMember(BlockFile& member, int32_t written, int32_t dataSize) {
  if (member.isDisk) {
    ExtendTo(member, dataSize, CheckSite::CopyOutExtend);
    return;
  }
  std::memset(BlockBuffer, 0, BlockSize);
  int32_t left = CheckedSub(dataSize, written, CheckSite::CopyOutZeroCount);
  while (left > 0) {
    const uint16_t piece = left < BlockSize ? static_cast<uint16_t>(left) : BlockSize;
    WriteBlock(member, BlockBuffer, piece, CheckSite::CopyOutWriteZeros);
    left -= piece;
  }
}

}  // namespace

int32_t CopyMemberIn(BlockFile& member, BlockFile& archive, int32_t dataSize) {
  const BlockSplit split = SplitBlocks(dataSize);
  int32_t stored = 0;
  for (int32_t block = 1; block <= split.blockCount; ++block) {
    const uint16_t readCount =
        ReadBlock(member, BlockBuffer, BlockSize, CheckSite::CopyInReadBlock);
    WriteBlock(archive, BlockBuffer, readCount, CheckSite::CopyInWriteBlock);
    stored += readCount;
  }
  const uint16_t readCount =
      ReadBlock(member, BlockBuffer, split.tailSize, CheckSite::CopyInReadTail);
  WriteBlock(archive, BlockBuffer, readCount, CheckSite::CopyInWriteTail);
  return stored + readCount;
}

int32_t CopyMemberToEnd(BlockFile& member, BlockFile& archive, const Intake& intake,
                        CheckSite limitSite) {
  int64_t stored = 0;
  for (;;) {
    const auto ask = static_cast<uint16_t>(NextAskOf(intake, stored, BlockSize));
    const uint16_t readCount = ReadBlock(member, BlockBuffer, ask, CheckSite::CopyInReadBlock);
    if (readCount == 0) return static_cast<int32_t>(stored);
    if (PassesBound(intake, stored + readCount)) FailRun(ArithmeticOverflow, limitSite);
    WriteBlock(archive, BlockBuffer, readCount, CheckSite::CopyInWriteBlock);
    stored += readCount;
  }
}

void CopyMemberOut(BlockFile& archive, BlockFile& member, int32_t dataOffset, int32_t dataSize) {
  // A disk archive is read where the member's bytes are, and keeps its position for the walk;
  // any other is sought, and fails there when it cannot be.
  if (!archive.isDisk) SeekTo(archive, dataOffset, CheckSite::CopyOutSeek);
  const BlockSplit split = SplitBlocks(dataSize);
  int32_t written = 0;
  for (int32_t block = 0; block <= split.blockCount; ++block) {
    const uint16_t count = block < split.blockCount ? BlockSize : split.tailSize;
    const uint16_t readCount =
        archive.isDisk ? ReadBlockAt(archive, static_cast<int64_t>(dataOffset) + written,
                                     BlockBuffer, count, CheckSite::CopyOutRead)
                       : ReadBlock(archive, BlockBuffer, count, CheckSite::CopyOutRead);
    if (readCount < count) {
      WriteBlock(member, BlockBuffer, readCount, CheckSite::CopyOutWriteShort);
      FinishShortMember(member, written + readCount, dataSize);
      return;
    }
    WriteBlock(member, BlockBuffer, count, CheckSite::CopyOutWrite);
    written += count;
  }
}
