// deqov -e ARC NAME on an archive of arbitrary bytes. Input byte 0 gives the length of NAME (its
// low four bits), the bytes after it NAME in code page 866, and the rest is the archive.

#include <cstring>

#include "format/cp866.h"
#include "format/member_name.h"
#include "harness.h"
#include "plain_walk.h"

int FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t nameLength = std::min<size_t>(data[0] & 0x0F, size - 1);
  // One word of the command line, so only the bytes above 32; the program upper-cases a to z.
  Bytes requested;
  std::string word;
  for (size_t i = 1; i <= nameLength; ++i) {
    if (data[i] <= 32) continue;
    uint8_t utf8[Utf8PerCp866];
    word.append(reinterpret_cast<const char*>(utf8), Cp866ToUtf8(data[i], utf8));
    requested.push_back(UpperCaseLetter(data[i]));
  }
  if (requested.empty()) return -1;
  const Bytes archive(data + 1 + nameLength, data + size);
  PrepareFolder(archive);
  const Outcome outcome = RunDeqov({"-e", "ARC", word});

  if (requested == Bytes{'*', '.', '*'}) {
    const Listed listed = ListedSlots(archive);
    if (listed.overflow) {
      CheckEnd(archive, outcome, 215, true, "");
    } else {
      CheckRestoration(archive, outcome, listed.slots);
    }
    return 0;
  }
  const plain::Search search = plain::FindFirst(archive, requested);
  if (search.found >= 0) {
    CheckRestoration(archive, outcome, {archive.data() + search.found});
  } else if (search.overflow) {
    CheckEnd(archive, outcome, 215, true, "");
  } else {
    CheckEnd(archive, outcome, 2, false, NotFoundOnConsole);
  }
  return 0;
}
