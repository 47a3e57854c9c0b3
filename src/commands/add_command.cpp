#include <cstring>

#include "archive/archive_format.h"
#include "archive/directory_window.h"
#include "archive/member_copy.h"
#include "archive/run_files.h"
#include "commands/commands.h"
#include "format/cp866.h"
#include "format/member_intake.h"
#include "format/placement.h"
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
  if (!EndsWithinLimit(dataOffset, dataSize))
    FailRun(ArithmeticOverflow, CheckSite::AddArchiveLimit);
}

// The slot at `slotPosition` holds `held` as its DataSize; it gets the count stored where that
// differs.
void SettleDataSize(int32_t slotPosition, int32_t held, int32_t stored) {
  if (!SettlesDataSize(held, stored)) return;
  uint8_t count[4];
  EncodeLe32(stored, count);
  SeekTo(ArchiveFile, slotPosition + DataSizeAt, CheckSite::AddSeekDataSize);
  WriteBlock(ArchiveFile, count, sizeof count, CheckSite::AddWriteDataSize);
}

// Copies MemberFile into ArchiveFile as `intake` says; gives the count stored. A file read to
// its end that holds more than the 2 GiB rule allows ends the run with 215 at `limitSite`.
int32_t CopyFileToAdd(const Intake& intake, CheckSite limitSite) {
  if (!intake.toEnd) {
    return CopyMemberIn(MemberFile, ArchiveFile, static_cast<int32_t>(intake.bound));
  }
  return CopyMemberToEnd(MemberFile, ArchiveFile, intake, limitSite);
}

// Walks the Directory from slot 0, where ArchiveFile stands, until `placement` decides. The
// walk takes slot after slot, so that one past the 150 of the first transfer comes in the next
// one, read on from where that ended. `freeSlot` gets the bytes of the FreeSlot found.
PlaceStep FindPlacement(Placement& placement, uint8_t* freeSlot) {
  DirectoryWindow window;
  for (;;) {
    uint16_t count = 0;
    const uint8_t* slot =
        SlotAt(ArchiveFile, window, PlacementPositionOf(placement), count, CheckSite::AddReadSlot);
    const bool searching = !placement.surveying;
    const PlaceStep step = FeedPlacement(placement, slot, count);
    if (searching && placement.slot >= 0) std::memcpy(freeSlot, slot, SlotSize);
    if (step == PlaceStep::Overflow) FailRun(ArithmeticOverflow, CheckSite::AddDirectoryEnd);
    if (step != PlaceStep::ReadNext) return step;
  }
}

// Whether MemberFile is the archive itself, opened a second time.
bool AddsArchiveItself() {
  return MemberFile.isDisk && ArchiveFile.isDisk && MemberFile.device == ArchiveFile.device &&
         MemberFile.inode == ArchiveFile.inode;
}

// Puts the bytes of MemberFile, from its position, into the open ArchiveFile, which was
// `archiveLength` bytes long when it was locked; `measured` is MemberFile's length. Closes both.
void AppendMember(const Text& memberArgument, int32_t archiveLength, int32_t measured) {
  CheckArchiveLimit(archiveLength, measured);
  Placement placement = BeginPlacement(archiveLength);
  AppendUndo undo;
  if (FindPlacement(placement, undo.slot) != PlaceStep::Placed) {
    ConsoleWriteLine(ArchiveFullMessage.chars, ArchiveFullMessage.length);
    CloseFile(ArchiveFile, CheckSite::AddCloseFullArchive);
    CloseFile(MemberFile, CheckSite::AddCloseFullMember);
    EndRun(ArchiveFullExit);
  }
  // A damaged slot may claim bytes the archive never got. The new bytes go behind all that is
  // claimed, so that no two members share bytes; the gap reads as zero bytes.
  int32_t dataOffset = archiveLength;
  CheckSite limitSite = CheckSite::AddArchiveLimit;
  if (placement.dataOffset > archiveLength) {
    if (placement.dataOffset > CountLimit) FailRun(ArithmeticOverflow, CheckSite::AddClaimLimit);
    dataOffset = static_cast<int32_t>(placement.dataOffset);
    limitSite = CheckSite::AddClaimedMemberLimit;
    if (!EndsWithinLimit(dataOffset, measured)) FailRun(ArithmeticOverflow, limitSite);
  }
  const Intake intake = PlanIntake(MemberFile.isDisk, measured, dataOffset);
  const int32_t held =
      static_cast<int32_t>(DataSizeWhileCopying(intake, false, AddsArchiveItself()));
  const int32_t freeSlot = placement.slot * SlotSize;
  DirectorySlot newSlot;
  ComposeSlot(memberArgument.chars, memberArgument.length, dataOffset, held, newSlot.bytes);
  undo.handle = ArchiveFile.handle;
  undo.slotPosition = freeSlot;
  undo.length = archiveLength;
  UndoOnEarlyEnd(&undo);
  SeekTo(ArchiveFile, freeSlot, CheckSite::AddSeekSlot);
  WriteBlock(ArchiveFile, newSlot.bytes, SlotSize, CheckSite::AddWriteSlot);
  SeekTo(ArchiveFile, dataOffset, CheckSite::AddSeekData);
  SettleDataSize(freeSlot, held, CopyFileToAdd(intake, limitSite));
  UndoOnEarlyEnd(nullptr);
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
  Intake intake;
  if (!NamesUnnamed(MemberFile)) {
    OpenExisting(MemberFile, CheckSite::NewOpenMember);
    const int32_t measured = LengthOf(MemberFile, CheckSite::NewMeasureMember);
    CheckArchiveLimit(DirectorySize, measured);
    intake = PlanIntake(MemberFile.isDisk, measured, DirectorySize);
  }
  const int32_t held = static_cast<int32_t>(DataSizeWhileCopying(intake, true, false));
  ComposeSlot(memberArgument.chars, memberArgument.length, DirectorySize, held, BlockBuffer);
  WriteBlock(ArchiveFile, BlockBuffer, SlotSize, CheckSite::NewWriteSlot);
  WriteBlock(ArchiveFile, FreeSlots, sizeof FreeSlots, CheckSite::NewWriteFreeSlots);
  const int32_t stored = CopyFileToAdd(intake, CheckSite::AddArchiveLimit);
  SettleDataSize(0, held, stored);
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
