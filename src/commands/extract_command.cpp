#include "archive/archive_format.h"
#include "archive/directory_window.h"
#include "archive/member_copy.h"
#include "archive/run_files.h"
#include "commands/commands.h"
#include "format/cp866.h"
#include "platform/console.h"
#include "platform/file_lock.h"

namespace {

// "Hет такого файла!", the H a Latin one.
constexpr Cp866Literal NotFoundMessage(u8"\aHет такого файла!");

constexpr int NotFoundExit = 2;

// Restores the member of `slot` under its OutputName, which comes from the archive and so may
// only name a place below the current folder. Its counts are decoded first, so that a damaged
// slot ends the run before an existing file is emptied.
void RestoreMember(const uint8_t* slot) {
  const MemberName memberName = MemberNameOf(slot);
  const Text outputName = MakeText(memberName.chars, OutputNameLength(memberName));
  if ((NameFlawsOf(outputName.chars, outputName.length) & LeavesFolder) != 0) {
    FailRun(AccessDenied, CheckSite::RestoreOutsideFolder);
  }
  const int32_t dataOffset = CountOf(DataOffsetOf(slot), CheckSite::RestoreDataOffset);
  const int32_t dataSize = CountOf(DataSizeOf(slot), CheckSite::RestoreDataSize);
  BindName(MemberFile, outputName, CheckSite::RestoreBindMember);
  CreateOrReplace(MemberFile, ArchiveFile, CheckSite::RestoreCreateMember);
  CopyMemberOut(ArchiveFile, MemberFile, dataOffset, dataSize);
  CloseFile(MemberFile, CheckSite::RestoreCloseMember);
}

// Walks the Directory from slot 0, where ArchiveFile stands, and restores the first member whose
// MemberName begins with `requested`.
void ExtractOne(const Text& requested) {
  DirectoryWalk walk = BeginWalk(WalkRule::FindOne);
  DirectoryWindow window;
  for (;;) {
    uint16_t count = 0;
    const uint8_t* slot =
        SlotAt(ArchiveFile, window, SlotPositionOf(walk), count, CheckSite::ExtractOneReadSlot);
    if (FeedSlot(walk, slot, count) != WalkStep::Member) break;
    if (MemberNameBeginsWith(MemberNameOf(slot), requested.chars, requested.length)) {
      RestoreMember(slot);
      CloseFile(ArchiveFile, CheckSite::ExtractOneCloseArchive);
      return;
    }
    const WalkStep step = PassSlot(walk);
    if (step == WalkStep::Overflow) FailRun(ArithmeticOverflow, CheckSite::ExtractOneDirectoryEnd);
    // The program's positions are 32-bit: a walk that reaches 2^31 bytes is an overflow.
    CheckedCount(SlotPositionOf(walk), CheckSite::ExtractOneSlotPosition);
    if (step != WalkStep::Member) break;
  }
  ConsoleWriteLine(NotFoundMessage.chars, NotFoundMessage.length);
  CloseFile(ArchiveFile, CheckSite::ExtractOneCloseNotFound);
  EndRun(NotFoundExit);
}

// Restores every member. DirectoryEnd comes from a first read of slot 0; the walk then starts
// again from position 0. Restoring a member moves the position of an archive that is not on a
// disk, which is then sought back to the walk before its next slot is read.
void ExtractAll() {
  // The run's first read: where the file ends, BlockBuffer still holds the zero bytes it
  // started with.
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::ExtractReadSlot0);
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, BlockBuffer)) {
    FailRun(ArithmeticOverflow, CheckSite::ExtractDirectoryEnd);
  }
  SeekTo(ArchiveFile, 0, CheckSite::ExtractSeekSlot);
  DirectoryWindow window;
  for (;;) {
    const int64_t position = SlotPositionOf(walk);
    if (!HoldsSlot(window, position) && ArchiveFile.position != position) {
      SeekTo(ArchiveFile, static_cast<int32_t>(position), CheckSite::ExtractSeekSlot);
    }
    uint16_t count = 0;
    const uint8_t* slot = SlotAt(ArchiveFile, window, position, count, CheckSite::ExtractReadSlot);
    if (count == SlotSize) {
      CheckedCount(position + SlotSize, CheckSite::ExtractSlotPosition);
    }
    if (FeedSlot(walk, slot, count) != WalkStep::Member) break;
    RestoreMember(slot);
    if (PassSlot(walk) != WalkStep::Member) break;
  }
  CloseFile(ArchiveFile, CheckSite::ExtractCloseArchive);
}

}  // namespace

void ExtractCommand(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName, CheckSite::ExtractBindArchive);
  OpenExisting(ArchiveFile, CheckSite::ExtractOpenArchive);
  LockFile(ArchiveFile, LockKind::Shared, CheckSite::ExtractLockArchive);
  if (TextEquals(memberArgument, "*.*")) {
    ExtractAll();
  } else {
    ExtractOne(memberArgument);
  }
}
