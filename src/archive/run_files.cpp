#include "archive/run_files.h"

uint8_t BlockBuffer[BlockSize];
uint8_t DirectoryBuffer[DirectorySize];
BlockFile ArchiveFile;
BlockFile MemberFile;
TextFile ListingFile;
