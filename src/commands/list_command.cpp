#include "archive/archive_format.h"
#include "archive/run_files.h"
#include "commands/commands.h"
#include "platform/file_lock.h"

void ListCommand(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  OpenExisting(ArchiveFile);
  LockFile(ArchiveFile, LockKind::Shared);
  // The archive is opened and its DirectoryEnd decoded first, so that no listing is made or
  // emptied when either fails.
  BindName(ListingFile, memberArgument);
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, BlockBuffer)) FailRun(ArithmeticOverflow, CheckSite::current());
  CreateText(ListingFile, ArchiveFile);
  SeekTo(ArchiveFile, 0);
  for (;;) {
    const uint16_t count = ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
    if (count == SlotSize) CheckedCount(SlotPositionOf(walk) + SlotSize);
    if (FeedSlot(walk, BlockBuffer, count) != WalkStep::Member) break;
    WriteLine(ListingFile, BlockBuffer, MemberNameLength);
    if (PassSlot(walk) != WalkStep::Member) break;
  }
  CloseText(ListingFile);
  CloseFile(ArchiveFile);
}
