// deqov -e ARC "*.*" on an archive of arbitrary bytes.

#include "harness.h"

int FuzzOne(const uint8_t* data, size_t size) {
  const Bytes archive(data, data + size);
  PrepareFolder(archive);
  const Outcome outcome = RunDeqov({"-e", "ARC", "*.*"});

  uint8_t slot0[22];
  if (TopBit(Slot0Counts(archive, slot0))) {
    CheckEnd(archive, outcome, 215, true, "");
    return 0;
  }
  CheckRestoration(archive, outcome, WalkedSlots(archive));
  return 0;
}
