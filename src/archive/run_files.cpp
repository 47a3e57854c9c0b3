#include "archive/run_files.h"

uint8_t BlockBuffer[BlockSize];
BlockFile ArchiveFile;
BlockFile MemberFile;
TextFile ListingFile;
