#include "archive/archive_format.h"
#include "archive/directory_window.h"
#include "archive/member_copy.h"
#include "archive/run_files.h"
#include "commands/commands.h"
#include "format/cp866.h"
#include "platform/console.h"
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
  CheckedAdd(dataOffset, dataSize, CheckSite::AddArchiveLimit);
}

// When the file to add shrank while it was copied, the slot at `slotPosition` is made to claim
// only the bytes that were stored.
void SettleDataSize(int32_t slotPosition, int32_t dataSize, int32_t stored) {
  if (stored == dataSize) return;
  uint8_t count[4];
  EncodeLe32(stored, count);
  SeekTo(ArchiveFile, slotPosition + DataSizeAt, CheckSite::AddSeekDataSize);
  WriteBlock(ArchiveFile, count, sizeof count, CheckSite::AddWriteDataSize);
}

// Walks the Directory from slot 0, where ArchiveFile stands, until `walk` finds the FreeSlot for
// a new member (Free, the walk standing at it) or none (End). The walk stays within the 150
// slots, one transfer of a disk archive.
WalkStep FindFreeSlot(DirectoryWalk& walk) {
  DirectoryWindow window;
  for (;;) {
    uint16_t count = 0;
    const uint8_t* slot =
        SlotAt(ArchiveFile, window, SlotPositionOf(walk), count, CheckSite::AddReadSlot);
    WalkStep step = FeedSlot(walk, slot, count);
    if (step == WalkStep::Member) step = PassSlot(walk);
    if (step == WalkStep::Overflow) FailRun(ArithmeticOverflow, CheckSite::AddDirectoryEnd);
    if (step != WalkStep::Member) return step;
  }
}

// Puts `dataSize` bytes of MemberFile, from its position, into the open ArchiveFile, which was
// `archiveLength` bytes long when it was locked; closes both.
void AppendMember(const Text& memberArgument, int32_t archiveLength, int32_t dataSize) {
  CheckArchiveLimit(archiveLength, dataSize);
  DirectoryWalk walk = BeginWalk(WalkRule::FreeSlotSearch, archiveLength);
  if (FindFreeSlot(walk) != WalkStep::Free) {
    ConsoleWriteLine(ArchiveFullMessage.chars, ArchiveFullMessage.length);
    CloseFile(ArchiveFile, CheckSite::AddCloseFullArchive);
    CloseFile(MemberFile, CheckSite::AddCloseFullMember);
    EndRun(ArchiveFullExit);
  }
  // A damaged slot may claim bytes the archive never got. The new bytes go behind all that is
  // claimed, so that no two members share bytes; the gap reads as zero bytes.
  int32_t dataOffset = archiveLength;
  const int64_t behindClaims = NewMemberOffsetOf(walk);
  if (behindClaims > archiveLength) {
    if (behindClaims > CountLimit) FailRun(ArithmeticOverflow, CheckSite::AddClaimLimit);
    dataOffset = static_cast<int32_t>(behindClaims);
    CheckedAdd(dataOffset, dataSize, CheckSite::AddClaimedMemberLimit);
  }
  const int32_t freeSlot = static_cast<int32_t>(SlotPositionOf(walk));
  DirectorySlot newSlot;
  ComposeSlot(memberArgument.chars, memberArgument.length, dataOffset, dataSize, newSlot.bytes);
  SeekTo(ArchiveFile, freeSlot, CheckSite::AddSeekSlot);
  WriteBlock(ArchiveFile, newSlot.bytes, SlotSize, CheckSite::AddWriteSlot);
  SeekTo(ArchiveFile, dataOffset, CheckSite::AddSeekData);
  SettleDataSize(freeSlot, dataSize, CopyMemberIn(MemberFile, ArchiveFile, dataSize));
  CloseFile(ArchiveFile, CheckSite::AddCloseArchive);
  CloseFile(MemberFile, CheckSite::AddCloseMember);
}

// Opens the existing archive and holds it for this run alone until it is closed.
void OpenArchive(const Text& archiveName) {
  BindName(ArchiveFile, archiveName, CheckSite::AddBindArchive);
  OpenForUpdate(ArchiveFile, CheckSite::AddOpenArchive);
  LockFile(ArchiveFile, LockKind::Exclusive, CheckSite::AddLockArchive);
}

// The new archive is made complete before it gets its name, so that it appears whole or not at
// all.
void CreateArchive(const Text& archiveName, const Text& memberArgument) {
  BindName(ArchiveFile, archiveName, CheckSite::NewBindArchive);
  CreateUnnamed(ArchiveFile, CheckSite::NewCreateArchive);
  BindName(MemberFile, memberArgument, CheckSite::NewBindMember);
  // A file to add named like the new archive is that archive, empty until it is complete; it is
  // never opened.
  int32_t dataSize = 0;
  if (!NamesUnnamed(MemberFile)) {
    OpenExisting(MemberFile, CheckSite::NewOpenMember);
    dataSize = LengthOf(MemberFile, CheckSite::NewMeasureMember);
  }
  CheckArchiveLimit(DirectorySize, dataSize);
  ComposeSlot(memberArgument.chars, memberArgument.length, DirectorySize, dataSize, BlockBuffer);
  WriteBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::NewWriteSlot);
  WriteBlock(ArchiveFile, FreeSlots, sizeof FreeSlots, CheckSite::NewWriteFreeSlots);
  const int32_t stored = CopyMemberIn(MemberFile, ArchiveFile, dataSize);
  SettleDataSize(0, dataSize, stored);
  CloseFile(MemberFile, CheckSite::NewCloseMember);
  if (GiveBoundName(ArchiveFile, CheckSite::NewNameArchive)) {
    CloseFile(ArchiveFile, CheckSite::NewCloseArchive);
    return;
  }
  // Another run has created the archive meanwhile: the member goes in there, copied from the
  // archive this run made.
  MemberFile = ArchiveFile;
  SeekTo(MemberFile, DirectorySize, CheckSite::NewSeekOwnCopy);
  OpenArchive(archiveName);
  const int32_t archiveLength = LengthOf(ArchiveFile, CheckSite::NewMeasureFound);
  AppendMember(memberArgument, archiveLength, stored);
  RemoveUnnamed();
}

}  // namespace

void AddCommand(const Text& archiveName, const Text& memberArgument) {
  if (NoEntryMatches(archiveName)) {
    CreateArchive(archiveName, memberArgument);
    return;
  }
  OpenArchive(archiveName);
  BindName(MemberFile, memberArgument, CheckSite::AddBindMember);
  OpenExisting(MemberFile, CheckSite::AddOpenMember);
  const int32_t archiveLength = LengthOf(ArchiveFile, CheckSite::AddMeasureArchive);
  AppendMember(memberArgument, archiveLength, LengthOf(MemberFile, CheckSite::AddMeasureMember));
}
