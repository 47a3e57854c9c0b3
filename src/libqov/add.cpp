// Adding members, as safely as the program does: the archive locked against other adds, a new
// archive appearing whole or not at all, a new member placed beyond every range a slot claims,
// and a failed or cancelled add undone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/member_intake.h"
#include "format/member_name.h"
#include "format/placement.h"
#include "format/slot_view.h"
#include "libqov/handle.h"
#include "libqov/host_statuses.h"

using namespace qov_library;

namespace {

// Where a new member's bytes come from.
struct Source {
  int fd = -1;
  bool regular = false;
  int64_t measured = 0;   // a regular file: its bytes from its position
  bool atOffset = false;  // read with pread from `offset` (a file made by this add)
  int64_t offset = 0;
  uint64_t device = 0, inode = 0;
};

// One add's reports to the handle's progress function.
struct AddProgress {
  qov_archive* archive;
  uint64_t total;  // 0 when the source's size is not known
  uint64_t done = 0;

  bool Cancelled() const { return qov_library::Cancelled(archive, done, total); }
  // For the waits of the add: a signal that interrupts one asks whether to go on.
  qov_system::WaitCheck Check() {
    return {[](void* self) { return !static_cast<AddProgress*>(self)->Cancelled(); }, this};
  }
};

int MeasureSource(qov_archive* archive, int fd, Source& source) {
  archive->failedSide = QOV_SIDE_SOURCE;
  qov_system::FileFacts facts;
  int status = qov_system::Facts(fd, facts, archive->lastErrno);
  if (status != QOV_OK) return status;
  if (facts.directory) return QOV_EISDIR;
  source.fd = fd;
  source.regular = facts.regular;
  source.device = facts.device;
  source.inode = facts.inode;
  if (!facts.regular) return QOV_OK;
  int64_t position = 0;
  status = qov_system::PositionOf(fd, position, archive->lastErrno);
  if (status != QOV_OK) return status;
  source.measured = std::max<int64_t>(0, facts.length - position);
  archive->failedSide = 0;
  return QOV_OK;
}

// Copies the source's bytes into `fd` from `offset` as `intake` says through `block`, and sets
// `stored`. QOV_ETOOBIG when a source read to its end has more than the 2 GiB rule allows.
int CopyThrough(qov_archive* archive, const Source& source, const Intake& intake, int fd,
                int64_t offset, AddProgress& progress, char* block, size_t blockSize,
                int64_t& stored) {
  stored = 0;
  for (;;) {
    const int64_t ask = NextAskOf(intake, stored, static_cast<int64_t>(blockSize));
    if (ask == 0) return QOV_OK;
    size_t got = 0;
    const size_t piece = static_cast<size_t>(ask);
    const int status = source.atOffset
                           ? qov_system::ReadAt(source.fd, block, piece, source.offset + stored,
                                                got, archive->lastErrno)
                           : qov_system::ReadSome(source.fd, block, piece, got, archive->lastErrno,
                                                  progress.Check());
    if (status != QOV_OK) {
      if (!source.atOffset) archive->failedSide = QOV_SIDE_SOURCE;
      return status;
    }
    if (got == 0) return QOV_OK;
    if (PassesBound(intake, stored + static_cast<int64_t>(got))) return QOV_ETOOBIG;
    const int written = qov_system::WriteAt(fd, block, got, offset + stored, archive->lastErrno);
    if (written != QOV_OK) return written;
    stored += static_cast<int64_t>(got);
    progress.done = static_cast<uint64_t>(stored);
    if (progress.Cancelled()) return QOV_ECANCELED;
  }
}

// The copy in blocks: a regular file of more than a small block in large ones, each followed
// by the progress function's report where there is one; a stream in large ones only where no
// progress function asks after each block, which for a stream may be a wait.
int CopyIn(qov_archive* archive, const Source& source, const Intake& intake, int fd, int64_t offset,
           AddProgress& progress, int64_t& stored) {
  const bool inLargePieces = source.regular ? source.measured > static_cast<int64_t>(CopyBlock)
                                            : archive->progress == nullptr;
  // Without room for the large piece, the small one on the stack serves.
  char* large = inLargePieces ? static_cast<char*>(std::malloc(LargeCopyBlock)) : nullptr;
  if (large != nullptr) {
    const int status =
        CopyThrough(archive, source, intake, fd, offset, progress, large, LargeCopyBlock, stored);
    std::free(large);
    return status;
  }
  char small[CopyBlock];
  return CopyThrough(archive, source, intake, fd, offset, progress, small, CopyBlock, stored);
}

// The stored bytes of a name given to an add.
int NameForAdd(qov_archive* archive, const char* name, unsigned flags, uint8_t* out,
               size_t& length) {
  uint8_t bytes[QOV_UTF8_NAME_SIZE];
  if (!StoredNameOf(archive, name, flags, bytes, sizeof bytes, length)) return QOV_ENAME;
  if (length == 0 || length > static_cast<size_t>(SlotNameSize)) return QOV_ENAME;
  if ((flags & QOV_ADD_UPPERCASE) != 0) {
    // The Cyrillic capitals are those of CP866 only; another code page has other letters there.
    if (qov_system::IsCp866(archive->codePage)) {
      Cp866UpperCaseBytes(bytes, length);
    } else {
      UpperCaseBytes(bytes, length);
    }
  }
  // What readers see of it is its first 12 bytes.
  const size_t seen = std::min<size_t>(length, MemberNameLength);
  if ((flags & QOV_ADD_ANY_NAME) == 0 && StoredNameFlaws(archive, bytes, seen) != 0) {
    return QOV_ENAME;
  }
  std::memcpy(out, bytes, length);
  return QOV_OK;
}

// Writes the member's slot, its bytes, and then its DataSize where the slot did not hold it
// already; `slotAt` and `dataAt` are positions in `fd`. In a file nobody sees yet, the slot is
// composed in `slot` only, whole once the bytes are in.
int StoreMember(qov_archive* archive, int fd, const Source& source, const uint8_t* name,
                size_t nameLength, int64_t slotAt, int64_t dataAt, bool newArchive, bool addsItself,
                AddProgress& progress, uint8_t* slot) {
  if (!EndsWithinLimit(dataAt, source.measured)) return QOV_ETOOBIG;
  const Intake intake = PlanIntake(source.regular, source.measured, dataAt);
  const int64_t held = DataSizeWhileCopying(intake, newArchive, addsItself);
  ComposeSlot(name, nameLength, static_cast<int32_t>(dataAt), static_cast<int32_t>(held), slot);
  int status = archive->unpublished
                   ? QOV_OK
                   : qov_system::WriteAt(fd, slot, SlotSize, slotAt, archive->lastErrno);
  if (status != QOV_OK) return status;
  int64_t stored = 0;
  status = CopyIn(archive, source, intake, fd, dataAt, progress, stored);
  if (status != QOV_OK) return status;
  if (!SettlesDataSize(held, stored)) return QOV_OK;
  EncodeLe32(static_cast<int32_t>(stored), slot + DataSizeAt);
  if (archive->unpublished) return QOV_OK;
  return qov_system::WriteAt(fd, slot + DataSizeAt, 4, slotAt + DataSizeAt, archive->lastErrno);
}

// Appends under the exclusive lock, which the caller holds. With `sync`, the archive is on the
// device before the add succeeds.
int AppendLocked(qov_archive* archive, const Source& source, const uint8_t* name, size_t nameLength,
                 AddProgress& progress, bool sync, qov_entry* added) {
  // A run's lock was held since its Directory was read: no other add came in between.
  const bool current = archive->runLocked;
  int status = current ? QOV_OK : LoadDirectory(archive, false);
  if (status != QOV_OK) return status;
  const int64_t oldLength = archive->length;
  if (!EndsWithinLimit(oldLength, 0)) return QOV_ETOOBIG;
  // Within a run, the last add's placement walks on from the slot it used.
  Placement& placement = archive->placement;
  PlaceStep step = PlaceStep::Full;
  if (current && archive->placementCarried) {
    ResumePlacement(placement, oldLength);
    status = PlaceOn(archive, placement, step);
  } else {
    status = PlaceNewMember(archive, placement, step);
  }
  archive->placementCarried = false;
  if (status != QOV_OK) return status;
  if (step == PlaceStep::Overflow) return QOV_ECOUNT;
  if (step != PlaceStep::Placed) return QOV_EFULL;
  const int64_t slotAt = static_cast<int64_t>(placement.slot) * SlotSize;
  progress.done = 0;
  if (progress.Cancelled()) return QOV_ECANCELED;
  uint8_t freeSlot[SlotSize];
  std::memcpy(freeSlot, archive->window + slotAt, SlotSize);
  if (!archive->identified) {
    qov_system::FileFacts facts;
    status = qov_system::Facts(archive->fd, facts, archive->lastErrno);
    if (status != QOV_OK) return status;
    archive->identified = true;
    archive->device = facts.device, archive->inode = facts.inode;
  }
  const bool addsItself = source.regular && !source.atOffset && source.device == archive->device &&
                          source.inode == archive->inode;
  uint8_t slot[SlotSize];
  status = StoreMember(archive, archive->fd, source, name, nameLength, slotAt, placement.dataOffset,
                       false, addsItself, progress, slot);
  if (status == QOV_OK && sync) status = qov_system::Sync(archive->fd, archive->lastErrno);
  if (status != QOV_OK) {
    // Undone: the slot as it was, the archive its old length.
    int ignored = 0;
    if (!archive->unpublished)
      qov_system::WriteAt(archive->fd, freeSlot, SlotSize, slotAt, ignored);
    qov_system::Truncate(archive->fd, oldLength, ignored);
    // Where the undo did not take, the next add of the run sees what it left.
    if (current && !archive->unpublished) LoadDirectory(archive, false);
    return status;
  }
  // The add is complete. A run's Directory, or one that cannot be read back, is what was read
  // under the lock with the new slot: the member's bytes lie past every slot it walks.
  if (current || LoadDirectory(archive, false) != QOV_OK) {
    TakeUsedSlot(archive, static_cast<unsigned>(placement.slot), slot,
                 std::max<int64_t>(oldLength, placement.dataOffset + DataSizeOf(slot)));
    archive->placementCarried = current;
  }
  if (added != nullptr) FillEntry(archive, static_cast<unsigned>(placement.slot), slot, added);
  return QOV_OK;
}

int Append(qov_archive* archive, const Source& source, const uint8_t* name, size_t nameLength,
           AddProgress& progress, bool sync, qov_entry* added) {
  if (archive->runLocked)
    return AppendLocked(archive, source, name, nameLength, progress, sync, added);
  int status = qov_system::Lock(archive->fd, true, archive->lastErrno, progress.Check());
  if (status != QOV_OK) return status;
  status = AppendLocked(archive, source, name, nameLength, progress, sync, added);
  // A run keeps the lock from its first add on.
  if (archive->inRun && status == QOV_OK) {
    archive->runLocked = true;
  } else {
    qov_system::Unlock(archive->fd);
  }
  return status;
}

// Takes the exclusive lock of a run and reads the Directory under it.
int LockRun(qov_archive* archive) {
  AddProgress progress{archive, 0};
  int status = qov_system::Lock(archive->fd, true, archive->lastErrno, progress.Check());
  if (status != QOV_OK) return status;
  archive->runLocked = true;
  status = LoadDirectory(archive, false);
  if (status != QOV_OK) {
    qov_system::Unlock(archive->fd);
    archive->runLocked = false;
  }
  return status;
}

// The bytes of the member of `slot` in `fd`, a file this handle made but could not name.
Source MadeMember(int fd, const uint8_t* slot) {
  Source made;
  made.fd = fd;
  made.regular = true;
  made.measured = DataSizeOf(slot);
  made.atOffset = true;
  made.offset = DataOffsetOf(slot);
  return made;
}

// Opens the archive that another run made under the handle's name.
int OpenMadeMeanwhile(qov_archive* archive) {
  int fd = -1;
  const int status = qov_system::OpenFile(archive->path, qov_system::Access::UpdateArchive, fd,
                                          archive->lastErrno);
  if (status != QOV_OK) return status;
  archive->fd = fd;
  archive->identified = false;
  archive->exists = true;
  return QOV_OK;
}

// Makes the archive of a QOV_CREATE handle with its first member, in a file that appears under
// the archive's name only when complete. When another run made the archive meanwhile, the
// member is appended to that one instead. With `sync`, the file is on the device before it gets
// its name, and the name is before the add succeeds.
int Create(qov_archive* archive, const Source& source, const uint8_t* name, size_t nameLength,
           AddProgress& progress, bool sync, qov_entry* added) {
  if (!EndsWithinLimit(DirectorySize, source.measured)) return QOV_ETOOBIG;
  if (progress.Cancelled()) return QOV_ECANCELED;
  qov_system::TempFile temp;
  int status = qov_system::MakeTemp(archive->path, temp, archive->lastErrno);
  if (status != QOV_OK) return status;
  uint8_t directory[DirectorySize] = {};
  if (archive->inRun && !sync) {
    archive->unpublished = true;
    status = StoreMember(archive, temp.fd, source, name, nameLength, 0, DirectorySize, true, false,
                         progress, directory);
    if (status != QOV_OK) {
      archive->unpublished = false;
      qov_system::Discard(temp);
      return status;
    }
    archive->fd = temp.fd;
    archive->identified = false;
    archive->exists = true;
    archive->runLocked = true;
    archive->unpublishedFile = temp;
    TakeDirectory(archive, directory, DirectorySize, DirectorySize + DataSizeOf(directory));
    if (added != nullptr) FillEntry(archive, 0, directory, added);
    return QOV_OK;
  }
  status = qov_system::WriteAt(temp.fd, directory, sizeof directory, 0, archive->lastErrno);
  if (status == QOV_OK) {
    status = StoreMember(archive, temp.fd, source, name, nameLength, 0, DirectorySize, true, false,
                         progress, directory);
  }
  if (status == QOV_OK && sync) status = qov_system::Sync(temp.fd, archive->lastErrno);
  if (status == QOV_OK) status = qov_system::Publish(temp, archive->path, archive->lastErrno);
  if (status == QOV_OK) {
    archive->fd = temp.fd;
    archive->identified = false;
    temp.fd = -1;
    archive->exists = true;
    // The add is complete. Where the archive cannot be read back, its Directory is the one just
    // written. A run locks the archive it made for the adds that follow.
    if ((archive->inRun ? LockRun(archive) : LoadDirectory(archive, true)) != QOV_OK) {
      TakeDirectory(archive, directory, DirectorySize, DirectorySize + DataSizeOf(directory));
    }
    if (sync) status = qov_system::SyncFolderOf(archive->path, archive->lastErrno);
    if (status == QOV_OK && added != nullptr) FillEntry(archive, 0, directory, added);
    return status;
  }
  if (status != QOV_EEXIST) {
    qov_system::Discard(temp);
    return status;
  }
  // Someone else's archive is there now: the member, already copied, comes from the file made.
  status = OpenMadeMeanwhile(archive);
  if (status == QOV_OK) {
    status =
        Append(archive, MadeMember(temp.fd, directory), name, nameLength, progress, sync, added);
  }
  qov_system::Discard(temp);
  return status;
}

// Gives a run's new archive its Directory and its name, and locks it while the run goes on.
// When another run made the archive meanwhile, the members are appended to that one instead.
int PublishRun(qov_archive* archive, bool sync) {
  qov_system::TempFile temp = archive->unpublishedFile;
  archive->unpublished = false;
  archive->runLocked = false;
  int status = qov_system::WriteAt(temp.fd, archive->window, DirectorySize, 0, archive->lastErrno);
  if (status == QOV_OK && sync) status = qov_system::Sync(temp.fd, archive->lastErrno);
  if (status == QOV_OK) status = qov_system::Publish(temp, archive->path, archive->lastErrno);
  if (status == QOV_OK) {
    archive->identified = false;
    if (archive->inRun) LockRun(archive);
    if (sync) status = qov_system::SyncFolderOf(archive->path, archive->lastErrno);
    return status;
  }
  archive->fd = -1;
  archive->exists = false;
  if (status != QOV_EEXIST) {
    qov_system::Discard(temp);
    LoadDirectory(archive, false);
    return status;
  }
  // Someone else's archive is there now: the members, already copied, come from the file made.
  uint8_t made[DirectorySize];
  std::memcpy(made, archive->window, sizeof made);
  status = OpenMadeMeanwhile(archive);
  if (status == QOV_OK) {
    for (int32_t at = 0; status == QOV_OK && at < DirectorySize; at += SlotSize) {
      const uint8_t* slot = made + at;
      if (DataOffsetOf(slot) == 0) break;
      const Source member = MadeMember(temp.fd, slot);
      AddProgress progress{archive, static_cast<uint64_t>(member.measured)};
      status =
          Append(archive, member, slot,
                 strnlen(reinterpret_cast<const char*>(slot), static_cast<size_t>(SlotNameSize)),
                 progress, sync, nullptr);
    }
  }
  qov_system::Discard(temp);
  return status;
}

// Where a failed add failed: the reads of its source say so themselves, and any other system
// call that failed was one on the archive.
int Settled(qov_archive* archive, int status) {
  if (status == QOV_OK) {
    archive->failedSide = 0;
  } else if (archive->failedSide == 0 && qov_system::FromFailedCall(status)) {
    archive->failedSide = QOV_SIDE_ARCHIVE;
  }
  return status;
}

// An add of the file at `fd`, as `measured` tells it, or measured here when that is nullptr.
int AddFrom(qov_archive* archive, int fd, const qov_source* measured, const char* name,
            unsigned flags, qov_entry* added) {
  if (archive == nullptr || name == nullptr || fd < 0) return QOV_EINVAL;
  if ((flags & ~(QOV_ADD_UPPERCASE | QOV_ADD_ANY_NAME | QOV_ADD_SYNC | QOV_NAME_RAW)) != 0) {
    return QOV_EINVAL;
  }
  if (!archive->writable) return QOV_ERDONLY;
  archive->failedSide = 0;
  uint8_t stored[SlotNameSize];
  size_t length = 0;
  int status = NameForAdd(archive, name, flags, stored, length);
  if (status != QOV_OK) return status;
  Source source;
  if (measured != nullptr) {
    source.fd = fd;
    source.regular = true;
    source.measured =
        static_cast<int64_t>(std::min<uint64_t>(measured->size, static_cast<uint64_t>(INT64_MAX)));
    source.device = measured->device;
    source.inode = measured->inode;
  } else {
    status = MeasureSource(archive, fd, source);
  }
  if (status != QOV_OK) return status;
  AddProgress progress{archive, static_cast<uint64_t>(source.measured)};
  const bool sync = (flags & QOV_ADD_SYNC) != 0;
  // An add that must be on the device is one of an archive with its name.
  if (sync && archive->unpublished) {
    status = Settled(archive, PublishRun(archive, true));
    if (status != QOV_OK) return status;
  }
  return Settled(archive, archive->exists
                              ? Append(archive, source, stored, length, progress, sync, added)
                              : Create(archive, source, stored, length, progress, sync, added));
}

}  // namespace

