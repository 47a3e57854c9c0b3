#pragma once
// How an add takes in the file to add, within the 2 GiB rule, and what DataSize its slot holds
// meanwhile and afterwards.

#include <cstdint>

#include "format/slot_layout.h"

inline namespace qov_format {

// The 2 GiB rule: a member of `size` bytes at `offset` ends within what a slot's counts hold, and
// so does the archive.
constexpr bool EndsWithinLimit(int64_t offset, int64_t size) {
  return offset >= 0 && size >= 0 && offset <= CountLimit && size <= CountLimit - offset;
}

// The most bytes a member at `offset` may hold; 0 when none fits.
constexpr int64_t RoomWithinLimit(int64_t offset) {
  return offset < 0 || offset > CountLimit ? 0 : CountLimit - offset;
}

// A regular file whose length reads more than 0 gives at most that length: one that grows is
// stored at the length measured, one that shrinks as what came. Anything else (a pipe, a FIFO, a
// device) and a file whose length reads 0 (the files of /proc) is read to its end; one that holds
// more than the 2 GiB rule leaves room for makes the add fail.
struct Intake {
  bool toEnd = false;
  int64_t bound = 0;  // the most bytes to store: the length measured, or the room left
};

constexpr Intake PlanIntake(bool regular, int64_t measured, int64_t dataOffset) {
  if (regular && measured > 0) return {false, measured};
  return {true, RoomWithinLimit(dataOffset)};
}

// What to ask the file for next, `stored` bytes having come, at most `piece`. Past the bound of a
// file read to its end one byte more is asked, which tells whether it holds more.
constexpr int64_t NextAskOf(const Intake& intake, int64_t stored, int64_t piece) {
  const int64_t left = intake.bound - stored + (intake.toEnd ? 1 : 0);
  return left < piece ? left : piece;
}

// Whether what came passes the bound, which only a file read to its end can.
constexpr bool PassesBound(const Intake& intake, int64_t stored) {
  return stored > intake.bound;
}

// The DataSize that the new slot holds while the member's bytes are copied. None in an archive
// that others may read meanwhile, so that an add cut short leaves an empty member instead of one
// that claims bytes never stored. The whole length measured in a new archive, which nobody sees
// before it is complete, and where the file to add is the archive itself, whose copy takes the
// slot in as it was written.
constexpr int64_t DataSizeWhileCopying(const Intake& intake, bool newArchive,
                                       bool addsArchiveItself) {
  return (newArchive || addsArchiveItself) && !intake.toEnd ? intake.bound : 0;
}

// The DataSize a member gets once `stored` bytes are in: all of them, whether fewer came than
// the length measured or, from a file read to its end, more than the slot held meanwhile. True
// when it differs from `held`, the DataSize the slot holds, which must then be written again.
constexpr bool SettlesDataSize(int64_t held, int64_t stored) {
  return held != stored;
}

}  // namespace qov_format
