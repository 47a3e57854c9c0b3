#pragma once
// Member bytes move between an archive and an ordinary file in blocks of 2048 and one tail, each
// piece one read and one write through BlockBuffer.

#include <cstdint>

#include "format/member_intake.h"
#include "platform/block_file.h"

// Appends up to `dataSize` bytes of `member` (from its position) at the position of `archive`:
// exactly the bytes `member` delivers, never more. Gives their count, which is less than
// `dataSize` only when `member` ended early.
int32_t CopyMemberIn(BlockFile& member, BlockFile& archive, int32_t dataSize);

// Appends the bytes of `member`, from its position to its end, at the position of `archive`, in
// blocks of 2048; gives their count. One that holds more than `intake` allows ends the run with
// 215 at `limitSite`, before any byte past the bound is written.
int32_t CopyMemberToEnd(BlockFile& member, BlockFile& archive, const Intake& intake,
                        CheckSite limitSite);

// Writes the `dataSize` bytes at `dataOffset` of `archive` into the new file `member`, which ends
// up exactly `dataSize` bytes long. Where the archive ends inside the member, the rest reads as
// zero bytes.
void CopyMemberOut(BlockFile& archive, BlockFile& member, int32_t dataOffset, int32_t dataSize);
