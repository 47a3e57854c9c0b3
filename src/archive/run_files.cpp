#include "archive/run_files.h"

// At the start of a page. The kernel copies member bytes into and out of it, and a copy runs
// slower where the buffer's place in its page lies a few bytes past that of the file bytes, as
// it did where the linker had put it (bench/RESULTS.md, What changed).
alignas(4096) uint8_t BlockBuffer[BlockSize];
uint8_t DirectoryBuffer[DirectorySize];
BlockFile ArchiveFile;
BlockFile MemberFile;
TextFile ListingFile;
