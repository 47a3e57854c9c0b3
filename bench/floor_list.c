/* The floor for writing a listing: one read of the Directory, then the names, 12 bytes and CR LF
   each, written to LISTING in 128-byte pieces as deqov's text file does. With -s, the current
   folder is read once before LISTING is created, as finding a listing that is there in another
   case needs. Usage: floor_list [-s] ARCHIVE LISTING */
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "floor.h"

static unsigned char directory[DirectorySize];
static char lines[SlotCount * 14];

static void read_folder(void) {
  DIR* folder = opendir(".");
  if (folder == NULL) return;
  while (readdir(folder) != NULL) {
  }
  closedir(folder);
}

int main(int argc, char** argv) {
  int scan = argc == 4 && strcmp(argv[1], "-s") == 0;
  argv += scan;
  argc -= scan;
  if (argc != 3) return 2;
  int archive = open(argv[1], O_RDONLY);
  if (archive < 0) return 1;
  ssize_t got = read(archive, directory, sizeof directory);
  if (got < SlotSize) return 1;
  if (scan) read_folder();
  int listing = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (listing < 0) return 1;
  uint32_t directory_end = le32(directory + 14);
  size_t length = 0;
  for (int k = 0; k < SlotCount && (k + 1) * SlotSize <= got; ++k) {
    const unsigned char* slot = directory + k * SlotSize;
    if (is_free(slot)) break;
    memcpy(lines + length, slot, 12);
    lines[length + 12] = '\r';
    lines[length + 13] = '\n';
    length += 14;
    if ((uint32_t)(k + 1) * SlotSize >= directory_end) break;
  }
  for (size_t done = 0; done < length; done += 128) {
    size_t piece = length - done < 128 ? length - done : 128;
    if (write(listing, lines + done, piece) != (ssize_t)piece) return 1;
  }
  return close(listing) != 0;
}
