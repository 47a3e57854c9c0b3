/* The floor for a copy in 2048-byte pieces: one read and one write of at most 2048 bytes
   each, through one static buffer, nothing else.  Usage: copy2048 FROM TO */
#include <fcntl.h>
#include <unistd.h>

static char buffer[2048];

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int from = open(argv[1], O_RDONLY);
  int to = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (from < 0 || to < 0) return 1;
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) return 1;
    if (got == 0) break;
    if (write(to, buffer, (size_t)got) != got) return 1;
  }
  return close(to) != 0;
}
