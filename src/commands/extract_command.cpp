#include "archive/archive_format.h"
#include "archive/member_copy.h"
#include "commands/commands.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/file_lock.h"

namespace {

// "Hет такого файла!", the H a Latin one.
constexpr Cp866Literal NotFoundMessage(u8"\aHет такого файла!");

constexpr int NotFoundExit = 2;

bool IsSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}

// An output name comes from the archive, so it may only name a place below the current folder:
// not absolute, no drive letter, no ".." part.
bool StaysBelowCurrentFolder(const Text& name) {
  if (name.length == 0) return true;
  if (IsSeparator(name.chars[0])) return false;
  const uint8_t first = name.chars[0] | 0x20;
  if (name.length >= 2 && first >= 'a' && first <= 'z' && name.chars[1] == ':') return false;
  size_t partStart = 0;
  for (size_t i = 0; i <= name.length; ++i) {
    if (i == name.length || IsSeparator(name.chars[i])) {
      if (i - partStart == 2 && name.chars[partStart] == '.' && name.chars[partStart + 1] == '.') {
        return false;
      }
      partStart = i + 1;
    }
  }
  return true;
}

// The MemberName up to its first NUL.
Text OutputNameOf(const Text& memberName) {
  Text output = memberName;
  for (uint8_t i = 0; i < memberName.length; ++i) {
    if (memberName.chars[i] == 0) {
      output.length = i;
      break;
    }
  }
  return output;
}

// Restores the member whose slot is in BlockBuffer under its OutputName. Its counts are decoded
// first, so that a damaged slot ends the run before an existing file is emptied.
void RestoreMember(const Text& memberName) {
  const Text outputName = OutputNameOf(memberName);
  if (!StaysBelowCurrentFolder(outputName)) FailRun(AccessDenied, CheckSite::current());
  const int32_t dataOffset = DecodeLe32(BlockBuffer + DataOffsetAt);
  const int32_t dataSize = DecodeLe32(BlockBuffer + DataSizeAt);
  BindName(MemberFile, outputName);
  CreateOrReplace(MemberFile);
  CopyMemberOut(dataOffset, dataSize);
  CloseFile(MemberFile);
}

bool BeginsWith(const Text& memberName, const Text& requested) {
  if (requested.length > MemberNameLength) return false;
  for (uint8_t i = 0; i < requested.length; ++i) {
    if (memberName.chars[i] != requested.chars[i]) return false;
  }
  return true;
}

void ExtractOne(const Text& requested) {
  int32_t directoryEnd = 0;
  for (int32_t slot = 0;; ++slot) {
    if (ReadBlock(ArchiveFile, BlockBuffer, SlotSize) < SlotSize) break;
    const Text memberName = MemberNameOf(BlockBuffer);
    if (IsFreeSlot(BlockBuffer)) break;
    if (BeginsWith(memberName, requested)) {
      RestoreMember(memberName);
      CloseFile(ArchiveFile);
      return;
    }
    if (slot == 0) directoryEnd = DecodeLe32(BlockBuffer + DataOffsetAt);
    if (PositionOf(ArchiveFile) >= directoryEnd) break;
  }
  ConsoleWriteLine(NotFoundMessage.chars, NotFoundMessage.length);
  CloseFile(ArchiveFile);
  EndRun(NotFoundExit);
}

void ExtractAll() {
  ReadBlock(ArchiveFile, BlockBuffer, SlotSize);
  const int32_t directoryEnd = DecodeLe32(BlockBuffer + DataOffsetAt);
  int32_t nextSlotPos = 0;
  for (;;) {
    SeekTo(ArchiveFile, nextSlotPos);
    if (ReadBlock(ArchiveFile, BlockBuffer, SlotSize) < SlotSize) break;
    nextSlotPos = PositionOf(ArchiveFile);
    const Text memberName = MemberNameOf(BlockBuffer);
    if (IsFreeSlot(BlockBuffer)) break;
    RestoreMember(memberName);
    if (nextSlotPos >= directoryEnd) break;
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
