// libqov's open, walk, check, find and read on an archive of arbitrary bytes, against the
// program's own listing of it and against the bytes themselves, the same through callbacks; then
// an add to it and a run of adds, against the plain walk of an add; and its repair, which must be
// sound and keep what the members read as.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "harness.h"
#include "plain_walk.h"
#include "qov.h"

namespace {

// Closes the handle on leaving FuzzOne. It stays open while the program lists the same archive.
struct Closer {
  qov_archive* archive;
  ~Closer() { qov_close(archive); }
};

void CheckEntry(const Bytes& archive, const uint8_t* slot, const qov_entry& entry) {
  const uint64_t offset = plain::OffsetOf(slot), size = plain::SizeOf(slot);
  if (std::memcmp(entry.slot_bytes, slot, plain::SlotBytes) != 0)
    Finding("slot %u: other bytes", entry.slot);
  if (std::memcmp(entry.stored_name, slot, plain::NameBytes) != 0)
    Finding("slot %u: other name", entry.slot);
  if (entry.data_offset != offset || entry.data_size != size)
    Finding("slot %u: counts", entry.slot);
  if (entry.name_length != OutputNameLengthOf(slot)) Finding("slot %u: name length", entry.slot);
  const uint64_t held =
      offset >= archive.size() ? 0 : std::min<uint64_t>(size, archive.size() - offset);
  if (entry.held != held)
    Finding("slot %u: held %u, not %llu", entry.slot, entry.held,
            static_cast<unsigned long long>(held));
  const bool pastEnd = offset + size > archive.size();
  if (((entry.flags & QOV_ENTRY_PAST_END) != 0) != pastEnd)
    Finding("slot %u: past end", entry.slot);
  const bool huge = plain::HugeCounts(slot);
  if (((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) != huge) Finding("slot %u: huge", entry.slot);
  if (((entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0) != RefusedName(slot, entry.name_length)) {
    Finding("slot %u: unsafe name", entry.slot);
  }
}

// A read of the member at `at`: the archive's bytes where it has them, zero after.
void CheckRead(qov_archive* handle, const Bytes& archive, const qov_entry& entry, uint64_t at,
               size_t length) {
  static uint8_t buffer[4096];
  length = std::min(length, sizeof buffer);
  size_t got = 0;
  const int status = qov_read(handle, entry.slot, at, buffer, length, &got);
  // Huge counts must be refused at whatever position is asked, so there are no bytes to compare.
  if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
    if (status != QOV_ECOUNT) Finding("slot %u: read of huge counts gave %d", entry.slot, status);
    return;
  }
  if (status != QOV_OK)
    Finding("slot %u: read at %llu gave %d", entry.slot, static_cast<unsigned long long>(at),
            status);
  // Bounded by the member's stated size, not by what the file holds. With size 300 and 100 held, a
  // read of 978 bytes at 99 must give 201: the last held byte, then 200 zeros.
  const size_t expected =
      at >= entry.data_size ? 0 : std::min<uint64_t>(length, entry.data_size - at);
  if (got != expected) Finding("slot %u: read %zu, not %zu", entry.slot, got, expected);
  for (size_t i = 0; i < got; ++i) {
    const uint64_t position = entry.data_offset + at + i;
    const uint8_t want = position < archive.size() ? archive[position] : 0;
    if (buffer[i] != want)
      Finding("slot %u: byte %llu", entry.slot, static_cast<unsigned long long>(at + i));
  }
}

// The archive in memory for qov_open_callbacks, handed out in pieces of a size the input chooses.
struct MemorySource {
  const Bytes* bytes;
  size_t piece;
};

int ReadMemory(void* context, uint64_t offset, void* buffer, size_t count, size_t* got) {
  const MemorySource& source = *static_cast<const MemorySource*>(context);
  *got = 0;
  if (offset >= source.bytes->size()) return 0;
  *got = std::min({count, source.piece, static_cast<size_t>(source.bytes->size() - offset)});
  std::memcpy(buffer, source.bytes->data() + offset, *got);
  return 0;
}

// The same archive read through callbacks gives the same entries, bytes and problems.
void CheckCallbacks(qov_archive* handle, const Bytes& archive, const qov_problem* problems,
                    size_t found) {
  MemorySource source{&archive, 1 + archive.size() % 4099};
  qov_archive* other = nullptr;
  if (qov_open_callbacks(&other, ReadMemory, archive.size(), &source, QOV_READ) != QOV_OK) {
    Finding("qov_open_callbacks failed");
  }
  Closer closer{other};
  unsigned count = 0, otherCount = 0;
  if (qov_entry_count(handle, &count) != qov_entry_count(other, &otherCount) ||
      count != otherCount) {
    Finding("callbacks: %u entries, not %u", otherCount, count);
  }
  for (unsigned i = 0; i < count && i < 24; ++i) {
    qov_entry entry, otherEntry;
    qov_get_entry(handle, i, &entry);
    qov_get_entry(other, i, &otherEntry);
    if (std::memcmp(&entry, &otherEntry, sizeof entry) != 0) Finding("callbacks: entry %u", i);
    static uint8_t bytes[512], otherBytes[512];
    size_t got = 0, otherGot = 0;
    const uint64_t at = entry.held == 0 ? 0 : entry.held - 1;
    if (qov_read(handle, i, at, bytes, sizeof bytes, &got) !=
            qov_read(other, i, at, otherBytes, sizeof otherBytes, &otherGot) ||
        got != otherGot || std::memcmp(bytes, otherBytes, got) != 0) {
      Finding("callbacks: read of %u", i);
    }
  }
  qov_problem otherProblems[64];
  size_t otherFound = 0;
  if (qov_check(other, otherProblems, 64, &otherFound) != QOV_OK || otherFound != found ||
      std::memcmp(problems, otherProblems, std::min<size_t>(found, 64) * sizeof *problems) != 0) {
    Finding("callbacks: other problems");
  }
}

// Nonzero bytes, so that a member that comes to share them restores something else.
const Bytes Added = {'a', 'd', 'd', 'e', 'd', ' ', 'b', 'y', 't', 'e', 's', '\r', '\n'};

// What an add of Added gives where plain::PlaceAdd says it goes.
int ExpectedAddStatus(const plain::AddPlace& place) {
  return place.overflow                                                           ? QOV_ECOUNT
         : place.freeSlot < 0                                                     ? QOV_EFULL
         : place.dataOffset + static_cast<int64_t>(Added.size()) >= plain::TopBit ? QOV_ETOOBIG
                                                                                  : QOV_OK;
}

// qov_add_fd of ADDED.TXT: where plain::PlaceAdd puts it, or refused with the archive unchanged.
void CheckAdd(const Bytes& archive) {
  WriteFile("ADDED.TXT", Added);
  qov_archive* handle = nullptr;
  if (qov_open(&handle, "ARC", QOV_UPDATE) != QOV_OK) Finding("qov_open for an add failed");
  Closer closer{handle};
  const int fd = open("ADDED.TXT", O_RDONLY | O_CLOEXEC);
  qov_entry added;
  const int status = qov_add_fd(handle, fd, "added.txt", QOV_ADD_UPPERCASE, &added);
  close(fd);

  const plain::AddPlace place = plain::PlaceAdd(archive);
  const int64_t size = static_cast<int64_t>(Added.size());
  const int expected = ExpectedAddStatus(place);
  if (status != expected) Finding("the add gave %d, not %d", status, expected);
  if (status != QOV_OK) {
    if (ReadWhole("ARC") != archive) Finding("a refused add (%d) changed the archive", status);
    return;
  }
  if (added.slot * plain::SlotBytes != place.freeSlot || added.data_offset != place.dataOffset)
    Finding("the add took slot %u at %u", added.slot, added.data_offset);
  // The old bytes but the new slot, then the member's bytes at the end of the file, the gap
  // before them not written.
  Bytes expectedHead = archive;
  const Bytes slot = plain::SlotOf("ADDED.TXT", place.dataOffset, size);
  std::copy(slot.begin(), slot.end(), expectedHead.begin() + place.freeSlot);
  struct stat info;
  if (stat("ARC", &info) != 0 || info.st_size != place.dataOffset + size ||
      info.st_blocks * 512 >
          info.st_size - place.dataOffset + 65536 + static_cast<int64_t>(archive.size()) ||
      ReadRange("ARC", 0, archive.size()) != expectedHead ||
      ReadRange("ARC", place.dataOffset, Added.size()) != Added) {
    Finding("the archive after the add differs");
  }
  CheckMembersKept(archive, place.freeSlot);
}

// A run of adds, which reads the Directory once: each add where plain::PlaceAdd puts it in the
// archive as the adds before it left it, and the members then counted as plain::ListAll counts
// them. The run keeps its Directory as it read it, so once new bytes land within the first 3300
// bytes a walk of the file sees more than the run does, and the comparison ends there (as it
// does past 1 MiB, which is not read whole).
void CheckRunOfAdds(const Bytes& archive) {
  WriteFile("ARC", archive);
  WriteFile("ADDED.TXT", Added);
  qov_archive* handle = nullptr;
  if (qov_open(&handle, "ARC", QOV_UPDATE) != QOV_OK) Finding("qov_open for a run failed");
  Closer closer{handle};
  if (qov_add_begin(handle) != QOV_OK) Finding("qov_add_begin failed");
  Bytes now = archive;
  for (int add = 0; add < 4; ++add) {
    const plain::AddPlace place = plain::PlaceAdd(now);
    const int fd = open("ADDED.TXT", O_RDONLY | O_CLOEXEC);
    qov_entry added;
    const int status = qov_add_fd(handle, fd, "added.txt", QOV_ADD_UPPERCASE, &added);
    close(fd);
    const int expected = ExpectedAddStatus(place);
    if (status != expected) Finding("add %d of a run gave %d, not %d", add, status, expected);
    if (status != QOV_OK) break;
    if (added.slot * plain::SlotBytes != place.freeSlot || added.data_offset != place.dataOffset)
      Finding("add %d of a run took slot %u at %u", add, added.slot, added.data_offset);
    if (place.dataOffset < plain::Slots * plain::SlotBytes || place.dataOffset > (1 << 20)) break;
    now = ReadWhole("ARC");
    const plain::Listing listing = plain::ListAll(now);
    unsigned count = 0;
    const int counted = qov_entry_count(handle, &count);
    if (listing.overflow ? counted != QOV_ECOUNT
                         : counted != QOV_OK || count != listing.slots.size()) {
      Finding("after add %d of a run: %u entries (%d), the walk has %zu", add, count, counted,
              listing.slots.size());
    }
  }
  if (qov_add_end(handle) != QOV_OK) Finding("qov_add_end failed");
}

void CheckReading(const Bytes& archive) {
  qov_archive* handle = nullptr;
  if (qov_open(&handle, "ARC", QOV_READ) != QOV_OK) Finding("qov_open failed");
  Closer closer{handle};

  // The walk, against the program's listing of the same bytes.
  const Outcome outcome = RunDeqov({"-l", "ARC", "listing"});
  unsigned count = 0;
  const int walk = qov_entry_count(handle, &count);
  const Listed listed = ListedSlots(archive);
  if (listed.overflow) {
    if (walk != QOV_ECOUNT || outcome.code != 215) Finding("top-bit DirectoryEnd: walk %d", walk);
  } else {
    if (walk != QOV_OK || outcome.code != 0) Finding("walk %d, program %d", walk, outcome.code);
    const std::vector<const uint8_t*>& slots = listed.slots;
    if (count != slots.size()) Finding("%u entries, the walk has %zu", count, slots.size());
    Bytes listing;
    for (unsigned i = 0; i < count; ++i) {
      qov_entry entry;
      if (qov_get_entry(handle, i, &entry) != QOV_OK) Finding("entry %u failed", i);
      CheckEntry(archive, slots[i], entry);
      listing.insert(listing.end(), entry.stored_name, entry.stored_name + plain::NameBytes);
      listing.push_back('\r');
      listing.push_back('\n');
      if (i < 24) {
        const uint64_t at[] = {0, entry.held, entry.held == 0 ? 0 : entry.held - 1,
                               entry.data_size == 0 ? 0 : entry.data_size - 1, entry.data_size};
        for (uint64_t offset : at) CheckRead(handle, archive, entry, offset, 1 + (i * 977) % 4096);
      }
    }
    if (ReadWhole("LISTING") != listing) Finding("the entries differ from the program's listing");
    // The first member is found by its own name, by either rule.
    if (count > 0) {
      qov_entry first, found;
      qov_get_entry(handle, 0, &first);
      const std::string name(reinterpret_cast<const char*>(first.stored_name), first.name_length);
      const int exact = qov_find(handle, name.c_str(), QOV_NAME_RAW, &found);
      if (first.name_length > 0 && (exact != QOV_OK || found.slot != 0)) Finding("find: %d", exact);
    }
  }

  // Any slot the file holds whole; the check in one piece.
  for (unsigned slot = 0; slot < 160; ++slot) {
    qov_entry entry;
    const int status = qov_get_slot(handle, slot, &entry);
    if ((static_cast<uint64_t>(slot) + 1) * plain::SlotBytes <= archive.size()) {
      if (status != QOV_OK) Finding("slot %u: %d", slot, status);
      CheckEntry(archive, archive.data() + plain::SlotBytes * slot, entry);
    } else if (status != QOV_ERANGE) {
      Finding("slot %u past the end: %d", slot, status);
    }
  }
  qov_problem problems[64];
  size_t found = 0;
  if (qov_check(handle, problems, 64, &found) != QOV_OK) Finding("qov_check failed");
  for (size_t i = 0; i < std::min<size_t>(found, 64); ++i) {
    if (problems[i].kind < QOV_PROBLEM_NOT_ARCHIVE ||
        problems[i].kind > QOV_PROBLEM_INTERRUPTED_ADD || problems[i].slot < 0 ||
        problems[i].other < -1 || problems[i].other >= problems[i].slot) {
      Finding("problem %zu: %d at %d, %d", i, problems[i].kind, problems[i].slot,
              problems[i].other);
    }
  }
  CheckCallbacks(handle, archive, problems, found);
}

int Append(void* context, const void* bytes, size_t count) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), data, data + count);
  return 0;
}

