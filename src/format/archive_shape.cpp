/*
 * Judges a file by its length and leading bytes. All-zero content is settled first, by length
 * alone. Otherwise slot 0 must be whole, in use and point somewhere from the Directory's end to
 * the file's end, and then the used slots' names are checked.
 */
#include "format/archive_shape.h"

#include <algorithm>

#include "format/slot_layout.h"
#include "format/slot_view.h"

inline namespace qov_format {

namespace {

bool AllZero(const uint8_t* bytes, int64_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// Writers store names of bytes 32 and up, then zero bytes to the end of the SlotName.
bool HasNameNoWriterMakes(const uint8_t* slot) {
  bool padding = false;
  for (int32_t i = 0; i < SlotNameSize; ++i) {
    if (slot[i] == 0) {
      padding = true;
    } else if (slot[i] < 32 || padding) {
      // After a zero byte only zero bytes may follow: "A", 0, "B" is odd.
      return true;
    }
  }
  return false;
}

}  // namespace

bool HasArchiveShape(const uint8_t* directory, int64_t fileLength) {
  const int64_t held = std::min<int64_t>(fileLength, DirectorySize);
  if (AllZero(directory, held)) return held == 0 || held == DirectorySize;
  if (held < SlotSize || IsFreeSlot(directory)) return false;
  const uint32_t directoryEnd = DataOffsetOf(directory);
  if (directoryEnd < static_cast<uint32_t>(DirectorySize) ||
      static_cast<int64_t>(directoryEnd) > fileLength) {
    return false;
  }
  int odd = 0;
  // DirectoryEnd passed both bounds, so the file holds a whole Directory here.
  for (int64_t at = 0; at + SlotSize <= held; at += SlotSize) {
    const uint8_t* slot = directory + at;
    if (!IsFreeSlot(slot) && HasNameNoWriterMakes(slot)) ++odd;
  }
  // One odd name is tolerated; a second rejects the file.
  return odd <= 1;
}

}  // namespace qov_format
