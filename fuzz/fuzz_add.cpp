// deqov -a ARC MEMBER.TXT with ARC of arbitrary bytes. Input byte 0 gives the length of
// MEMBER.TXT, whose bytes end the input; the bytes between are the archive.

#include <cstring>

#include "harness.h"

int FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t memberLength = std::min<size_t>(data[0], size - 1);
  const Bytes archive(data + 1, data + size - memberLength);
  const Bytes member(data + size - memberLength, data + size);
  PrepareFolder(archive);
  WriteFile("MEMBER.TXT", member);
  const Outcome outcome = RunDeqov({"-a", "ARC", "member.txt"});

  // The first FreeSlot that ends before the archive does, within DirectoryEnd.
  uint8_t buffer[22] = {};
  int64_t freeSlot = -1;
  bool overflow = false;
  uint32_t directoryEnd = 0;
  for (size_t position = 0, slot = 0;; ++slot) {
    if (slot >= 1 && position >= directoryEnd) break;
    const size_t moved = std::min<size_t>(22, archive.size() - position);
    if (moved > 0) std::memcpy(buffer, archive.data() + position, moved);
    if (position + moved >= archive.size()) break;
    if (FreeSlot(buffer)) {
      freeSlot = static_cast<int64_t>(position);
      break;
    }
    if (slot == 0) {
      if (TopBit(buffer + 14)) {
        overflow = true;
        break;
      }
      directoryEnd = Le32(buffer + 14);
    }
    position += moved;
  }

  if (ReadWhole("MEMBER.TXT") != member) Finding("the file added changed");
  if (overflow) {
    CheckEnd(archive, outcome, 215, true, "", "MEMBER.TXT");
  } else if (freeSlot < 0) {
    CheckEnd(archive, outcome, 1, false, ArchiveFullOnConsole, "MEMBER.TXT");
  } else {
    Bytes expected = archive;
    const uint8_t slot[22] = {'M', 'E', 'M', 'B', 'E', 'R', '.', 'T', 'X', 'T', 0, 0, 0, 0,
                              static_cast<uint8_t>(archive.size()),
                              static_cast<uint8_t>(archive.size() >> 8),
                              static_cast<uint8_t>(archive.size() >> 16), 0,
                              static_cast<uint8_t>(member.size()), 0, 0, 0};
    std::memcpy(expected.data() + freeSlot, slot, sizeof slot);
    expected.insert(expected.end(), member.begin(), member.end());
    // CheckEnd compares ARC with the bytes it is given.
    CheckEnd(expected, outcome, 0, false, "", "MEMBER.TXT");
  }
  return 0;
}
