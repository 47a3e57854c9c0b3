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
    FailRun(AccessDenied, CheckSite::current());
  }
  const int32_t dataOffset = CountOf(DataOffsetOf(BlockBuffer));
  const int32_t dataSize = CountOf(DataSizeOf(BlockBuffer));
  BindName(MemberFile, outputName);
  CreateOrReplace(MemberFile, ArchiveFile);
  CopyMemberOut(ArchiveFile, MemberFile, dataOffset, dataSize);
  CloseFile(MemberFile);
}

// Reads slot after slot from slot 0, where ArchiveFile stands, and restores the first member
// whose MemberName begins with `requested`.
void ExtractOne(const Text& requested) {
  DirectoryWalk walk = BeginWalk(WalkRule::FindOne);
  for (;;) {
    const uint16_t count = ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
    if (FeedSlot(walk, BlockBuffer, count) != WalkStep::Member) break;
    if (MemberNameBeginsWith(MemberNameOf(BlockBuffer), requested.chars, requested.length)) {
      RestoreMember();
      CloseFile(ArchiveFile);
      return;
    }
    const WalkStep step = PassSlot(walk);
    if (step == WalkStep::Overflow) FailRun(ArithmeticOverflow, CheckSite::current());
    CheckedCount(SlotPositionOf(walk));
    if (step != WalkStep::Member) break;
  }
  ConsoleWriteLine(NotFoundMessage.chars, NotFoundMessage.length);
  CloseFile(ArchiveFile);
  EndRun(NotFoundExit);
}

// Restores every member; each slot is read where the walk stands, since a restore moves the
// archive's position.
void ExtractAll() {
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, BlockBuffer)) FailRun(ArithmeticOverflow, CheckSite::current());
  for (;;) {
    SeekTo(ArchiveFile, static_cast<int32_t>(SlotPositionOf(walk)));
    const uint16_t count = ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
    if (count == SlotSize) CheckedCount(SlotPositionOf(walk) + SlotSize);
    if (FeedSlot(walk, BlockBuffer, count) != WalkStep::Member) break;
    RestoreMember();
    if (PassSlot(walk) != WalkStep::Member) break;
  }
  CloseFile(ArchiveFile);
}

}  // namespace

void ExtractCommand(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName);
  OpenExisting(ArchiveFile);
  LockFile(ArchiveFile, LockKind::Shared);
  if (TextEquals(memberArgument, "*.*")) {
    ExtractAll();
  } else {
    ExtractOne(memberArgument);
  }
}
