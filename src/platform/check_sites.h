#pragma once
// Every place in the program that can end the run with a FailureReport, by name, and the
// location that the report prints for it. Each check names its site where it calls the file
// layer or FailRun, so that a site keeps its location whatever code moves around it, and two
// sites never print the same one. A site missing from the table does not compile.

#include <cstddef>
#include <cstdint>

enum class CheckSite : uint8_t {
  // The start of the run.
  OpenStandardStream,  // opening /dev/null in place of a closed standard stream
  // The add command: the archive that exists, and the file to add to it.
  AddBindArchive,
  AddOpenArchive,
  AddLockArchive,
  AddBindMember,
  AddOpenMember,
  AddMeasureArchive,
  AddMeasureMember,
  AddArchiveLimit,  // a member that would end at 2^31 bytes or beyond
  AddReadSlot,
  AddDirectoryEnd,
  AddCloseFullArchive,
  AddCloseFullMember,
  AddClaimLimit,          // the bytes that the slots claim reach 2^31
  AddClaimedMemberLimit,  // the member behind them would end at 2^31 or beyond
  AddSeekSlot,
  AddWriteSlot,
  AddSeekData,
  AddSeekDataSize,  // the DataSize of a member whose file shrank
  AddWriteDataSize,
  AddCloseArchive,
  AddCloseMember,
  // The add command: a new archive.
  NewBindArchive,
  NewCreateArchive,
  NewBindMember,
  NewOpenMember,
  NewMeasureMember,
  NewWriteSlot,
  NewWriteFreeSlots,
  NewCloseMember,
  NewNameArchive,
  NewCloseArchive,
  NewSeekOwnCopy,  // the member taken from this run's archive into one made meanwhile
  NewMeasureFound,
  // The extract command.
  ExtractBindArchive,
  ExtractOpenArchive,
  ExtractLockArchive,
  ExtractReadSlot0,
  ExtractDirectoryEnd,
  ExtractSeekSlot,
  ExtractReadSlot,
  ExtractSlotPosition,  // a Directory walked up to 2^31 bytes
  ExtractCloseArchive,
  ExtractOneReadSlot,
  ExtractOneDirectoryEnd,
  ExtractOneSlotPosition,
  ExtractOneCloseArchive,
  ExtractOneCloseNotFound,
  // The extract command: restoring one member.
  RestoreOutsideFolder,  // an OutputName that leaves the current folder
  RestoreDataOffset,
  RestoreDataSize,
  RestoreBindMember,
  RestoreCreateMember,
  RestoreCloseMember,
  // The list command.
  ListBindArchive,
  ListOpenArchive,
  ListLockArchive,
  ListBindListing,
  ListReadSlot0,
  ListDirectoryEnd,
  ListCreateListing,
  ListSeekStart,
  ListReadSlot,
  ListSlotPosition,
  ListWriteLine,
  ListCloseListing,
  ListCloseArchive,
  // The member copies.
  CopySplit,
  CopyInReadBlock,
  CopyInWriteBlock,
  CopyInReadTail,
  CopyInWriteTail,
  CopyOutSeek,
  CopyOutRead,
  CopyOutWriteShort,  // the last bytes before the archive's end
  CopyOutWrite,
  CopyOutExtend,  // a member that the archive ends inside, extended to its size
  CopyOutZeroCount,
  CopyOutWriteZeros,
  Count  // not a site: the number of them
};

struct SiteLocation {
  CheckSite site;
  uint16_t offset;  // printed after "0000:", in four hexadecimal digits
};

