/* The floor for a copy in 2048-byte pieces: one read and one write of at most 2048 bytes each,
   through one static buffer, nothing else. FROM is read from FROM_OFFSET, TO written from
   TO_OFFSET (both 0 when not given): the 1 GiB add writes at 3300, the extraction reads there.
   Usage: copy2048 FROM TO [FROM_OFFSET [TO_OFFSET]] */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static char buffer[2048];

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) return 2;
  int from = open(argv[1], O_RDONLY);
  int to = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (from < 0 || to < 0) return 1;
  if (argc > 3 && lseek(from, atol(argv[3]), SEEK_SET) < 0) return 1;
  if (argc > 4 && lseek(to, atol(argv[4]), SEEK_SET) < 0) return 1;
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) return 1;
    if (got == 0) break;
    if (write(to, buffer, (size_t)got) != got) return 1;
  }
  return close(to) != 0;
}
