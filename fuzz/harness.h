#pragma once
// Shared machinery of the fuzz harnesses: one scratch folder per input, the program run in
// process over the seam of fuzz_system_calls.cpp, and the checks every harness makes whatever
// its command. How the Directory is walked they take from plain_walk.h, written apart from the
// program's code; the rules of names they share with the program.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// How the fuzz seam ends a run: EndRun and FailRun throw this instead of ending the process.
struct RunEnded {
  int code;
  bool failed;  // through FailRun: the FailureReport was the run's last output
};

// What the fuzz seam kept of a run's standard streams and opens.
struct Captured {
  uint64_t stdoutBytes = 0;  // the FailureReport not counted
  std::string stderrText;
  std::string outsideOpen;  // the first file opened for writing outside the working folder
};
// From here, the seam captures what the run writes to its standard streams and where it opens
// files for writing; `inside` is the working folder as the kernel names it.
void StartCapture(const std::string& inside);
Captured StopCapture();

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
// `count` bytes from `offset`, all of which the file must hold.
Bytes ReadRange(const char* name, int64_t offset, size_t count);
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

// True when the program must refuse the name before it decodes the member's counts: one that
// leaves the working folder.
bool RefusedName(const uint8_t* name, size_t length);

// True when the program must refuse the name after decoding the counts: a control character,
// or a folder part through OUT, which leads out of the working folder.
bool RefusedOnCreating(const uint8_t* name, size_t length);

// The length of the slot's OutputName.
size_t OutputNameLengthOf(const uint8_t* slot);

// What listing and extracting all find (plain::ListAll): the slots they look at, in order, or
// that DirectoryEnd has its top bit set.
struct Listed {
  bool overflow = false;
  std::vector<const uint8_t*> slots;
};
Listed ListedSlots(const Bytes& archive);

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

// Checks that an add, which wrote its slot at position `newSlot` of the archive that held
// `before` and is now ARC, left the bytes of every earlier member as they were: each slot that a
// reader of ARC finds restores what it restored from `before`, even one that no reader found
// there (after a FreeSlot) and that the add made visible.
void CheckMembersKept(const Bytes& before, int64_t newSlot);

extern const std::string NotFoundOnConsole;
extern const std::string ArchiveFullOnConsole;
