// deqov -l ARC LISTING on an archive of arbitrary bytes.

#include "harness.h"
#include "plain_walk.h"

int FuzzOne(const uint8_t* data, size_t size) {
  const Bytes archive(data, data + size);
  PrepareFolder(archive);
  const Outcome outcome = RunDeqov({"-l", "ARC", "listing"});

  const Listed listed = ListedSlots(archive);
  if (listed.overflow) {
    // DirectoryEnd is decoded before the listing is created.
    CheckEnd(archive, outcome, 215, true, "");
    return 0;
  }
  CheckEnd(archive, outcome, 0, false, "", "LISTING");
  Bytes expected;
  for (const uint8_t* slot : listed.slots) {
    expected.insert(expected.end(), slot, slot + plain::NameBytes);
    expected.push_back('\r');
    expected.push_back('\n');
  }
  if (ReadWhole("LISTING") != expected) Finding("the listing differs from the Directory");
  return 0;
}
