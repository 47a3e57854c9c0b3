#pragma once
// What a handle holds, and the pieces the library's functions share. Nothing here is global: a
// handle is all the state there is.

#include <cstddef>
#include <cstdint>

#include "format/directory_walk.h"
#include "format/placement.h"
#include "format/slot_layout.h"
#include "libqov/code_page.h"
#include "libqov/host_statuses.h"
#include "qov.h"

struct qov_archive {
  int fd = -1;
  // A handle opened on callbacks reads through them instead, and has no descriptor.
  qov_read_at_fn readAt = nullptr;
  void* readContext = nullptr;
  uint64_t readLength = 0;
  bool writable = false;
  bool exists = true;    // false for a QOV_CREATE handle until its first add
  char* path = nullptr;  // where that handle makes its archive
  int lastErrno = 0;
  int failedSide = 0;             // QOV_SIDE_...: where the last failed add failed
  qov_system::CodePage codePage;  // no converter: CP866
  qov_progress_fn progress = nullptr;
  void* progressContext = nullptr;

  // Which file the descriptor is, once measured: it stays that file while it is open.
  bool identified = false;
  uint64_t device = 0, inode = 0;

  // The Directory as last read, under a lock, in one read.
  int64_t length = 0;
  uint8_t window[DirectorySize] = {};  // slots 0 to 149, zero past the file's end
  int32_t windowBytes = 0;             // those the file holds
  uint32_t directoryEnd = 0;
  int walkStatus = QOV_OK;  // QOV_ECOUNT when DirectoryEnd has its top bit set
  unsigned entries = 0;
  // Worked out when asked for: an add finds its slot itself, and a run of adds would walk the
  // Directory once more for each.
  bool freeSlotKnown = false;
  int freeSlot = -1;

  // For each walked member of the window, the first other one whose bytes it shares and the
  // first earlier one of the same OutputName (-1: none): worked out once per reading of the
  // Directory, when an entry is first filled, instead of for every entry anew.
  bool relationsKnown = false;

  // A run of adds, from qov_add_begin() to qov_add_end(): once its exclusive lock is taken, it
  // is held throughout, and the Directory as the adds leave it is the archive's.
  bool inRun = false;
  bool runLocked = false;
  // A run that makes the archive builds it in a file nobody sees until the run ends: its slots
  // stay in the window, and the Directory is written once, just before the file gets its name.
  bool unpublished = false;
  qov_system::TempFile unpublishedFile;
  int16_t firstOverlap[SlotCount] = {};
  int16_t firstDuplicate[SlotCount] = {};
};

namespace qov_library {

// The block, on the stack, that member bytes are copied through.
constexpr size_t CopyBlock = 16384;
// With no progress function to ask after each block, a big member moves in large pieces, which
// bring a copy to the speed of cp (bench/RESULTS.md, What changed).
constexpr size_t LargeCopyBlock = 256 * 1024;

// The archive's bytes at `offset`, through its descriptor or its callbacks, as
// qov_system::ReadAt reads them.
int ReadArchiveAt(qov_archive* archive, void* buffer, size_t count, int64_t offset, size_t& got);

// The archive's length and kind, as qov_system::Facts tells them.
int ArchiveFacts(qov_archive* archive, qov_system::FileFacts& facts);

// Takes the Directory as it is once an add has put `bytes` in the FreeSlot `slot`, the archive
// now `length` bytes long, as TakeDirectory would take the window so changed; where the walk
// ended at that slot, it goes on from there instead of from slot 0.
int TakeUsedSlot(qov_archive* archive, unsigned slot, const uint8_t* bytes, int64_t length);

// Reads the Directory again. The caller that holds the exclusive lock asks for no lock. On
// failure the handle keeps the Directory it had.
int LoadDirectory(qov_archive* archive, bool lock);

// Takes `window`, the first `held` bytes (at most DirectorySize) of an archive of `length` bytes,
// as the Directory, as LoadDirectory does with what it reads.
int TakeDirectory(qov_archive* archive, const uint8_t* window, size_t held, int64_t length);

// Where an add puts a new member, by the Directory as last read and the slots past it that a
// walk could reach: `step` Placed with the slot and the member's offset in `placement`, Full,
// or Overflow when slot 0's DataOffset has its top bit set. Fails when such a slot cannot be
// read.
int PlaceNewMember(qov_archive* archive, Placement& placement, PlaceStep& step);

// Slots by index: from the window, beyond it in reads of 150 slots at a time.
class SlotReader {
 public:
  explicit SlotReader(qov_archive* archive) : archive_(archive) {}
  // The bytes of `slot` and how many of them the file holds (0 to 22).
  int Read(int64_t slot, const uint8_t*& bytes, int32_t& count);
  // Reads the slot `walk` is at and feeds it to the walk: `step` is what the walk makes of it.
  int Feed(DirectoryWalk& walk, const uint8_t*& bytes, WalkStep& step);

 private:
  qov_archive* archive_;
  uint8_t chunk_[DirectorySize];  // filled by Read, its tail zeroed
  int64_t chunkFirst_ = -1;  // the first slot in chunk_
  int32_t chunkBytes_ = 0;
};

// True when the handle's progress function, asked with `done` of `total`, cancels.
inline bool Cancelled(const qov_archive* archive, uint64_t done, uint64_t total) {
  return archive->progress != nullptr && archive->progress(archive->progressContext, done, total);
}

// The counts of `slot`, checked as qov_get_slot checks the slot, without the rest of its entry:
// a member read in many small pieces looks its range up on every read.
int SlotCounts(qov_archive* archive, unsigned slot, uint32_t& dataOffset, uint32_t& dataSize);

// The entry of `slot` whose 22 bytes are `bytes`.
void FillEntry(qov_archive* archive, unsigned slot, const uint8_t* bytes, qov_entry* entry);

// The first walked member other than `slot` whose range shares bytes with [offset, end), or -1.
// Only members in the 150 slots of the window are compared.
int FirstOverlap(qov_archive* archive, unsigned slot, uint64_t offset, uint64_t end);

// The first walked member before `slot` with the same OutputName, or -1.
int FirstDuplicate(qov_archive* archive, unsigned slot, const uint8_t* name, size_t length);

// The stored bytes for a name given to the library: UTF-8 through the handle's code page, or
// its bytes with QOV_NAME_RAW. False when a character has no byte or more than `capacity` come.
bool StoredNameOf(qov_archive* archive, const char* name, unsigned flags, uint8_t* out,
                  size_t capacity, size_t& length);

// The UTF-8 form of stored name bytes, NUL-terminated, in `out` (QOV_UTF8_NAME_SIZE bytes).
// `lossy` when a byte has no character in the code page.
void NameToUtf8(qov_archive* archive, const uint8_t* bytes, size_t length, char* out, bool& lossy);

// The QOV_ENTRY_ name flags of a name's flaws (NameFlawsOf's bits and FolderName).
unsigned EntryFlagsOf(unsigned flaws);

// The flaws of a name in UTF-8, as the entries' names are judged.
unsigned FlawsOfUtf8Name(const char* utf8);

// The flaws of stored name bytes, their first 12 before any NUL, read in the handle's code page.
unsigned StoredNameFlaws(qov_archive* archive, const uint8_t* bytes, size_t length);

}  // namespace qov_library
