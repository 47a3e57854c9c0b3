#pragma once
// Member bytes move between an archive and an ordinary file in blocks of 2048 and one tail,
// each piece one read and one write through the single BlockBuffer. Slots are read into the same
// buffer, so a caller takes what it needs from a slot before a copy starts.

#include <cstdint>

#include "platform/block_file.h"

inline constexpr uint16_t BlockSize = 2048;

extern uint8_t BlockBuffer[BlockSize];
extern BlockFile ArchiveFile;
extern BlockFile MemberFile;

// Appends up to `dataSize` bytes of MemberFile (from its position) at ArchiveFile's position:
// exactly the bytes MemberFile delivers, never more. Gives their count, which is less than
// `dataSize` only when MemberFile ended early.
int32_t CopyMemberIn(int32_t dataSize);

// Writes the member's `dataSize` bytes at `dataOffset` of ArchiveFile into the new MemberFile,
// which ends up exactly `dataSize` bytes long. Where the archive ends inside the member, the rest
// reads as zero bytes.
void CopyMemberOut(int32_t dataOffset, int32_t dataSize);
