// The Directory as the handle reads it, and the members it gives.
#include <algorithm>
#include <cstring>

#include "format/directory_walk.h"
#include "format/member_name.h"
#include "format/member_span.h"
#include "format/placement.h"
#include "format/slot_view.h"
#include "libqov/handle.h"
#include "libqov/host_statuses.h"

namespace qov_library {

namespace {

// One slot: from the window, or beyond it read on its own.
int ReadOneSlot(qov_archive* archive, unsigned slot, uint8_t* bytes, int32_t& count) {
  // Slots 0 to 149 are copied from the last reading. With 50 bytes held, slot 2 starts at byte 44
  // and has only 6 of its 22 bytes, the rest being the window's zeros.
  if (slot < static_cast<unsigned>(SlotCount)) {
    std::memcpy(bytes, archive->window + slot * SlotSize, SlotSize);
    count = SlotBytesHeld(0, archive->windowBytes, static_cast<int64_t>(slot) * SlotSize);
    return QOV_OK;
  }
  size_t got = 0;
  // Zeroed first, so that a short read leaves zeros rather than stack bytes behind the part it
  // got.
  std::memset(bytes, 0, SlotSize);
  const int status =
      ReadArchiveAt(archive, bytes, SlotSize, static_cast<int64_t>(slot) * SlotSize, got);
  count = static_cast<int32_t>(got);
  return status;
}

// The 22 bytes of any slot the file holds whole, within the Directory or not.
int ReadWholeSlot(qov_archive* archive, unsigned slot, uint8_t* bytes) {
  // The slot is widened before the sum, so a huge index cannot wrap to a small one. Slot 3 ends at
  // byte 88 and needs an archive of at least 88 bytes.
  if ((static_cast<int64_t>(slot) + 1) * SlotSize > archive->length) return QOV_ERANGE;
  int32_t count = 0;
  const int status = ReadOneSlot(archive, slot, bytes, count);
  if (status != QOV_OK) return status;
  // `length` dates from the last reading, so a slot beyond the window can still come back short
  // when the file has shrunk since.
  return count < SlotSize ? QOV_ERANGE : QOV_OK;
}

// Counts the members from where `walk` stands to their end.
int CountOn(qov_archive* archive, DirectoryWalk& walk) {
  // The reader lives for the whole walk, so slots beyond the window come in shared chunks instead
  // of one read each.
  SlotReader reader(archive);
  for (;;) {
    const uint8_t* bytes = nullptr;
    WalkStep step = WalkStep::End;
    if (const int status = reader.Feed(walk, bytes, step); status != QOV_OK) return status;
    if (step != WalkStep::Member) break;
    if (PassSlot(walk) != WalkStep::Member) break;
  }
  // The slot the walk stops at becomes the member count, so valid entry indexes run from 0 to one
  // below it. A failed read returns earlier and leaves `entries` as the caller set it, which is 0.
  archive->entries = static_cast<unsigned>(walk.slot);
  return QOV_OK;
}

// Resets what the walk yields before starting it, so that no count from an earlier reading
// outlives a walk that fails.
int CountMembers(qov_archive* archive) {
  archive->directoryEnd = DataOffsetOf(archive->window);
  archive->entries = 0;
  archive->walkStatus = QOV_OK;
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  if (!TakeDirectoryEnd(walk, archive->window)) {
    // A refused DirectoryEnd is kept in the handle and not returned as a failure: the archive
    // still loads, single slots can still be read, and the calls that depend on the count report
    // the status.
    archive->walkStatus = QOV_ECOUNT;
    return QOV_OK;
  }
  return CountOn(archive, walk);
}

}  // namespace

// The pointer given out leads into the window or into chunk_, so it holds only until a later Read
// replaces the chunk or the window changes.
int SlotReader::Read(int64_t slot, const uint8_t*& bytes, int32_t& count) {
  if (slot < SlotCount) {
    bytes = archive_->window + slot * SlotSize;
    count = SlotBytesHeld(0, archive_->windowBytes, slot * SlotSize);
    return QOV_OK;
  }
  // Chunks start at multiples of 150. Slot 310 belongs to the chunk from slot 300, read at byte
  // 6600, and lies 10 slots or 220 bytes into it.
  const int64_t first = slot - slot % SlotCount;
  if (first != chunkFirst_) {
    size_t got = 0;
    const int status = ReadArchiveAt(archive_, chunk_, sizeof chunk_, first * SlotSize, got);
    if (status != QOV_OK) return status;
    // Bytes past the end of the file read as zero, as they do in the window, so a slot looks the
    // same whichever way it was reached.
    std::memset(chunk_ + got, 0, sizeof chunk_ - got);
    chunkFirst_ = first;
    chunkBytes_ = static_cast<int32_t>(got);
  }
  bytes = chunk_ + (slot - first) * SlotSize;
  count = SlotBytesHeld(0, chunkBytes_, (slot - first) * SlotSize);
  return QOV_OK;
}

// `step` is set only when the read succeeds, so callers look at the status before they act on it.
int SlotReader::Feed(DirectoryWalk& walk, const uint8_t*& bytes, WalkStep& step) {
  int32_t count = 0;
  const int status = Read(walk.slot, bytes, count);
  if (status == QOV_OK) step = FeedSlot(walk, bytes, count);
  return status;
}

int LoadDirectory(qov_archive* archive, bool lock) {
  // The file of a run's new archive holds its Directory only once it is named.
  if (archive->unpublished) return QOV_OK;
  // The cached overlaps and namesakes describe the window about to be replaced. Dropping them
  // early costs nothing if the read then fails, as they can be worked out again from the window
  // that stays.
  archive->relationsKnown = false;
  if (!archive->exists) {
    archive->length = 0;
    std::memset(archive->window, 0, sizeof archive->window);
    archive->windowBytes = 0;
    archive->directoryEnd = 0;
    archive->walkStatus = QOV_OK;
    archive->entries = 0;
    // With no file yet there is nothing to search: the first member goes into slot 0, and
    // qov_get_info can say so without a placement.
    archive->freeSlot = 0;
    archive->freeSlotKnown = true;
    archive->placementCarried = false;
    return QOV_OK;
  }
  int status = QOV_OK;
  // A run of adds holds the exclusive lock already, which a shared one would replace.
  lock = lock && archive->fd >= 0 && !archive->runLocked;
  // The shared lock spans both the measuring and the read, so that the length and the window
  // describe one state of the file among programs that honour the lock.
  if (lock) status = qov_system::Lock(archive->fd, false, archive->lastErrno);
  if (status != QOV_OK) return status;
  qov_system::FileFacts facts;
  // Read aside, so that a failed read leaves the handle with the Directory it had.
  uint8_t window[DirectorySize];
  size_t got = 0;
  status = ArchiveFacts(archive, facts);
  if (status == QOV_OK && facts.directory) status = QOV_EISDIR;
  // Only a descriptor has a device and an inode of its own to remember; a handle on callbacks
  // stays unidentified.
  if (status == QOV_OK && archive->readAt == nullptr) {
    archive->identified = true;
    archive->device = facts.device, archive->inode = facts.inode;
  }
  if (status == QOV_OK) status = ReadArchiveAt(archive, window, sizeof window, 0, got);
  // Released before the status is looked at, so a failed read does not leave the archive locked.
  if (lock) qov_system::Unlock(archive->fd);
  if (status != QOV_OK) return status;
  // The file can grow between the measuring and the read, and the length must not fall below the
  // bytes in hand: 3000 measured and 3300 read gives 3300.
  return TakeDirectory(archive, window, got, std::max<int64_t>(facts.length, got));
}

// Replaces the window and everything derived from it, then walks it again. The overlaps, namesakes
// and free slot are only marked unknown here and worked out when next asked for.
int TakeDirectory(qov_archive* archive, const uint8_t* window, size_t held, int64_t length) {
  archive->relationsKnown = false;
  archive->placementCarried = false;
  // TakeUsedSlot passes the handle's own window as the source, so the two ranges may be the same
  // memory, which memcpy does not allow.
  std::memmove(archive->window, window, held);
  std::memset(archive->window + held, 0, sizeof archive->window - held);
  archive->windowBytes = static_cast<int32_t>(held);
  archive->length = length;
  const int status = CountMembers(archive);
  archive->freeSlotKnown = false;
  return status;
}

int TakeUsedSlot(qov_archive* archive, unsigned slot, const uint8_t* bytes, int64_t length) {
  // The walk can resume only if it had ended at exactly this slot: with 5 entries and a member
  // added in slot 5, slots 0 to 4 need no second look. Slot 0 is excluded because its DataOffset
  // sets DirectoryEnd, on which the whole walk depends.
  const bool countOn = slot > 0 && slot < static_cast<unsigned>(SlotCount) &&
                       archive->walkStatus == QOV_OK && archive->entries == slot;
  if (slot < static_cast<unsigned>(SlotCount)) {
    std::memcpy(archive->window + slot * SlotSize, bytes, SlotSize);
  }
  const size_t held = static_cast<size_t>(std::min<int64_t>(length, DirectorySize));
  // TakeDirectory needs no separate copy of the new slot, which is in the window already when it
  // belongs there.
  if (!countOn) return TakeDirectory(archive, archive->window, held, length);
  // Slot 0 and DirectoryEnd are as they were, and so is the walk up to the slot, where it
  // ended: it goes on from there.
  archive->relationsKnown = false;
  std::memset(archive->window + held, 0, sizeof archive->window - held);
  archive->windowBytes = static_cast<int32_t>(held);
  archive->length = length;
  archive->freeSlotKnown = false;
  // Cleared before the walk, as in CountMembers, so that a read failing beyond the window does not
  // leave the old count.
  archive->entries = 0;
  DirectoryWalk walk = BeginWalk(WalkRule::ListAll);
  // The result needs no check: walkStatus was QOV_OK, so this same slot 0 has been accepted
  // before.
  TakeDirectoryEnd(walk, archive->window);
  walk.slot = static_cast<int32_t>(slot);
  return CountOn(archive, walk);
}

// Begins a fresh placement from the archive's length and leaves the search to PlaceOn, which can
// also take up a placement already under way.
int PlaceNewMember(qov_archive* archive, Placement& placement, PlaceStep& step) {
  placement = BeginPlacement(archive->length);
  return PlaceOn(archive, placement, step);
}

// The placement itself names the slot it wants next; this loop only supplies the bytes until the
// answer is something other than ReadNext. Placed, Full and Overflow all return QOV_OK, so callers
// must check `step` as well as the status.
int PlaceOn(qov_archive* archive, Placement& placement, PlaceStep& step) {
  SlotReader reader(archive);
  for (;;) {
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    if (const int status = reader.Read(placement.next, bytes, count); status != QOV_OK) {
      return status;
    }
    step = FeedPlacement(placement, bytes, count);
    if (step != PlaceStep::ReadNext) return QOV_OK;
  }
}

namespace {

// The walk can run past the window, but overlaps and namesakes are looked for only inside it: 200
// entries give 150 here.
unsigned WalkedInWindow(const qov_archive* archive) {
  return std::min<unsigned>(archive->entries, SlotCount);
}

// Half-open: `end` is the first byte after the member, and equals `offset` when the member is
// empty.
struct Range {
  uint64_t offset, end;
};

// Added in 64 bits, so a large member cannot wrap round to a low end: offset 0xFFFFFFF0 with size
// 0x20 ends at 0x100000010.
Range RangeOf(const qov_archive* archive, unsigned slot) {
  const uint8_t* bytes = archive->window + slot * SlotSize;
  const uint64_t offset = DataOffsetOf(bytes);
  return {offset, offset + DataSizeOf(bytes)};
}

// Compares half-open ranges, so neighbours do not meet: [100, 200) and [200, 300) share nothing,
// while [100, 200) and [199, 300) share byte 199. An empty range on either side shares nothing
// with anything.
int ScanForOverlap(const qov_archive* archive, unsigned slot, uint64_t offset, uint64_t end) {
  if (offset >= end) return -1;
  const unsigned walked = WalkedInWindow(archive);
  for (unsigned other = 0; other < walked; ++other) {
    if (other == slot) continue;
    const Range range = RangeOf(archive, other);
    if (range.offset < range.end && range.offset < end && offset < range.end) {
      return static_cast<int>(other);
    }
  }
  return -1;
}

// Looks only at slots before `slot`, so the first of several namesakes has no duplicate and the
// later ones point back to it.
int ScanForDuplicate(const qov_archive* archive, unsigned slot, const uint8_t* name,
                     size_t length) {
  const unsigned walked = std::min(WalkedInWindow(archive), slot);
  for (unsigned other = 0; other < walked; ++other) {
    const MemberName otherName = MemberNameOf(archive->window + other * SlotSize);
    if (SameOutputName(otherName.chars, OutputNameLength(otherName), name, length)) {
      return static_cast<int>(other);
    }
  }
  return -1;
}

// An OutputName as SameOutputName compares it: letters upper-cased, "\" as "/".
struct NameKey {
  uint8_t length;
  uint8_t chars[MemberNameLength];
};

NameKey KeyOf(const qov_archive* archive, unsigned slot) {
  const MemberName name = MemberNameOf(archive->window + slot * SlotSize);
  // Zeroing the unused characters lets KnowRelations compare whole keys with memcmp; the struct is
  // all single bytes and has no padding to upset that.
  NameKey key = {};
  key.length = static_cast<uint8_t>(OutputNameLength(name));
  for (size_t i = 0; i < key.length; ++i) {
    key.chars[i] = SameFileByte(name.chars[i]);
  }
  return key;
}

// The hash only picks a chain. Equal hashes prove nothing, so the keys themselves are compared
// afterwards.
uint32_t HashOf(const NameKey& key) {
  uint32_t hash = 2166136261u;  // FNV-1a
  hash = (hash ^ key.length) * 16777619u;
  for (size_t i = 0; i < key.length; ++i) hash = (hash ^ key.chars[i]) * 16777619u;
  return hash;
}

// Members in the order of their offsets show at once whether any two ranges meet; only when
// some do is every member compared with every other, as the scan does. Most archives have
// their members in that order already and need no sort. Each member's first namesake is
// found by hashing the names, in slot order.
void KnowRelations(qov_archive* archive) {
  const unsigned walked = WalkedInWindow(archive);
  int16_t order[SlotCount];
  Range ranges[SlotCount];
  unsigned used = 0;
  for (unsigned slot = 0; slot < walked; ++slot) {
    archive->firstOverlap[slot] = -1;
    archive->firstDuplicate[slot] = -1;
    ranges[slot] = RangeOf(archive, slot);
    // Empty members share no bytes, so they stay out of the sweep and keep -1.
    if (ranges[slot].offset < ranges[slot].end) order[used++] = static_cast<int16_t>(slot);
  }
  const auto byOffset = [&](int16_t a, int16_t b) { return ranges[a].offset < ranges[b].offset; };
  if (!std::is_sorted(order, order + used, byOffset)) std::sort(order, order + used, byOffset);
  bool meet = false;
  uint64_t furthest = 0;
  for (unsigned i = 0; i < used && !meet; ++i) {
    meet = i > 0 && ranges[order[i]].offset < furthest;
    // The furthest end so far is kept, not just the previous one. With [0, 100), [10, 20) and [50,
    // 60), the third starts after the second ends but still lies inside the first.
    furthest = std::max(furthest, ranges[order[i]].end);
  }
  // When no ranges meet, the loop does not run at all and the -1 set above stands for every slot.
  for (unsigned slot = 0; meet && slot < walked; ++slot) {
    archive->firstOverlap[slot] =
        static_cast<int16_t>(ScanForOverlap(archive, slot, ranges[slot].offset, ranges[slot].end));
  }

  // Chains of the first member of each name, by hash: 256 heads for at most 150 names.
  constexpr unsigned Heads = 256;
  int16_t head[Heads];
  int16_t next[SlotCount];
  NameKey keys[SlotCount];
  std::fill(head, head + Heads, int16_t{-1});
  for (unsigned slot = 0; slot < walked; ++slot) {
    keys[slot] = KeyOf(archive, slot);
    const uint32_t bucket = HashOf(keys[slot]) % Heads;
    int16_t first = head[bucket];
    // Names that merely share a bucket are stepped over. A chain holds each name once, under its
    // earliest slot, so the first match is the answer.
    while (first >= 0 && std::memcmp(&keys[first], &keys[slot], sizeof keys[slot]) != 0) {
      first = next[first];
    }
    if (first >= 0) {
      // A namesake is not linked in: if slots 2, 5 and 9 share a name, both 5 and 9 record 2.
      archive->firstDuplicate[slot] = first;
    } else {
      // next[slot] is written only when the slot joins a chain and read only by following chains,
      // so the entries left unset are not used.
      next[slot] = head[bucket];
      head[bucket] = static_cast<int16_t>(slot);
    }
  }
  archive->relationsKnown = true;
}

// Whether `slot` is a walked member of the window, the relations known for it.
bool RelationsApply(qov_archive* archive, unsigned slot) {
  if (slot >= WalkedInWindow(archive)) return false;
  if (!archive->relationsKnown) KnowRelations(archive);
  return true;
}

}  // namespace

// The cached answer holds only for the slot's own range as the window has it. Another range, such
// as the one-byte probe in FillEntry, or a slot outside the walked window, is compared by
// scanning.
int FirstOverlap(qov_archive* archive, unsigned slot, uint64_t offset, uint64_t end) {
  if (RelationsApply(archive, slot)) {
    const Range own = RangeOf(archive, slot);
    if (own.offset == offset && own.end == end) return archive->firstOverlap[slot];
  }
  return ScanForOverlap(archive, slot, offset, end);
}

// The cached answer is used only when the name asked about is the slot's own, byte for byte. One
// that differs just in case goes to the scan, which ignores case itself.
int FirstDuplicate(qov_archive* archive, unsigned slot, const uint8_t* name, size_t length) {
  if (RelationsApply(archive, slot)) {
    const MemberName own = MemberNameOf(archive->window + slot * SlotSize);
    if (OutputNameLength(own) == length && std::memcmp(own.chars, name, length) == 0) {
      return archive->firstDuplicate[slot];
    }
  }
  return ScanForDuplicate(archive, slot, name, length);
}

// Sets both counts or neither. A count of 0x80000000 or more is refused, although qov_get_slot
// still shows such a slot and flags it.
int SlotCounts(qov_archive* archive, unsigned slot, uint32_t& dataOffset, uint32_t& dataSize) {
  uint8_t bytes[SlotSize];
  const int status = ReadWholeSlot(archive, slot, bytes);
  if (status != QOV_OK) return status;
  const SlotView view = ViewSlot(bytes);
  if (HasTopBit(view.dataOffset) || HasTopBit(view.dataSize)) return QOV_ECOUNT;
  dataOffset = view.dataOffset;
  dataSize = view.dataSize;
  return QOV_OK;
}

// Reports problems as flags instead of failing, so that a damaged member can still be shown.
// `bytes` may come from the file directly, while the overlap and duplicate checks compare against
// the window.
void FillEntry(qov_archive* archive, unsigned slot, const uint8_t* bytes, qov_entry* entry) {
  std::memset(entry, 0, sizeof *entry);
  const SlotView view = ViewSlot(bytes);
  entry->slot = slot;
  entry->data_offset = view.dataOffset;
  entry->data_size = view.dataSize;
  std::memcpy(entry->stored_name, view.memberName.chars, MemberNameLength);
  std::memcpy(entry->slot_bytes, bytes, SlotSize);
  entry->name_length = OutputNameLength(view.memberName);

  const uint64_t length = static_cast<uint64_t>(archive->length);
  const uint64_t end = static_cast<uint64_t>(view.dataOffset) + view.dataSize;
  unsigned flags = 0;
  if (HasTopBit(view.dataOffset) || HasTopBit(view.dataSize)) flags |= QOV_ENTRY_HUGE_COUNT;
  if (end > length) flags |= QOV_ENTRY_PAST_END;
  entry->held =
      static_cast<uint32_t>(MemberBytesHeld(view.dataOffset, view.dataSize, archive->length));
  // DirectoryEnd means something here only if the walk accepted it.
  if (archive->walkStatus == QOV_OK && view.dataOffset < archive->directoryEnd) {
    flags |= QOV_ENTRY_IN_DIRECTORY;
  }
  if (FirstOverlap(archive, slot, view.dataOffset, end) >= 0) flags |= QOV_ENTRY_OVERLAP;
  // An add writes its slot claiming nothing and appends the bytes; one cut short leaves the
  // member empty, with bytes behind it that no member claims.
  if (view.dataSize == 0 && (flags & (QOV_ENTRY_HUGE_COUNT | QOV_ENTRY_IN_DIRECTORY)) == 0 &&
      view.dataOffset < length &&
      FirstOverlap(archive, slot, view.dataOffset, uint64_t{view.dataOffset} + 1) < 0) {
    // An empty range meets nothing, so the check above asks about the one byte at the offset
    // instead: for offset 5000 it tests [5000, 5001), and a member claiming that byte rules this
    // flag out.
    flags |= QOV_ENTRY_INTERRUPTED;
  }
  if (FirstDuplicate(archive, slot, view.memberName.chars, entry->name_length) >= 0) {
    flags |= QOV_ENTRY_DUPLICATE;
  }
  bool lossy = false;
  NameToUtf8(archive, view.memberName.chars, entry->name_length, entry->name, lossy);
  if (lossy) flags |= QOV_ENTRY_NAME_LOSSY;
  // The flaws are judged on the UTF-8 text, so the name has to be converted first.
  flags |= EntryFlagsOf(FlawsOfUtf8Name(entry->name));
  entry->flags = flags;
}

}  // namespace qov_library

