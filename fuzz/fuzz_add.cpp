// deqov -a ARC MEMBER.TXT with ARC of arbitrary bytes. Input byte 0 gives the length of
// MEMBER.TXT, whose bytes end the input; the bytes between are the archive. Each input also
// makes a first add to the absent NEW.QOV of a file chosen by byte 0, on a file system with or
// without unnamed files: it either makes the whole new archive or leaves nothing behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "harness.h"

namespace {

constexpr int64_t CountLimit = INT64_C(0x7FFFFFFF);

void PutLe32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes SlotOf(const char* name, uint32_t offset, uint32_t size) {
  Bytes slot(22, 0);
  std::memcpy(slot.data(), name, std::min<size_t>(std::strlen(name), 14));
  PutLe32(slot.data() + 14, offset);
  PutLe32(slot.data() + 18, size);
  return slot;
}

Bytes ReadRange(const char* name, int64_t offset, size_t count) {
  Bytes bytes(count);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Finding("cannot open %s", name);
  const ssize_t got = pread(fd, bytes.data(), count, offset);
  close(fd);
  if (got != static_cast<ssize_t>(count)) Finding("cannot read %zu bytes of %s", count, name);
  return bytes;
}

// The files an add may leave besides the fixtures, which stay as they were made.
void CheckLeftBehind(const std::set<std::string>& allowed) {
  static const std::set<std::string> Fixtures = {"ARC", "OLD.TXT", "RO.TXT", "SUB"};
  for (const auto& [key, found] : FolderContents()) {
    if (LinkFixtures.count(key) != 0 && LinkFixtureIntact(key)) continue;
    if (Fixtures.count(key) == 0 && allowed.count(key) == 0) {
      Finding("the add left %s behind", found.path.c_str());
    }
  }
}

struct FirstAdd {
  const char* argument;
  int code;              // 0: NEW.QOV made
  const char* slotName;  // on success
  const Bytes* bytes;    // the member's bytes on success
};

// A first add that fails leaves no archive and no temporary file; one that succeeds leaves the
// complete archive.
void CheckFirstAdd(const Bytes& archive, const Bytes& member, uint8_t selector) {
  static const Bytes Empty;
  const FirstAdd cases[] = {
      {"member.txt", 0, "MEMBER.TXT", &member},
      {"none.txt", 2, nullptr, nullptr},
      {"sub", 5, nullptr, nullptr},
      {"new.qov", 0, "NEW.QOV", &Empty},
      {"sub\\none.txt", 2, nullptr, nullptr},
      {"nodir\\x.txt", 3, nullptr, nullptr},
      {"old.txt", 0, "OLD.TXT", &OldText},
  };
  const FirstAdd& c = cases[selector % (sizeof cases / sizeof cases[0])];
  PrepareFolder(archive);
  WriteFile("MEMBER.TXT", member);
  RefuseUnnamedFiles = (selector & 0x80) != 0;
  const Outcome outcome = RunDeqov({"-a", "new.qov", c.argument});
  RefuseUnnamedFiles = false;
  if (outcome.code != c.code || outcome.failed != (c.code != 0)) {
    Finding("a first add of %s ended with %d, not %d", c.argument, outcome.code, c.code);
  }
  if (outcome.stdoutBytes != 0 || !outcome.stderrText.empty())
    Finding("a first add said something");
  if (c.code != 0) {
    CheckLeftBehind({"MEMBER.TXT"});
    return;
  }
  CheckLeftBehind({"MEMBER.TXT", "NEW.QOV"});
  Bytes expected = SlotOf(c.slotName, 3300, static_cast<uint32_t>(c.bytes->size()));
  expected.resize(3300, 0);
  expected.insert(expected.end(), c.bytes->begin(), c.bytes->end());
  if (ReadWhole("NEW.QOV") != expected) Finding("the new archive holding %s differs", c.argument);
}

// What the add must find: the first FreeSlot within DirectoryEnd and the 150 slots that ends
// before the archive does, and the furthest end that a used slot before it claims.
struct Walk {
  int64_t freeSlot = -1;
  bool overflow = false;  // DirectoryEnd has its top bit set
  int64_t furthestEnd = 0;
  std::vector<size_t> used;  // positions of the used slots walked past
};

Walk WalkForFreeSlot(const Bytes& archive) {
  Walk walk;
  uint8_t buffer[22] = {};
  uint32_t directoryEnd = 0;
  for (size_t position = 0, slot = 0;; ++slot) {
    if (slot >= 1 && position >= directoryEnd) break;
    if (slot >= 150) break;
    const size_t moved = std::min<size_t>(22, archive.size() - position);
    if (moved > 0) std::memcpy(buffer, archive.data() + position, moved);
    if (position + moved >= archive.size()) break;
    if (FreeSlot(buffer)) {
      walk.freeSlot = static_cast<int64_t>(position);
      break;
    }
    if (slot == 0) {
      if (TopBit(buffer + 14)) {
        walk.overflow = true;
        break;
      }
      directoryEnd = Le32(buffer + 14);
    }
    const int64_t dataSize = Le32(buffer + 18);
    const int64_t end = static_cast<int64_t>(Le32(buffer + 14)) + dataSize;
    if (dataSize > 0) walk.furthestEnd = std::max(walk.furthestEnd, end);
    walk.used.push_back(position);
    position += moved;
  }
  return walk;
}

void CheckAppend(const Bytes& archive, const Bytes& member) {
  PrepareFolder(archive);
  WriteFile("MEMBER.TXT", member);
  const Outcome outcome = RunDeqov({"-a", "ARC", "member.txt"});
  if (ReadWhole("MEMBER.TXT") != member) Finding("the file added changed");

  const Walk walk = WalkForFreeSlot(archive);
  const int64_t length = static_cast<int64_t>(archive.size());
  const int64_t dataOffset = std::max(length, walk.furthestEnd);
  const int64_t dataSize = static_cast<int64_t>(member.size());
  if (walk.overflow) {
    CheckEnd(archive, outcome, 215, true, "", "MEMBER.TXT");
    return;
  }
  if (walk.freeSlot < 0) {
    CheckEnd(archive, outcome, 1, false, ArchiveFullOnConsole, "MEMBER.TXT");
    return;
  }
  if (dataOffset + dataSize > CountLimit) {
    CheckEnd(archive, outcome, 215, true, "", "MEMBER.TXT");
    return;
  }
  if (outcome.code != 0 || outcome.failed) Finding("the add ended with %d", outcome.code);
  if (outcome.stdoutBytes != 0 || !outcome.stderrText.empty()) Finding("the add said something");
  CheckLeftBehind({"MEMBER.TXT"});

  struct stat info;
  if (stat("ARC", &info) != 0) Finding("the archive is gone");
  const int64_t expectedLength = dataSize > 0 ? dataOffset + dataSize : length;
  if (info.st_size != expectedLength) {
    Finding("the archive is %lld bytes, not %lld", static_cast<long long>(info.st_size),
            static_cast<long long>(expectedLength));
  }
  // The old bytes but the new slot, then zero bytes up to the member's, which end the file.
  Bytes expected = archive;
  const Bytes slot =
      SlotOf("MEMBER.TXT", static_cast<uint32_t>(dataOffset), static_cast<uint32_t>(dataSize));
  std::copy(slot.begin(), slot.end(), expected.begin() + walk.freeSlot);
  if (ReadRange("ARC", 0, archive.size()) != expected) Finding("the archive's old bytes changed");
  if (dataSize == 0) return;
  const size_t gap = static_cast<size_t>(dataOffset - length);
  const size_t look = std::min<size_t>(gap, 4096);
  const Bytes zeros(look, 0);
  if (ReadRange("ARC", length, look) != zeros ||
      ReadRange("ARC", dataOffset - static_cast<int64_t>(look), look) != zeros) {
    Finding("the gap before the new member is not zero bytes");
  }
  if (info.st_blocks * 512 > length + dataSize + 65536) {
    Finding("the gap of %zu bytes before the new member was written", gap);
  }
  if (ReadRange("ARC", dataOffset, member.size()) != member) Finding("the member's bytes differ");

  // No member the add walked past shares a byte with the new one.
  for (size_t position : walk.used) {
    const uint8_t* other = archive.data() + position;
    const int64_t start = Le32(other + 14);
    const int64_t size = Le32(other + 18);
    if (size > 0 && start < dataOffset + dataSize && dataOffset < start + size) {
      Finding("the new member shares bytes with the slot at %zu", position);
    }
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t memberLength = std::min<size_t>(data[0], size - 1);
  const Bytes archive(data + 1, data + size - memberLength);
  const Bytes member(data + size - memberLength, data + size);
  CheckFirstAdd(archive, member, data[0]);
  CheckAppend(archive, member);
  return 0;
}
