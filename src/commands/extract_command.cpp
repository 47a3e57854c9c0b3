#include "archive/archive_format.h"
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

// Restores the member whose slot is in BlockBuffer under its OutputName, which comes from the
// archive and so may only name a place below the current folder. Its counts are decoded first,
// so that a damaged slot ends the run before an existing file is emptied.
void RestoreMember() {
  const MemberName memberName = MemberNameOf(BlockBuffer);
  const Text outputName = MakeText(memberName.chars, OutputNameLength(memberName));
  if ((NameFlawsOf(outputName.chars, outputName.length) & LeavesFolder) != 0) {
    FailRun(AccessDenied, CheckSite::RestoreOutsideFolder);
  }
  const int32_t dataOffset = CountOf(DataOffsetOf(BlockBuffer), CheckSite::RestoreDataOffset);
  const int32_t dataSize = CountOf(DataSizeOf(BlockBuffer), CheckSite::RestoreDataSize);
  BindName(MemberFile, outputName, CheckSite::RestoreBindMember);
  CreateOrReplace(MemberFile, ArchiveFile, CheckSite::RestoreCreateMember);
  CopyMemberOut(ArchiveFile, MemberFile, dataOffset, dataSize);
  CloseFile(MemberFile, CheckSite::RestoreCloseMember);
}

// Reads slot after slot from slot 0, where ArchiveFile stands, and restores the first member
// whose MemberName begins with `requested`.
void ExtractOne(const Text& requested) {
  DirectoryWalk walk = BeginWalk(WalkRule::FindOne);
  for (;;) {
    const uint16_t count =
        ReadBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::ExtractOneReadSlot);
    if (FeedSlot(walk, BlockBuffer, count) != WalkStep::Member) break;
    if (MemberNameBeginsWith(MemberNameOf(BlockBuffer), requested.chars, requested.length)) {
      RestoreMember();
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

// Restores every member; each slot is read where the walk stands, since a restore moves the
// archive's position.
void ExtractAll() {
  // The run's first read: where the file ends, BlockBuffer still holds the zero bytes it
  // started with.
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::ExtractReadSlot0);
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, BlockBuffer)) {
    FailRun(ArithmeticOverflow, CheckSite::ExtractDirectoryEnd);
  }
  for (;;) {
    SeekTo(ArchiveFile, static_cast<int32_t>(SlotPositionOf(walk)), CheckSite::ExtractSeekSlot);
    const uint16_t count =
        ReadBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::ExtractReadSlot);
    if (count == SlotSize) {
      CheckedCount(SlotPositionOf(walk) + SlotSize, CheckSite::ExtractSlotPosition);
    }
    if (FeedSlot(walk, BlockBuffer, count) != WalkStep::Member) break;
    RestoreMember();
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