// The repaired archive: each member kept reads there as it read here, as many bytes as were
// held, under the name planned; and the check finds nothing wrong with it.
void CheckRepair() {
  qov_archive* handle = nullptr;
  if (qov_open(&handle, "ARC", QOV_READ) != QOV_OK) Finding("qov_open for a repair failed");
  Closer closer{handle};
  static qov_repair_item items[QOV_SLOT_COUNT * 2];
  size_t count = 0;
  if (qov_repair_plan(handle, 0, items, QOV_SLOT_COUNT * 2, &count) != QOV_OK)
    Finding("qov_repair_plan failed");
  if (count > QOV_SLOT_COUNT * 2) Finding("a plan of %zu items", count);
  Bytes repaired;
  if (qov_repair_write(handle, items, count, Append, &repaired) != QOV_OK)
    Finding("qov_repair_write failed");
  WriteFile("REPAIRED", repaired);
  qov_archive* result = nullptr;
  if (qov_open(&result, "REPAIRED", QOV_READ) != QOV_OK) Finding("the repair cannot be opened");
  Closer resultCloser{result};
  qov_problem problems[4];
  size_t found = 0;
  if (qov_check(result, problems, 4, &found) != QOV_OK || found != 0) {
    Finding("the repair has %zu problems, the first %d at slot %d", found,
            found > 0 ? problems[0].kind : 0, found > 0 ? problems[0].slot : 0);
  }
  static uint8_t before[4096], after[4096];
  for (size_t i = 0; i < count; ++i) {
    if (items[i].new_slot < 0) continue;
    qov_entry entry;
    if (qov_get_entry(result, static_cast<unsigned>(items[i].new_slot), &entry) != QOV_OK ||
        entry.data_size != items[i].data_size ||
        std::memcmp(entry.slot_bytes, items[i].slot_name, QOV_SLOT_NAME_SIZE) != 0) {
      Finding("slot %u: not in the repair as planned", items[i].slot);
    }
    for (uint64_t at = 0; at < items[i].data_size; at += sizeof before) {
      size_t got = 0, gotAfter = 0;
      qov_read(handle, items[i].slot, at, before, sizeof before, &got);
      qov_read(result, entry.slot, at, after, sizeof after, &gotAfter);
      const size_t wanted = std::min<uint64_t>(sizeof before, items[i].data_size - at);
      if (got < wanted || gotAfter < wanted || std::memcmp(before, after, wanted) != 0) {
        Finding("slot %u: other bytes in the repair at %llu", items[i].slot,
                static_cast<unsigned long long>(at));
      }
    }
  }
}

}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
  const Bytes archive(data, data + size);
  PrepareFolder(archive);
  CheckReading(archive);
  CheckRepair();
  CheckAdd(archive);
  CheckRunOfAdds(archive);
  return 0;
}
