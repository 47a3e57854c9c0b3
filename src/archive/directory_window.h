#pragma once
// The Directory as the walks read it. From a disk archive one transfer of up to 3300 bytes, from
// where the archive stands, fills DirectoryBuffer, and the walk takes slot after slot from it; a
// walk that goes past those bytes (a damaged archive whose DirectoryEnd lies beyond) gets the
// next 3300. Any other archive, a pipe or a device, is read 22 bytes a slot as the walk needs
// them, since a larger transfer could wait there for bytes that no slot needs. Either way a
// slot holds what a 22-byte read at its position would have delivered, and its count tells how
// many of those bytes the archive has.

#include <cstdint>

#include "platform/block_file.h"

// The bytes of the last transfer: they stand at `first` in the archive. The walk's first slot
// always needs a transfer.
struct DirectoryWindow {
  int64_t first = 0;
  uint16_t asked = 0;  // bytes the transfer asked for; none before the first
  uint16_t held = 0;   // those it delivered
};

// Whether the slot at `position` comes from the bytes already read.
bool HoldsSlot(const DirectoryWindow& window, int64_t position);

// The slot at `position`, 22 bytes or fewer where the archive ends (`count` of them; the bytes
// past them are not the slot's). When the window does not hold it, the next transfer reads from
// where ArchiveFile stands, which the caller makes `position`; a failed read ends the run at
// `site`.
const uint8_t* SlotAt(BlockFile& archive, DirectoryWindow& window, int64_t position,
                      uint16_t& count, CheckSite site);