// In the order of the enum, one row per site.
inline constexpr SiteLocation SiteTable[] = {
    // The start of the run.
    {CheckSite::OpenStandardStream, 0x0110},
    // The add command: the archive that exists, and the file to add to it.
    {CheckSite::AddBindArchive, 0x1010},
    {CheckSite::AddOpenArchive, 0x1020},
    {CheckSite::AddLockArchive, 0x1030},
    {CheckSite::AddBindMember, 0x1040},
    {CheckSite::AddOpenMember, 0x1050},
    {CheckSite::AddMeasureArchive, 0x1060},
    {CheckSite::AddMeasureMember, 0x1070},
    {CheckSite::AddArchiveLimit, 0x1080},
    {CheckSite::AddReadSlot, 0x1090},
    {CheckSite::AddDirectoryEnd, 0x10A0},
    {CheckSite::AddCloseFullArchive, 0x10B0},
    {CheckSite::AddCloseFullMember, 0x10C0},
    {CheckSite::AddClaimLimit, 0x10D0},
    {CheckSite::AddClaimedMemberLimit, 0x10E0},
    {CheckSite::AddSeekSlot, 0x10F0},
    {CheckSite::AddWriteSlot, 0x1100},
    {CheckSite::AddSeekData, 0x1110},
    {CheckSite::AddSeekDataSize, 0x1120},
    {CheckSite::AddWriteDataSize, 0x1130},
    {CheckSite::AddCloseArchive, 0x1140},
    {CheckSite::AddCloseMember, 0x1150},
    // The add command: a new archive.
    {CheckSite::NewBindArchive, 0x1410},
    {CheckSite::NewCreateArchive, 0x1420},
    {CheckSite::NewBindMember, 0x1430},
    {CheckSite::NewOpenMember, 0x1440},
    {CheckSite::NewMeasureMember, 0x1450},
    {CheckSite::NewWriteSlot, 0x1460},
    {CheckSite::NewWriteFreeSlots, 0x1470},
    {CheckSite::NewCloseMember, 0x1480},
    {CheckSite::NewNameArchive, 0x1490},
    {CheckSite::NewCloseArchive, 0x14A0},
    {CheckSite::NewSeekOwnCopy, 0x14B0},
    {CheckSite::NewMeasureFound, 0x14C0},
    // The extract command.
    {CheckSite::ExtractBindArchive, 0x2010},
    {CheckSite::ExtractOpenArchive, 0x2020},
    {CheckSite::ExtractLockArchive, 0x2030},
    {CheckSite::ExtractReadSlot0, 0x2040},
    {CheckSite::ExtractDirectoryEnd, 0x2050},
    {CheckSite::ExtractSeekSlot, 0x2060},
    {CheckSite::ExtractReadSlot, 0x2070},
    {CheckSite::ExtractSlotPosition, 0x2080},
    {CheckSite::ExtractCloseArchive, 0x2090},
    {CheckSite::ExtractOneReadSlot, 0x20A0},
    {CheckSite::ExtractOneDirectoryEnd, 0x20B0},
    {CheckSite::ExtractOneSlotPosition, 0x20C0},
    {CheckSite::ExtractOneCloseArchive, 0x20D0},
    {CheckSite::ExtractOneCloseNotFound, 0x20E0},
    // The extract command: restoring one member.
    {CheckSite::RestoreOutsideFolder, 0x2410},
    {CheckSite::RestoreDataOffset, 0x2420},
    {CheckSite::RestoreDataSize, 0x2430},
    {CheckSite::RestoreBindMember, 0x2440},
    {CheckSite::RestoreCreateMember, 0x2450},
    {CheckSite::RestoreCloseMember, 0x2460},
    // The list command.
    {CheckSite::ListBindArchive, 0x3010},
    {CheckSite::ListOpenArchive, 0x3020},
    {CheckSite::ListLockArchive, 0x3030},
    {CheckSite::ListBindListing, 0x3040},
    {CheckSite::ListReadSlot0, 0x3050},
    {CheckSite::ListDirectoryEnd, 0x3060},
    {CheckSite::ListCreateListing, 0x3070},
    {CheckSite::ListSeekStart, 0x3080},
    {CheckSite::ListReadSlot, 0x3090},
    {CheckSite::ListSlotPosition, 0x30A0},
    {CheckSite::ListWriteLine, 0x30B0},
    {CheckSite::ListCloseListing, 0x30C0},
    {CheckSite::ListCloseArchive, 0x30D0},
    // The member copies.
    {CheckSite::CopySplit, 0x4010},
    {CheckSite::CopyInReadBlock, 0x4020},
    {CheckSite::CopyInWriteBlock, 0x4030},
    {CheckSite::CopyInReadTail, 0x4040},
    {CheckSite::CopyInWriteTail, 0x4050},
    {CheckSite::CopyOutSeek, 0x4060},
    {CheckSite::CopyOutRead, 0x4070},
    {CheckSite::CopyOutWriteShort, 0x4080},
    {CheckSite::CopyOutWrite, 0x4090},
    {CheckSite::CopyOutExtend, 0x40A0},
    {CheckSite::CopyOutZeroCount, 0x40B0},
    {CheckSite::CopyOutWriteZeros, 0x40C0},
};

constexpr bool EverySiteHasItsOwnLocation() {
  if (sizeof SiteTable / sizeof SiteTable[0] != static_cast<size_t>(CheckSite::Count)) return false;
  for (size_t i = 0; i < static_cast<size_t>(CheckSite::Count); ++i) {
    if (SiteTable[i].site != static_cast<CheckSite>(i)) return false;
    for (size_t j = 0; j < i; ++j) {
      if (SiteTable[j].offset == SiteTable[i].offset) return false;
    }
  }
  return true;
}
static_assert(
    EverySiteHasItsOwnLocation(),
    "SiteTable needs one row per CheckSite, in their order, each with an offset of its own");

constexpr uint16_t LocationOf(CheckSite site) {
  return SiteTable[static_cast<size_t>(site)].offset;
}
