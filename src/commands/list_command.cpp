#include "archive/archive_format.h"
#include "archive/directory_window.h"
#include "archive/run_files.h"
#include "commands/commands.h"
#include "platform/file_lock.h"

void ListCommand(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName, CheckSite::ListBindArchive);
  OpenExisting(ArchiveFile, CheckSite::ListOpenArchive);
  LockFile(ArchiveFile, LockKind::Shared, CheckSite::ListLockArchive);
  // The archive is opened and its DirectoryEnd decoded first, so that no listing is made or
  // emptied when either fails.
  BindName(ListingFile, memberArgument, CheckSite::ListBindListing);
  // The run's first read: where the file ends, BlockBuffer still holds the zero bytes it
  // started with.
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::ListReadSlot0);
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, BlockBuffer)) {
    FailRun(ArithmeticOverflow, CheckSite::ListDirectoryEnd);
  }
  CreateText(ListingFile, ArchiveFile, CheckSite::ListCreateListing);
  // The walk starts again from position 0, its slots read in as few transfers as the archive
  // allows.
  SeekTo(ArchiveFile, 0, CheckSite::ListSeekStart);
  DirectoryWindow window;
  for (;;) {
    uint16_t count = 0;
    const uint8_t* slot =
        SlotAt(ArchiveFile, window, SlotPositionOf(walk), count, CheckSite::ListReadSlot);
    // The program's positions are 32-bit: a walk that reaches 2^31 bytes is an overflow.
    if (count == SlotSize) {
      CheckedCount(SlotPositionOf(walk) + SlotSize, CheckSite::ListSlotPosition);
    }
    if (FeedSlot(walk, slot, count) != WalkStep::Member) break;
    WriteLine(ListingFile, slot, MemberNameLength, CheckSite::ListWriteLine);
    if (PassSlot(walk) != WalkStep::Member) break;
  }
  CloseText(ListingFile, CheckSite::ListCloseListing);
  CloseFile(ArchiveFile, CheckSite::ListCloseArchive);
}
