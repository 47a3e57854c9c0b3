#include "archive/archive_format.h"
#include "archive/member_copy.h"
#include "commands/commands.h"
#include "platform/file_lock.h"
#include "platform/text_file.h"

namespace {

TextFile ListingFile;

}  // namespace

void ListCommand(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  OpenExisting(ArchiveFile);
  LockFile(ArchiveFile, LockKind::Shared);
  // The archive is opened and its DirectoryEnd decoded first, so that no listing is made or
  // emptied when either fails.
  BindName(ListingFile, memberArgument);
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
  const int32_t directoryEnd = DecodeLe32(BlockBuffer + DataOffsetAt);
  CreateText(ListingFile);
  SeekTo(ArchiveFile, 0);
  for (;;) {
    if (ReadBlock(ArchiveFile, BlockBuffer, SlotSize) < SlotSize) break;
    const int32_t afterSlot = PositionOf(ArchiveFile);
    const Text memberName = MemberNameOf(BlockBuffer);
    if (IsFreeSlot(BlockBuffer)) break;
    WriteLine(ListingFile, memberName.chars, memberName.length);
    if (afterSlot >= directoryEnd) break;
  }
  CloseText(ListingFile);
  CloseFile(ArchiveFile);
}
