/* The floor for extracting every member into an empty folder: one read of the Directory, then
   per member an openat that creates the file, pread and write in 2048-byte blocks, and close.
   Nothing else: no lock, no folder scan, no check. Usage: floor_extract ARCHIVE */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "floor.h"

static unsigned char directory[DirectorySize];
static char block[BlockSize];

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int archive = open(argv[1], O_RDONLY);
  if (archive < 0) return 1;
  ssize_t got = read(archive, directory, sizeof directory);
  if (got < SlotSize) return 1;
  uint32_t directory_end = le32(directory + 14);
  for (int k = 0; k < SlotCount && (k + 1) * SlotSize <= got; ++k) {
    const unsigned char* slot = directory + k * SlotSize;
    if (is_free(slot)) break;
    char name[13];
    memcpy(name, slot, 12);
    name[12] = '\0';
    uint32_t offset = le32(slot + 14), size = le32(slot + 18);
    int out = openat(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0) return 1;
    for (uint32_t done = 0; done < size;) {
      size_t piece = size - done < BlockSize ? size - done : BlockSize;
      ssize_t moved = pread(archive, block, piece, (off_t)offset + done);
      if (moved <= 0) break;
      if (write(out, block, (size_t)moved) != moved) return 1;
      done += (uint32_t)moved;
    }
    if (close(out) != 0) return 1;
    if ((uint32_t)(k + 1) * SlotSize >= directory_end) break;
  }
  return 0;
}
