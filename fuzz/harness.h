#pragma once
// Shared machinery of the fuzz harnesses: one scratch folder per input, the program run in
// process, and the checks every harness makes whatever its command.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Outcome {
  int code = 0;
  bool failed = false;  // ended through FailRun
  uint64_t stdoutBytes = 0;
  std::string stderrText;
};

struct FoundFile {
  bool isDirectory = false;
  bool isRegular = false;
  int64_t size = 0;
  int64_t blocks = 0;  // st_blocks, 512-byte units
  std::string path;    // as found on disk, relative to the working folder
};

// One input of a harness; each harness defines it. The fuzzer's entry calls it and then goes back
// to the folder it started in.
int FuzzOne(const uint8_t* data, size_t size);

// Reports a finding and aborts, so that the fuzzer keeps the input.
[[noreturn]] void Finding(const char* format, ...);

// Empties the working folder, fills it with the fixtures below and ARC (the archive) and makes
// it the current folder:
//   SUB/        an empty folder, so that names with a folder part can land
//   OLD.TXT     "old contents\n"
//   RO.TXT      "read only\n", mode 0444
// and entries that must never take a member's bytes out of the folder:
//   LINK.TXT    a symbolic link to a file in the sibling folder
//   DANGLE.TXT  a symbolic link to a missing file there
//   OUT         a symbolic link to the sibling folder
//   IN          a symbolic link to SUB
//   HARD.TXT    a second link of a file in the sibling folder
//   PIPE        a FIFO
//   SOCK        a socket
void PrepareFolder(const Bytes& archive);
void WriteFile(const char* name, const Bytes& bytes, unsigned mode = 0644);
Bytes ReadWhole(const char* name);
extern const Bytes OldText;
extern const Bytes ReadOnlyText;

// Runs the program on `words` (argv[1] onwards) and checks what every run must hold: it ends by
// EndRun or FailRun, leaves no file open after a normal end, opens nothing for writing outside
// the working folder, and leaves the folders around it as they were.
Outcome RunDeqov(const std::vector<std::string>& words);

// While set, every open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without
// unnamed files.
extern bool RefuseUnnamedFiles;

// Every entry below the working folder, by path with a-z folded to A-Z. Links are not followed.
std::map<std::string, FoundFile> FolderContents();

// The link, FIFO and socket fixtures, by key; and whether one is still as PrepareFolder made it.
extern const std::set<std::string> LinkFixtures;
bool LinkFixtureIntact(const std::string& key);

// The path under which the program keeps a member of this name (CP866, cut at its first NUL):
// UTF-8, "\" as "/", empty and "." parts dropped, a-z folded, a first folder IN (the link) as
// SUB. Empty for an empty name.
std::string OutputKey(const uint8_t* name, size_t length);

// True when the program must refuse the name before it decodes the member's counts: absolute,
// a drive letter, or a ".." part.
bool RefusedName(const uint8_t* name, size_t length);

// True when the program must refuse the name after decoding the counts: a control character,
// or a folder part through OUT, which leads out of the working folder.
bool RefusedOnCreating(const uint8_t* name, size_t length);

uint32_t Le32(const uint8_t* bytes);
inline bool TopBit(const uint8_t* count) {
  return count[3] >= 0x80;
}
inline bool FreeSlot(const uint8_t* slot) {
  return slot[0] == 0 && slot[1] == 0;
}
size_t OutputNameLength(const uint8_t* slot);

// The slots that listing and extracting all look at, in order: slot 0 always when whole, slot k
// while 22*k < DirectoryEnd, up to the first FreeSlot or incomplete slot.
std::vector<const uint8_t*> WalkedSlots(const Bytes& archive);
// DirectoryEnd as both read it: from the first 22 bytes, missing ones zero.
const uint8_t* Slot0Counts(const Bytes& archive, uint8_t (&slot0)[22]);

// The output file `key` restored from `slot`, fully (`complete`) or by a run that failed: its
// size is DataSize (at most DataSize) and its bytes are the archive's, zero past its end. Gives
// what is wrong, or an empty text.
std::string RestoredProblem(const std::string& key, const FoundFile& found, const uint8_t* slot,
                            const Bytes& archive, bool complete);

// The fixtures that no member names (by key in `named`) are as PrepareFolder left them; ARC is
// always unchanged.
void CheckFixtures(const Bytes& archive, const std::map<std::string, FoundFile>& contents,
                   const std::set<std::string>& named);

// Checks a run of the extract command that restores `slots` in order: all of them when it ends
// with 0, else those before the first refused name at most, and never more than their bytes.
void CheckRestoration(const Bytes& archive, const Outcome& outcome,
                      const std::vector<const uint8_t*>& slots);

// Checks a run that must end with `code` (by FailRun when `failed`), with `console` on standard
// error, nothing on standard output, and no file but the fixtures and `made`.
void CheckEnd(const Bytes& archive, const Outcome& outcome, int code, bool failed,
              const std::string& console, const char* made = nullptr);

extern const std::string NotFoundOnConsole;
extern const std::string ArchiveFullOnConsole;
