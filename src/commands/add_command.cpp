#include "archive/archive_format.h"
#include "archive/member_copy.h"
#include "commands/commands.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/file_lock.h"
#include "platform/unnamed_file.h"

namespace {

// "В архиве слишком много файлов! Hет места!", the H a Latin one.
constexpr Cp866Literal ArchiveFullMessage(u8"\aВ архиве слишком много файлов! Hет места!");

constexpr int ArchiveFullExit = 1;

// Bytes 22 to 3299 of a new archive: slots 1 to 149, all free.
const uint8_t FreeSlots[DirectorySize - SlotSize] = {};

// A member and the archive as a whole stay below 2^31 bytes, the range of a slot's counts.
void CheckArchiveLimit(int32_t dataOffset, int32_t dataSize) {
  CheckedAdd(dataOffset, dataSize);
}

// A count as stored, top bit and all.
int64_t StoredCount(const uint8_t* bytes) {
  return static_cast<int64_t>(bytes[0]) | static_cast<int64_t>(bytes[1]) << 8 |
         static_cast<int64_t>(bytes[2]) << 16 | static_cast<int64_t>(bytes[3]) << 24;
}

// When the file to add shrank while it was copied, the slot at `slotPosition` is made to claim
// only the bytes that were stored.
void SettleDataSize(int32_t slotPosition, int32_t dataSize, int32_t stored) {
  if (stored == dataSize) return;
  uint8_t count[4];
  EncodeLe32(stored, count);
  SeekTo(ArchiveFile, slotPosition + DataSizeAt);
  WriteBlock(ArchiveFile, count, sizeof count);
}

// Walks the Directory from slot 0 for the first FreeSlot; gives its position, or -1 when the
// Directory is full. A slot that ends at or past the end of the archive is never used, nor one
// past the 150 of the Directory. `furthestEnd` becomes the furthest end of the bytes that the
// used slots walked past claim.
int32_t FindFreeSlot(int64_t& furthestEnd) {
  int32_t directoryEnd = 0;
  furthestEnd = 0;
  for (int32_t slot = 0;; ++slot) {
    const int32_t position = PositionOf(ArchiveFile);
    if (slot >= 1 && position >= directoryEnd) return -1;
    if (slot >= SlotCount) return -1;
    ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
    if (AtEnd(ArchiveFile)) return -1;
    if (IsFreeSlot(BlockBuffer)) return position;
    if (slot == 0) directoryEnd = DecodeLe32(BlockBuffer + DataOffsetAt);
    const int64_t dataSize = StoredCount(BlockBuffer + DataSizeAt);
    const int64_t end = StoredCount(BlockBuffer + DataOffsetAt) + dataSize;
    if (dataSize > 0 && end > furthestEnd) furthestEnd = end;
  }
}

// Puts `dataSize` bytes of MemberFile, from its position, into the open ArchiveFile, which was
// `archiveLength` bytes long when it was locked; closes both.
void AppendMember(const Text& memberArgument, int32_t archiveLength, int32_t dataSize) {
  CheckArchiveLimit(archiveLength, dataSize);
  int64_t furthestEnd = 0;
  const int32_t freeSlot = FindFreeSlot(furthestEnd);
  if (freeSlot < 0) {
    ConsoleWriteLine(ArchiveFullMessage.chars, ArchiveFullMessage.length);
    CloseFile(ArchiveFile);
    CloseFile(MemberFile);
    EndRun(ArchiveFullExit);
  }
  // A damaged slot may claim bytes the archive never got. The new bytes go behind all that is
  // claimed, so that no two members share bytes; the gap reads as zero bytes.
  int32_t dataOffset = archiveLength;
  if (furthestEnd > archiveLength) {
    if (furthestEnd > INT32_MAX) FailRun(ArithmeticOverflow, CheckSite::current());
    dataOffset = static_cast<int32_t>(furthestEnd);
    CheckedAdd(dataOffset, dataSize);
  }
  DirectorySlot newSlot;
  ComposeSlot(memberArgument, dataOffset, dataSize, newSlot.bytes);
  SeekTo(ArchiveFile, freeSlot);
  WriteBlock(ArchiveFile, newSlot.bytes, SlotSize);
  SeekTo(ArchiveFile, dataOffset);
  SettleDataSize(freeSlot, dataSize, CopyMemberIn(dataSize));
  CloseFile(ArchiveFile);
  CloseFile(MemberFile);
}

// Opens the existing archive and holds it for this run alone until it is closed.
void OpenArchive(const Text& archiveName) {
  BindName(ArchiveFile, archiveName);
  OpenForUpdate(ArchiveFile);
  LockFile(ArchiveFile, LockKind::Exclusive);
}

// The new archive is made complete before it gets its name, so that it appears whole or not at
// all.
void CreateArchive(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  CreateUnnamed(ArchiveFile);
  BindName(MemberFile, memberArgument);
  // A file to add named like the new archive is that archive, empty until it is complete; it is
  // never opened.
  int32_t dataSize = 0;
  if (!NamesUnnamed(MemberFile)) {
    OpenExisting(MemberFile);
    dataSize = LengthOf(MemberFile);
  }
  CheckArchiveLimit(DirectorySize, dataSize);
  ComposeSlot(memberArgument, DirectorySize, dataSize, BlockBuffer);
  WriteBlock(ArchiveFile, BlockBuffer, SlotSize);
  WriteBlock(ArchiveFile, FreeSlots, sizeof FreeSlots);
  const int32_t stored = CopyMemberIn(dataSize);
  SettleDataSize(0, dataSize, stored);
  CloseFile(MemberFile);
  if (GiveBoundName(ArchiveFile)) {
    CloseFile(ArchiveFile);
    return;
  }
  // Another run has created the archive meanwhile: the member goes in there, copied from the
  // archive this run made.
  MemberFile = ArchiveFile;
  SeekTo(MemberFile, DirectorySize);
  OpenArchive(archiveName);
  const int32_t archiveLength = LengthOf(ArchiveFile);
  AppendMember(memberArgument, archiveLength, stored);
  RemoveUnnamed();
}

}  // namespace

void AddCommand(const Text& archiveName, const Text& memberArgument) {
  if (ProbePath(archiveName) == NoMatch) {
    CreateArchive(archiveName, memberArgument);
    return;
  }
  OpenArchive(archiveName);
  BindName(MemberFile, memberArgument);
  OpenExisting(MemberFile);
  const int32_t archiveLength = LengthOf(ArchiveFile);
  AppendMember(memberArgument, archiveLength, LengthOf(MemberFile));
}
