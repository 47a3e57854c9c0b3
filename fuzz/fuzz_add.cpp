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
#include "plain_walk.h"

namespace {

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
  constexpr int64_t DirectoryBytes = plain::Slots * plain::SlotBytes;
  Bytes expected = plain::SlotOf(c.slotName, DirectoryBytes, static_cast<int64_t>(c.bytes->size()));
  expected.resize(DirectoryBytes, 0);
  expected.insert(expected.end(), c.bytes->begin(), c.bytes->end());
  if (ReadWhole("NEW.QOV") != expected) Finding("the new archive holding %s differs", c.argument);
}

void CheckAppend(const Bytes& archive, const Bytes& member) {
  PrepareFolder(archive);
  WriteFile("MEMBER.TXT", member);
  const Outcome outcome = RunDeqov({"-a", "ARC", "member.txt"});
  if (ReadWhole("MEMBER.TXT") != member) Finding("the file added changed");

  const plain::AddPlace walk = plain::PlaceAdd(archive);
  const int64_t length = static_cast<int64_t>(archive.size());
  const int64_t dataOffset = walk.dataOffset;
  const int64_t dataSize = static_cast<int64_t>(member.size());
  if (walk.overflow) {
    CheckEnd(archive, outcome, 215, true, "", "MEMBER.TXT");
    return;
  }
  if (walk.freeSlot < 0) {
    CheckEnd(archive, outcome, 1, false, ArchiveFullOnConsole, "MEMBER.TXT");
    return;
  }
  if (dataOffset + dataSize >= plain::TopBit) {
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
  const Bytes slot = plain::SlotOf("MEMBER.TXT", dataOffset, dataSize);
  std::copy(slot.begin(), slot.end(), expected.begin() + walk.freeSlot);
  if (ReadRange("ARC", 0, archive.size()) != expected) Finding("the archive's old bytes changed");
  CheckMembersKept(archive, walk.freeSlot);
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
  for (int64_t position : walk.passed) {
    const uint8_t* other = archive.data() + position;
    const int64_t start = plain::OffsetOf(other);
    const int64_t size = plain::SizeOf(other);
    if (size > 0 && start < dataOffset + dataSize && dataOffset < start + size) {
      Finding("the new member shares bytes with the slot at %lld",
              static_cast<long long>(position));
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
