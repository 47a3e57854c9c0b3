#include "archive/archive_format.h"
#include "archive/member_copy.h"
#include "commands/commands.h"
#include "platform/console.h"
#include "platform/cp866.h"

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

void CreateArchive(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  CreateOrTruncate(ArchiveFile);
  BindName(MemberFile, memberArgument);
  OpenExisting(MemberFile);
  const int32_t dataSize = LengthOf(MemberFile);
  CheckArchiveLimit(DirectorySize, dataSize);
  ComposeSlot(memberArgument, DirectorySize, dataSize, BlockBuffer);
  WriteBlock(ArchiveFile, BlockBuffer, SlotSize);
  WriteBlock(ArchiveFile, FreeSlots, sizeof FreeSlots);
  CopyMemberIn(dataSize);
  CloseFile(ArchiveFile);
  CloseFile(MemberFile);
}

// Walks the Directory from slot 0 for the first FreeSlot; gives its position, or -1 when the
// Directory is full. A slot that ends at or past the end of the archive is never used.
int32_t FindFreeSlot() {
  int32_t directoryEnd = 0;
  for (int32_t slot = 0;; ++slot) {
    const int32_t position = PositionOf(ArchiveFile);
    if (slot >= 1 && position >= directoryEnd) return -1;
    ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
    if (AtEnd(ArchiveFile)) return -1;
    if (IsFreeSlot(BlockBuffer)) return position;
    if (slot == 0) directoryEnd = DecodeLe32(BlockBuffer + DataOffsetAt);
  }
}

void AppendMember(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  OpenForUpdate(ArchiveFile);
  BindName(MemberFile, memberArgument);
  OpenExisting(MemberFile);
  const int32_t dataOffset = LengthOf(ArchiveFile);
  const int32_t dataSize = LengthOf(MemberFile);
  CheckArchiveLimit(dataOffset, dataSize);
  DirectorySlot newSlot;
  ComposeSlot(memberArgument, dataOffset, dataSize, newSlot.bytes);
  const int32_t freeSlot = FindFreeSlot();
  if (freeSlot < 0) {
    ConsoleWriteLine(ArchiveFullMessage.chars, ArchiveFullMessage.length);
    CloseFile(ArchiveFile);
    CloseFile(MemberFile);
    EndRun(ArchiveFullExit);
  }
  SeekTo(ArchiveFile, freeSlot);
  WriteBlock(ArchiveFile, newSlot.bytes, SlotSize);
  SeekTo(ArchiveFile, dataOffset);
  CopyMemberIn(dataSize);
  CloseFile(ArchiveFile);
  CloseFile(MemberFile);
}

}  // namespace

void AddCommand(const Text& archiveName, const Text& memberArgument) {
  if (ProbePath(archiveName) == NoMatch) {
    CreateArchive(archiveName, memberArgument);
  } else {
    AppendMember(archiveName, memberArgument);
  }
}
