/*
 * Serves slots out of DirectoryBuffer and refills it when the wanted one lies outside the last
 * transfer.
 */
#include "archive/directory_window.h"

#include "archive/run_files.h"
#include "format/member_span.h"

bool HoldsSlot(const DirectoryWindow& window, int64_t position) {
  // Goes by the bytes asked for, not delivered, so a transfer cut short by the archive's end is
  // not repeated.
  return position >= window.first && position + SlotSize <= window.first + window.asked;
}

const uint8_t* SlotAt(BlockFile& archive, DirectoryWindow& window, int64_t position,
                      uint16_t& count, CheckSite site) {
  if (!HoldsSlot(window, position)) {
    window.first = position;
    window.asked = static_cast<uint16_t>(archive.isDisk ? DirectorySize : SlotSize);
    window.held = ReadBlock(archive, DirectoryBuffer, window.asked, site);
  }
  count = static_cast<uint16_t>(SlotBytesHeld(window.first, window.held, position));
  // Good only until the next transfer overwrites DirectoryBuffer.
  return DirectoryBuffer + (position - window.first);
}
