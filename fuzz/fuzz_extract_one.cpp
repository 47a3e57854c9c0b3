// deqov -e ARC NAME on an archive of arbitrary bytes. Input byte 0 gives the length of NAME (its
// low four bits), the bytes after it NAME in code page 866, and the rest is the archive.

#include <cstring>

#include "harness.h"
#include "platform/cp866.h"

int FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t nameLength = std::min<size_t>(data[0] & 0x0F, size - 1);
  // The name as the program takes it: characters 0 to 32 part words, so they are left out;
  // a to z are upper-cased.
  Bytes requested;
  std::string word;
  for (size_t i = 1; i <= nameLength; ++i) {
    uint8_t c = data[i];
    if (c <= 32) continue;
    uint8_t utf8[Utf8PerCp866];
    word.append(reinterpret_cast<const char*>(utf8), Cp866ToUtf8(c, utf8));
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    requested.push_back(c);
  }
  if (requested.empty()) return -1;
  const Bytes archive(data + 1 + nameLength, data + size);
  PrepareFolder(archive);
  const Outcome outcome = RunDeqov({"-e", "ARC", word});

  if (requested == Bytes{'*', '.', '*'}) {
    uint8_t slot0[22];
    if (TopBit(Slot0Counts(archive, slot0))) {
      CheckEnd(archive, outcome, 215, true, "");
    } else {
      CheckRestoration(archive, outcome, WalkedSlots(archive));
    }
    return 0;
  }
  // The first slot, in the order of the search, whose MemberName begins with the name.
  uint32_t directoryEnd = 0;
  for (size_t position = 0, slot = 0; position + 22 <= archive.size(); ++slot) {
    const uint8_t* bytes = archive.data() + position;
    position += 22;
    if (FreeSlot(bytes)) break;
    if (requested.size() <= 12 && std::memcmp(bytes, requested.data(), requested.size()) == 0) {
      CheckRestoration(archive, outcome, {bytes});
      return 0;
    }
    if (slot == 0) {
      if (TopBit(bytes + 14)) {
        CheckEnd(archive, outcome, 215, true, "");
        return 0;
      }
      directoryEnd = Le32(bytes + 14);
    }
    if (position >= directoryEnd) break;
  }
  CheckEnd(archive, outcome, 2, false, NotFoundOnConsole);
  return 0;
}
