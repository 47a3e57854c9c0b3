/*
 * Serves slots out of DirectoryBuffer, refilling it when the wanted slot is not wholly inside the
 * window.
 */
#include "archive/directory_window.h"

#include "archive/run_files.h"
#include "format/slot_layout.h"

bool HoldsSlot(const DirectoryWindow& window, int64_t position) {
  return position >= window.first && position + SlotSize <= window.first + window.asked;
}

const uint8_t* SlotAt(BlockFile& archive, DirectoryWindow& window, int64_t position,
                      uint16_t& count, CheckSite site) {
  if (!HoldsSlot(window, position)) {
    window.first = position;
    window.asked = static_cast<uint16_t>(archive.isDisk ? DirectorySize : SlotSize);
    window.held = ReadBlock(archive, DirectoryBuffer, window.asked, site);
  }
  // With 30 bytes held from position 0, the slot at 22 has 8 bytes and the slot at 44 has none.
  const int64_t left = window.first + window.held - position;
  count = static_cast<uint16_t>(left < 0 ? 0 : left < SlotSize ? left : SlotSize);
  return DirectoryBuffer + (position - window.first);
}
