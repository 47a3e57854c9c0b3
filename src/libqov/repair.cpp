// A sound archive made of what a damaged one holds: the plan, slot by slot, and its writing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "format/member_name.h"
#include "format/slot_view.h"
#include "libqov/handle.h"

using namespace qov_library;

namespace {

// Plans a repaired archive and writes it, in two calls. qov_repair_plan goes through the slots in
// order, makes an item for each member it finds, and gives those it keeps a new slot, a name and
// an offset, packed without gaps behind the Directory. Kept holds the names given so far, which
// lets NameItem number a repeated one. qov_repair_write needs the items in the plan's order: it
// checks them against the archive, then passes the Directory and the members' bytes to the
// caller's function from front to back, without seeking.
constexpr unsigned NameFlags = QOV_ENTRY_UNSAFE_NAME | QOV_ENTRY_BAD_NAME | QOV_ENTRY_FOLDER_NAME;

// SlotNameSize bytes as a slot stores them; the name ends at the first NUL or after
// MemberNameLength bytes.
struct Name {
  uint8_t bytes[SlotNameSize] = {};
  size_t Length() const { return LengthBeforeNul(bytes, MemberNameLength); }
};

// What a name comes to when what keeps it from being extracted is taken out: no drive letter,
// no empty, "." or ".." part, "_" for a control byte, "*" or "?", parts joined by "\".
Name SafeName(const uint8_t* stored, size_t length, unsigned slot) {
  // Example: `C:\A\..\B*.TXT` starts behind the drive, skips the empty part and "..", and comes to
  // `A\B_.TXT`.
  Name safe;
  size_t out = 0;
  size_t at = StartsWithDriveLetter(stored, length) ? 2 : 0;
  while (at < length) {
    size_t end = at;
    while (end < length && !IsPathSeparator(stored[end])) ++end;
    const size_t part = end - at;
    const bool skipped = part == 0 || (part == 1 && stored[at] == '.') ||
                         (part == 2 && stored[at] == '.' && stored[at + 1] == '.');
    if (!skipped) {
      // The separator is put before a part, not after it, so skipped parts leave none behind. What
      // goes past MemberNameLength is dropped.
      if (out > 0 && out < static_cast<size_t>(MemberNameLength)) safe.bytes[out++] = '\\';
      for (size_t i = at; i < end && out < static_cast<size_t>(MemberNameLength); ++i) {
        const uint8_t c = stored[i];
        safe.bytes[out++] = (c < 32 || c == '*' || c == '?') ? '_' : c;
      }
    }
    at = end + 1;
  }
  // Nothing usable was left, so the slot's number makes the name: slot 7 gives SLOT007.
  if (out == 0) std::snprintf(reinterpret_cast<char*>(safe.bytes), SlotNameSize, "SLOT%03u", slot);
  return safe;
}

// The name with "~N" before its extension, its base cut short to keep it within 12 bytes.
Name NumberedName(const Name& name, unsigned number) {
  const size_t length = name.Length();
  size_t dot = length;
  // Looks for the last dot of the last part only: in `A.B\C` the separator ends the search, and
  // the name counts as having no extension.
  for (size_t i = length; i > 0; --i) {
    if (IsPathSeparator(name.bytes[i - 1])) break;
    if (name.bytes[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  char suffix[8];
  const size_t suffixLength =
      static_cast<size_t>(std::snprintf(suffix, sizeof suffix, "~%u", number));
  size_t extension = length - dot;
  // An extension that would leave no byte for the base is given up as an extension; the whole name
  // is then the base and is cut from its end.
  if (extension + suffixLength >= static_cast<size_t>(MemberNameLength)) extension = 0;
  size_t base = dot < length && extension > 0 ? dot : length;
  // README.TXT with 1 fits exactly as README~1.TXT (6 + 2 + 4). LONGNAME.TXT would need 14 bytes,
  // so its base is cut to 12 - 2 - 4 = 6: LONGNA~1.TXT.
  if (base + suffixLength + extension > static_cast<size_t>(MemberNameLength)) {
    base = MemberNameLength - suffixLength - extension;
  }
  Name numbered;
  std::memcpy(numbered.bytes, name.bytes, base);
  std::memcpy(numbered.bytes + base, suffix, suffixLength);
  std::memcpy(numbered.bytes + base + suffixLength, name.bytes + dot, extension);
  return numbered;
}

// The members kept so far, by their names in the repaired archive.
struct Kept {
  // `names` and `slots` run in parallel, and the index is the member's new slot; only the first
  // `count` are in use.
  Name names[SlotCount];
  unsigned slots[SlotCount] = {};
  unsigned count = 0;

  // The slot of the damaged archive whose member took `name`, or -1.
  int Holder(const Name& name) const {
    for (unsigned i = 0; i < count; ++i) {
      if (SameOutputName(names[i].bytes, names[i].Length(), name.bytes, name.Length())) {
        return static_cast<int>(slots[i]);
      }
    }
    return -1;
  }
};

void NameItem(qov_archive* archive, const qov_entry& entry, Kept& kept, qov_repair_item& item) {
  Name name;
  // All bytes of the slot's name are copied, also those behind a NUL, so a sound name is kept byte
  // for byte.
  std::memcpy(name.bytes, entry.slot_bytes, SlotNameSize);
  if ((entry.flags & NameFlags) != 0) {
    name = SafeName(entry.stored_name, entry.name_length, entry.slot);
    // A code page that reads the bytes left as a separator or a control character too.
    if (StoredNameFlaws(archive, name.bytes, name.Length()) != 0) {
      // With no bytes to work on, SafeName falls back to the slot's number.
      name = SafeName(nullptr, 0, entry.slot);
    }
    item.changes |= QOV_REPAIR_RENAMED;
    item.name_flags = entry.flags & NameFlags;
  }
  const int holder = kept.Holder(name);
  // Checked after the cleaning, since two different names can become the same one by it.
  if (holder >= 0) {
    item.changes |= QOV_REPAIR_RENAMED;
    item.name_flags |= QOV_ENTRY_DUPLICATE;
    item.other = holder;
    Name numbered = name;
    for (unsigned number = 1; kept.Holder(numbered) >= 0; ++number) {
      // Each try starts from `name`, not from the last try, so suffixes do not pile up. With A.TXT
      // and A~1.TXT taken, another A.TXT becomes A~2.TXT.
      numbered = NumberedName(name, number);
    }
    name = numbered;
  }
  std::memcpy(item.slot_name, name.bytes, SlotNameSize);
  bool lossy = false;
  // The text is made again from the final bytes, as the one copied from the entry may show the old
  // name.
  NameToUtf8(archive, name.bytes, name.Length(), item.name, lossy);
}

}  // namespace

extern "C" {

// With `capacity` 0 and null `items` it only counts. `count` tells all items found, even beyond
// `capacity`, so a caller can ask once for the size and once for the items.
int qov_repair_plan(qov_archive* archive, unsigned flags, qov_repair_item* items, size_t capacity,
                    size_t* count) {
  if (archive == nullptr || count == nullptr || (items == nullptr && capacity > 0) ||
      (flags & ~QOV_REPAIR_KEEP_EMPTY) != 0) {
    return QOV_EINVAL;
  }
  *count = 0;
  if (!archive->exists) return QOV_OK;
  const unsigned walked = archive->walkStatus == QOV_OK ? archive->entries : 0;
  // Goes on past the walked entries to the end of the Directory's regular slots, where hidden
  // members may be; a longer walk is followed to its own end.
  const unsigned last = walked > static_cast<unsigned>(SlotCount) ? walked : SlotCount;
  // With a DirectoryEnd that no reader takes, every used slot after slot 0 is recovered.
  bool freeSeen = archive->walkStatus != QOV_OK;
  // Calloc, not new: a C program links the static library without the C++ runtime.
  void* memory = std::calloc(1, sizeof(Kept));
  if (memory == nullptr) return QOV_ENOMEM;
  Kept* kept = new (memory) Kept();
  int64_t nextOffset = DirectorySize;
  size_t found = 0;
  SlotReader reader(archive);
  int status = QOV_OK;
  for (unsigned slot = 0; slot < last; ++slot) {
    const uint8_t* bytes = nullptr;
    int32_t held = 0;
    status = reader.Read(slot, bytes, held);
    // A slot that is not wholly there ends the plan without an error. After a failed read the
    // items found so far still stand, but the status is returned.
    if (status != QOV_OK || held < SlotSize) break;
    // When the walk failed, `walked` is 0, yet slot 0 still counts as a member.
    const bool member = slot < walked || (slot == 0 && archive->walkStatus != QOV_OK);
    if (!member) {
      if (slot >= static_cast<unsigned>(SlotCount)) break;
      if (IsFreeSlot(bytes)) {
        freeSeen = true;
        continue;
      }
      // Used slots directly after the walked ones are passed over until a free one is seen. With 3
      // entries, slot 3 free and slot 4 used, slot 4 is recovered as hidden.
      if (!freeSeen) continue;
    }
    qov_entry entry;
    FillEntry(archive, slot, bytes, &entry);
    qov_repair_item item;
    std::memset(&item, 0, sizeof item);
    item.slot = slot;
    // -1 means left out; it stays so unless the member gets a place below.
    item.new_slot = -1;
    item.other = -1;
    item.old_size = entry.data_size;
    std::memcpy(item.slot_name, entry.slot_bytes, SlotNameSize);
    std::memcpy(item.name, entry.name, sizeof item.name);
    if (!member) item.changes |= QOV_REPAIR_HIDDEN;
    if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
      item.changes |= QOV_REPAIR_UNREADABLE;
    } else if (member && (entry.flags & QOV_ENTRY_INTERRUPTED) != 0) {
      item.changes |= QOV_REPAIR_INTERRUPTED;
    }
    // Members left out still get an item that says why, but take no slot, name or space.
    const bool leftOut =
        (item.changes & QOV_REPAIR_UNREADABLE) != 0 ||
        ((item.changes & QOV_REPAIR_INTERRUPTED) != 0 && (flags & QOV_REPAIR_KEEP_EMPTY) == 0);
    if (!leftOut) {
      if ((entry.flags & QOV_ENTRY_PAST_END) != 0) item.changes |= QOV_REPAIR_CUT_SHORT;
      if ((entry.flags & (QOV_ENTRY_IN_DIRECTORY | QOV_ENTRY_OVERLAP)) != 0) {
        item.changes |= QOV_REPAIR_MOVED;
      }
      // Only this member is dropped: `nextOffset` stays, so a smaller one later may still fit.
      if (kept->count == static_cast<unsigned>(SlotCount) || nextOffset + entry.held > CountLimit) {
        item.changes |= QOV_REPAIR_NO_ROOM;
      } else {
        NameItem(archive, entry, *kept, item);
        item.new_slot = static_cast<int>(kept->count);
        item.data_offset = static_cast<uint32_t>(nextOffset);
        // What the archive really holds of the member, which for one cut short is less than
        // `old_size`.
        item.data_size = entry.held;
        nextOffset += entry.held;
        std::memcpy(kept->names[kept->count].bytes, item.slot_name, SlotNameSize);
        kept->slots[kept->count++] = slot;
      }
    }
    if (found < capacity) items[found] = item;
    ++found;
  }
  std::free(memory);
  *count = found;
  return status;
}

int qov_repair_write(qov_archive* archive, const qov_repair_item* items, size_t count,
                     qov_write_fn write, void* context) {
  if (archive == nullptr || write == nullptr || (items == nullptr && count > 0)) {
    return QOV_EINVAL;
  }
  uint8_t directory[DirectorySize] = {};
  int next = 0;
  int64_t nextOffset = DirectorySize;
  for (size_t i = 0; i < count; ++i) {
    const qov_repair_item& item = items[i];
    if (item.new_slot < 0) continue;
    uint32_t dataOffset = 0, dataSize = 0;
    // The bytes go out in one stream, so the items must be numbered from 0 without a gap and each
    // must start where the one before ends: after a member of 100 bytes, at DirectorySize + 100.
    // The size may shrink but not grow beyond the slot's.
    if (item.new_slot != next || next >= SlotCount || item.data_offset != nextOffset ||
        SlotCounts(archive, item.slot, dataOffset, dataSize) != QOV_OK ||
        item.data_size > dataSize) {
      // All items are checked before the first write, so a bad plan produces no output.
      return QOV_EINVAL;
    }
    uint8_t* slot = directory + static_cast<size_t>(next) * SlotSize;
    std::memcpy(slot, item.slot_name, SlotNameSize);
    EncodeLe32(static_cast<int32_t>(item.data_offset), slot + DataOffsetAt);
    EncodeLe32(static_cast<int32_t>(item.data_size), slot + DataSizeAt);
    nextOffset += item.data_size;
    ++next;
  }
  // The Directory goes first and whole; slots without a member stay zero. Any nonzero answer from
  // `write` stops the work as cancelled.
  if (write(context, directory, sizeof directory) != 0) return QOV_ECANCELED;
  static constexpr size_t Piece = 65536;
  auto* buffer = static_cast<uint8_t*>(std::malloc(Piece));
  if (buffer == nullptr) return QOV_ENOMEM;
  int status = QOV_OK;
  for (size_t i = 0; i < count && status == QOV_OK; ++i) {
    if (items[i].new_slot < 0) continue;
    for (uint64_t done = 0; done < items[i].data_size && status == QOV_OK;) {
      // A member of 100000 bytes goes out as 65536 and then 34464.
      const size_t wanted = static_cast<size_t>(
          items[i].data_size - done < Piece ? items[i].data_size - done : Piece);
      size_t got = 0;
      status = qov_read(archive, items[i].slot, done, buffer, wanted, &got);
      // A short piece would shift every later member away from its offset in the Directory already
      // written, and one of 0 bytes would keep the loop from ending.
      if (status == QOV_OK && got != wanted) status = QOV_ESYS;
      if (status == QOV_OK && write(context, buffer, got) != 0) status = QOV_ECANCELED;
      done += got;
    }
  }
  std::free(buffer);
  return status;
}

}  // extern "C"
