/* The floor for adding one file: open (or create) the archive, one read of the Directory, the
   file's size from fstat, the slot written in place, the bytes copied to the archive's end in
   2048-byte read and pwrite pairs, close. No lock, no check, no unnamed file: a new archive is
   written under its own name at once. Usage: floor_add ARCHIVE FILE */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor.h"

static unsigned char directory[DirectorySize];
static char block[BlockSize];

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int archive = open(argv[1], O_RDWR | O_CREAT, 0666);
  if (archive < 0) return 1;
  ssize_t got = read(archive, directory, sizeof directory);
  if (got < 0) return 1;
  int member = open(argv[2], O_RDONLY);
  struct stat info;
  if (member < 0 || fstat(member, &info) != 0) return 1;
  int slot = 0;
  off_t offset = DirectorySize;
  if (got > 0) {
    while (slot < SlotCount && !is_free(directory + slot * SlotSize)) ++slot;
    if (slot == SlotCount) return 1;
    offset = lseek(archive, 0, SEEK_END);
  }
  unsigned char* entry = directory + slot * SlotSize;
  memset(entry, 0, SlotSize);
  for (int i = 0; i < 14 && argv[2][i] != '\0'; ++i) {
    char c = argv[2][i];
    entry[i] = (unsigned char)(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  put_le32((uint32_t)offset, entry + 14);
  put_le32((uint32_t)info.st_size, entry + 18);
  if (got == 0) {
    if (pwrite(archive, directory, DirectorySize, 0) != DirectorySize) return 1;
  } else if (pwrite(archive, entry, SlotSize, slot * SlotSize) != SlotSize) {
    return 1;
  }
  for (;;) {
    ssize_t moved = read(member, block, sizeof block);
    if (moved < 0) return 1;
    if (moved == 0) break;
    if (pwrite(archive, block, (size_t)moved, offset) != moved) return 1;
    offset += moved;
  }
  close(member);
  return close(archive) != 0;
}