extern "C" {

int qov_add_fd(qov_archive* archive, int fd, const char* name, unsigned flags, qov_entry* added) {
  return AddFrom(archive, fd, nullptr, name, flags, added);
}

int qov_add_measured(qov_archive* archive, int fd, const qov_source* source, const char* name,
                     unsigned flags, qov_entry* added) {
  if (source == nullptr) return QOV_EINVAL;
  return AddFrom(archive, fd, source, name, flags, added);
}

int qov_add_path(qov_archive* archive, const char* path, const char* name, unsigned flags,
                 qov_entry* added) {
  if (archive == nullptr || path == nullptr || name == nullptr) return QOV_EINVAL;
  if (!archive->writable) return QOV_ERDONLY;
  int fd = -1;
  int status = qov_system::OpenFile(path, qov_system::Access::Read, fd, archive->lastErrno);
  if (status != QOV_OK) {
    archive->failedSide = QOV_SIDE_SOURCE;
    return status;
  }
  status = qov_add_fd(archive, fd, name, flags, added);
  int ignored = 0;
  qov_system::Close(fd, ignored);
  return status;
}

int qov_add_begin(qov_archive* archive) {
  if (archive == nullptr || archive->inRun) return QOV_EINVAL;
  if (!archive->writable) return QOV_ERDONLY;
  // A missing archive is locked once its first add has made it.
  archive->failedSide = 0;
  if (archive->exists) {
    if (const int status = Settled(archive, LockRun(archive)); status != QOV_OK) return status;
  }
  archive->inRun = true;
  return QOV_OK;
}

int qov_add_end(qov_archive* archive) {
  if (archive == nullptr || !archive->inRun) return QOV_EINVAL;
  archive->inRun = false;
  const int status = archive->unpublished ? Settled(archive, PublishRun(archive, false)) : QOV_OK;
  if (archive->runLocked) qov_system::Unlock(archive->fd);
  archive->runLocked = false;
  return status;
}

int qov_create(const char* path) {
  if (path == nullptr) return QOV_EINVAL;
  int error = 0;
  qov_system::TempFile temp;
  int status = qov_system::MakeTemp(path, temp, error);
  if (status != QOV_OK) return status;
  const uint8_t directory[DirectorySize] = {};
  status = qov_system::WriteAt(temp.fd, directory, sizeof directory, 0, error);
  if (status == QOV_OK) status = qov_system::Publish(temp, path, error);
  if (status != QOV_OK) {
    qov_system::Discard(temp);
    return status;
  }
  return qov_system::Close(temp.fd, error);
}

}  // extern "C"
