// What is wrong with an archive, slot by slot.
#include <algorithm>
#include <cstring>

#include "format/archive_shape.h"
#include "format/member_name.h"
#include "format/slot_view.h"
#include "libqov/handle.h"

using namespace qov_library;

namespace {

// Gathers findings into the caller's array without outgrowing it. `count` goes on past `capacity`,
// so the caller learns how much room a full list needs: with capacity 2 and five findings, the
// first two are stored and `count` ends at 5.
struct Problems {
  qov_problem* list;
  size_t capacity;
  size_t count = 0;

  // `other` is the second slot of a finding about two slots, and -1 where there is just one.
  void Add(int kind, int64_t slot, int other = -1) {
    if (count < capacity) list[count] = {kind, static_cast<int>(slot), other};
    ++count;
  }
};

void CheckMember(qov_archive* archive, unsigned slot, const uint8_t* bytes, Problems& problems) {
  qov_entry entry;
  FillEntry(archive, slot, bytes, &entry);
  // A huge count is reported alone, even when the entry is flagged as past the end too.
  if (entry.flags & QOV_ENTRY_HUGE_COUNT) {
    problems.Add(QOV_PROBLEM_HUGE_COUNT, slot);
  } else if (entry.flags & QOV_ENTRY_PAST_END) {
    problems.Add(QOV_PROBLEM_MEMBER_CUT, slot);
  }
  if (entry.flags & QOV_ENTRY_IN_DIRECTORY) problems.Add(QOV_PROBLEM_IN_DIRECTORY, slot);
  if (entry.flags & QOV_ENTRY_INTERRUPTED) problems.Add(QOV_PROBLEM_INTERRUPTED_ADD, slot);
  // Each pair once, at its later slot.
  const uint64_t end = static_cast<uint64_t>(entry.data_offset) + entry.data_size;
  // The end is summed in 64 bits, so a large offset plus a large size does not wrap. FirstOverlap
  // gives one slot or a negative number, so a slot gets at most one overlap report.
  const int overlap = FirstOverlap(archive, slot, entry.data_offset, end);
  // The sign is tested before the cast, which would turn -1 into a huge slot number.
  if (overlap >= 0 && static_cast<unsigned>(overlap) < slot) {
    problems.Add(QOV_PROBLEM_OVERLAP, slot, overlap);
  }
  if (entry.flags & QOV_ENTRY_UNSAFE_NAME) problems.Add(QOV_PROBLEM_UNSAFE_NAME, slot);
  if (entry.flags & QOV_ENTRY_BAD_NAME) problems.Add(QOV_PROBLEM_BAD_NAME, slot);
  if (entry.flags & QOV_ENTRY_FOLDER_NAME) problems.Add(QOV_PROBLEM_FOLDER_NAME, slot);
  const int duplicate = FirstDuplicate(archive, slot, entry.stored_name, entry.name_length);
  if (duplicate >= 0) problems.Add(QOV_PROBLEM_DUPLICATE, slot, duplicate);
}

}  // namespace

extern "C" {

int qov_identify(qov_archive* archive) {
  if (archive == nullptr) return QOV_EINVAL;
  if (!archive->exists) return QOV_OK;
  return HasArchiveShape(archive->window, archive->length) ? QOV_OK : QOV_ENOTARCHIVE;
}

// A null `list` with capacity 0 just counts. When a read fails midway, `*count` stays 0 although
// `list` may already hold findings.
int qov_check(qov_archive* archive, qov_problem* list, size_t capacity, size_t* count) {
  if (archive == nullptr || count == nullptr || (list == nullptr && capacity > 0)) {
    return QOV_EINVAL;
  }
  *count = 0;
  if (!archive->exists) return QOV_OK;
  Problems problems{list, capacity};

  const uint8_t* slot0 = archive->window;
  const uint32_t directoryEnd = DataOffsetOf(slot0);
  // A free slot 0 still gives the walks their bound.
  const bool slot0Used = archive->windowBytes >= SlotSize && !IsFreeSlot(slot0);
  // A used slot 0 must place its data exactly at the Directory's end; a free one needs only a
  // clear top bit.
  if (slot0Used ? directoryEnd != static_cast<uint32_t>(DirectorySize) : HasTopBit(directoryEnd)) {
    problems.Add(QOV_PROBLEM_NOT_ARCHIVE, 0);
  }
  // The first of the 150 slots of a Directory that the file does not hold whole, if any.
  const int64_t cutSlot = archive->length < DirectorySize ? archive->length / SlotSize : -1;

  // After a failed walk no slot is checked as a member, but the search for hidden slots still
  // runs.
  const unsigned walked = archive->walkStatus == QOV_OK ? archive->entries : 0;
  // With 10 entries the loop still covers all 150 slots; with 200 it goes on to slot 199.
  const unsigned last = std::max<unsigned>(walked, SlotCount);
  bool freeSeen = false;
  SlotReader reader(archive);
  for (unsigned slot = 0; slot < last; ++slot) {
    // Reported before the read, because the short read of this same slot ends the loop. A file of
    // three and a half slots gives slot 3.
    if (slot == cutSlot) problems.Add(QOV_PROBLEM_DIRECTORY_CUT, slot);
    const uint8_t* bytes = nullptr;
    int32_t held = 0;
    const int status = reader.Read(slot, bytes, held);
    if (status != QOV_OK) return status;
    if (held < SlotSize) break;
    if (slot < walked) {
      CheckMember(archive, slot, bytes, problems);
      continue;
    }
    if (slot >= static_cast<unsigned>(SlotCount)) break;
    // If the walk ends at slot 5, which is free, and slot 6 is used, slot 6 is reported as hidden.
    if (IsFreeSlot(bytes)) {
      freeSeen = true;
    } else if (freeSeen) {
      problems.Add(QOV_PROBLEM_HIDDEN_SLOT, slot);
    }
  }
  *count = problems.count;
  return QOV_OK;
}

}  // extern "C"