using namespace qov_library;

extern "C" {

int qov_entry_count(qov_archive* archive, unsigned* count) {
  if (archive == nullptr || count == nullptr) return QOV_EINVAL;
  *count = 0;
  if (archive->walkStatus != QOV_OK) return archive->walkStatus;
  *count = archive->entries;
  return QOV_OK;
}

// Index and slot number are the same here, limited to the members the walk counted.
int qov_get_entry(qov_archive* archive, unsigned index, qov_entry* entry) {
  if (archive == nullptr || entry == nullptr) return QOV_EINVAL;
  if (archive->walkStatus != QOV_OK) return archive->walkStatus;
  if (index >= archive->entries) return QOV_ERANGE;
  uint8_t bytes[SlotSize];
  int32_t count = 0;
  const int status = ReadOneSlot(archive, index, bytes, count);
  if (status != QOV_OK) return status;
  if (count < SlotSize) return QOV_ERANGE;  // the file was cut since its Directory was read
  FillEntry(archive, index, bytes, entry);
  return QOV_OK;
}

// Unlike qov_get_entry, this ignores walkStatus and the member count, so it also reaches slots
// after the last member and works when DirectoryEnd was refused.
int qov_get_slot(qov_archive* archive, unsigned slot, qov_entry* entry) {
  if (archive == nullptr || entry == nullptr) return QOV_EINVAL;
  uint8_t bytes[SlotSize];
  const int status = ReadWholeSlot(archive, slot, bytes);
  if (status != QOV_OK) return status;
  FillEntry(archive, slot, bytes, entry);
  return QOV_OK;
}

// Walks the Directory itself under the FindOne rule instead of relying on `entries`, so it does
// not consult walkStatus.
int qov_find(qov_archive* archive, const char* name, unsigned flags, qov_entry* entry) {
  if (archive == nullptr || name == nullptr || entry == nullptr) return QOV_EINVAL;
  if ((flags & ~(QOV_FIND_PREFIX | QOV_NAME_RAW)) != 0) return QOV_EINVAL;
  uint8_t requested[QOV_UTF8_NAME_SIZE];
  size_t length = 0;
  // Converted once, so each member costs only a byte comparison. This comes before the check for
  // an archive, so an impossible name gives QOV_ENAME even when no file exists yet.
  if (!StoredNameOf(archive, name, flags, requested, sizeof requested, length)) return QOV_ENAME;
  if (!archive->exists) return QOV_ENOTFOUND;
  const bool prefix = (flags & QOV_FIND_PREFIX) != 0;
  DirectoryWalk walk = BeginWalk(WalkRule::FindOne);
  SlotReader reader(archive);
  for (;;) {
    const uint8_t* bytes = nullptr;
    WalkStep step = WalkStep::End;
    if (const int status = reader.Feed(walk, bytes, step); status != QOV_OK) return status;
    if (step != WalkStep::Member) return QOV_ENOTFOUND;
    const MemberName memberName = MemberNameOf(bytes);
    // An exact match respects case, unlike the duplicate check: "a.txt" does not find "A.TXT",
    // though the two count as namesakes.
    const bool match = prefix ? MemberNameBeginsWith(memberName, requested, length)
                              : OutputNameLength(memberName) == length &&
                                    std::memcmp(memberName.chars, requested, length) == 0;
    if (match) {
      FillEntry(archive, static_cast<unsigned>(walk.slot), bytes, entry);
      return QOV_OK;
    }
    // The walk moves on only after a mismatch, so a match is returned before anything behind it
    // can end the walk or overflow.
    step = PassSlot(walk);
    if (step == WalkStep::Overflow) return QOV_ECOUNT;
    if (step == WalkStep::End) return QOV_ENOTFOUND;
  }
}

int qov_get_info(qov_archive* archive, qov_info* info) {
  if (archive == nullptr || info == nullptr) return QOV_EINVAL;
  std::memset(info, 0, sizeof *info);
  info->length = static_cast<uint64_t>(archive->length);
  info->directory_end = archive->directoryEnd;
  info->entries = archive->walkStatus == QOV_OK ? archive->entries : 0;
  // Worked out on the first request and kept until the Directory is taken again. A failed read
  // leaves freeSlotKnown false, so the next call tries once more.
  if (!archive->freeSlotKnown) {
    Placement placement;
    PlaceStep step = PlaceStep::Full;
    if (const int status = PlaceNewMember(archive, placement, step); status != QOV_OK) {
      return status;
    }
    // -1 stands for both Full and Overflow.
    archive->freeSlot = step == PlaceStep::Placed ? placement.slot : -1;
    archive->freeSlotKnown = true;
  }
  info->free_slot = archive->freeSlot;
  info->exists = archive->exists ? 1 : 0;
  return QOV_OK;
}

}  // extern "C"
