#include "archive/run_files.h"

// At the start of a page. The kernel copies member bytes into and out of it, and a copy runs
// slower where the buffer's place in its page lies a few bytes past that of the file bytes: the
// linker had put it at 1280, just past the 1252 of every second block of a first member at 3300,
// and such a member took 8 per cent longer to extract.
alignas(4096) uint8_t BlockBuffer[BlockSize];
uint8_t DirectoryBuffer[DirectorySize];
BlockFile ArchiveFile;
BlockFile MemberFile;
TextFile ListingFile;
