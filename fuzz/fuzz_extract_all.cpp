// deqov -e ARC "*.*" on an archive of arbitrary bytes.

#include "harness.h"

int FuzzOne(const uint8_t* data, size_t size) {
  const Bytes archive(data, data + size);
  PrepareFolder(archive);
  const Outcome outcome = RunDeqov({"-e", "ARC", "*.*"});

  const Listed listed = ListedSlots(archive);
  if (listed.overflow) {
    CheckEnd(archive, outcome, 215, true, "");
    return 0;
  }
  CheckRestoration(archive, outcome, listed.slots);
  return 0;
}
