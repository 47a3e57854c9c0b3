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
  return {CheckedSub(dataSize, tailSize) / BlockSize, static_cast<uint16_t>(tailSize)};
}

// The archive ended inside the member after `written` bytes of it. A disk file is extended to
// its full size, which costs no blocks; any other output gets the zero bytes written.
void FinishShortMember(BlockFile& member, int32_t written, int32_t dataSize) {
  if (member.isDisk) {
    ExtendTo(member, dataSize);
    return;
  }
  std::memset(BlockBuffer, 0, BlockSize);
  int32_t left = CheckedSub(dataSize, written);
  while (left > 0) {
    const uint16_t piece = left < BlockSize ? static_cast<uint16_t>(left) : BlockSize;
    WriteBlock(member, BlockBuffer, piece);
    left -= piece;
  }
}

}  // namespace

int32_t CopyMemberIn(BlockFile& member, BlockFile& archive, int32_t dataSize) {
  const BlockSplit split = SplitBlocks(dataSize);
  int32_t stored = 0;
  for (int32_t block = 1; block <= split.blockCount; ++block) {
    const uint16_t readCount = ReadBlock(member, BlockBuffer, BlockSize);
    WriteBlock(archive, BlockBuffer, readCount);
    stored += readCount;
  }
  const uint16_t readCount = ReadBlock(member, BlockBuffer, split.tailSize);
  WriteBlock(archive, BlockBuffer, readCount);
  return stored + readCount;
}

void CopyMemberOut(BlockFile& archive, BlockFile& member, int32_t dataOffset, int32_t dataSize) {
  SeekTo(archive, dataOffset);
  const BlockSplit split = SplitBlocks(dataSize);
  int32_t written = 0;
  for (int32_t block = 0; block <= split.blockCount; ++block) {
    const uint16_t count = block < split.blockCount ? BlockSize : split.tailSize;
    const uint16_t readCount = ReadBlock(archive, BlockBuffer, count);
    if (readCount < count) {
      WriteBlock(member, BlockBuffer, readCount);
      FinishShortMember(member, written + readCount, dataSize);
      return;
    }
    WriteBlock(member, BlockBuffer, count);
    written += count;
  }
}
