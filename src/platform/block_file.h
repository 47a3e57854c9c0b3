#pragma once
// The checked file layer. Every operation here either succeeds or ends the run through FailRun
// with the FailureReport of its call site, so callers hold no error handling for files.

#include <cstdint>

#include "platform/dos_path.h"
#include "platform/run_end.h"
#include "platform/text.h"

// A file read and written in bytes: ArchiveFile and MemberFile.
struct BlockFile {
  uint8_t name[NameLimit] = {};
  uint8_t nameLength = 0;
  int handle = -1;
  bool isDisk = false;   // a regular file, not a terminal, pipe or device
  int64_t position = 0;  // kept here, so that PositionOf needs no system call
  int64_t length = 0;    // as measured at open, grown by our own writes
  uint64_t device = 0;   // identity of the open file
  uint64_t inode = 0;
};

// Keeps `name` up to its first NUL. An empty name stands for the standard streams. A longer name
// than NameLimit characters is refused with 3, never cut: the cut one could name another file.
// Touches no file.
void BindName(BlockFile& file, const Text& name, CheckSite site);

// Opens the existing file for reading only, at position 0: the archive to list or extract, the
// file to add. Opening never waits, not even for the writer of a FIFO.
void OpenExisting(BlockFile& file, CheckSite site);

// Opens the existing file for reading and writing at position 0: the archive to add to. A
// read-only file (no write permission bit at all) is refused with 5, for root too, and a FIFO,
// which cannot be updated in place, with 162.
void OpenForUpdate(BlockFile& file, CheckSite site);

// Creates the file, or empties an existing one, and opens it for writing only: the listing. The
// name follows symbolic links, as every name the user typed does. A read-only file, a directory,
// and the file that `beingRead` has open are refused with 5.
void CreateOrTruncate(BlockFile& file, const BlockFile& beingRead, CheckSite site);

// Opens the file that a member is restored into, for writing only, as a regular file below the
// current folder. The folders of the name are resolved without leaving the current folder (5
// when a link leads out). An existing regular file with a single link is emptied; any other
// entry of the name (a symbolic link, FIFO, socket, device, or a file with more links) is
// removed and a new file created in its place, so that nothing it pointed at is ever opened. A
// read-only file, a directory, and the file that `beingRead` has open are refused with 5.
void CreateOrReplace(BlockFile& file, const BlockFile& beingRead, CheckSite site);

// Reads up to `count` bytes into `buffer`; fewer only at the end of the file. Bytes of `buffer`
// past the count moved keep what they held.
uint16_t ReadBlock(BlockFile& file, uint8_t* buffer, uint16_t count, CheckSite site);

// Reads as ReadBlock does, but from `position`, and leaves the file's position where it stands:
// the member bytes of a disk archive, whose Directory the walk goes on reading where it stopped.
uint16_t ReadBlockAt(BlockFile& file, int64_t position, uint8_t* buffer, uint16_t count,
                     CheckSite site);

// Writes all `count` bytes, or ends the run (101 when the medium takes no more).
void WriteBlock(BlockFile& file, const uint8_t* buffer, uint16_t count, CheckSite site);

void SeekTo(BlockFile& file, int32_t position, CheckSite site);

// Positions and lengths of 2^31 bytes or more are an arithmetic overflow (215).
int32_t PositionOf(const BlockFile& file, CheckSite site);
int32_t LengthOf(const BlockFile& file, CheckSite site);

// Makes a disk file `length` bytes long, the bytes added reading as zero.
void ExtendTo(BlockFile& file, int32_t length, CheckSite site);

// Closes the file; the standard streams stay open. The file is closed even when the system
// reports a failure, which then ends the run.
void CloseFile(BlockFile& file, CheckSite site);

// Closes as CloseFile does, but gives the ErrorCode of a failure (or 0) instead of ending the run.
ErrorCode CloseReporting(BlockFile& file);
